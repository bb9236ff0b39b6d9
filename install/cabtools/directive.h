#pragma once

#include <QString>
#include <QStringList>

namespace cabtools {

// What a directive file asks of the cabinet maker: the files to pack, in
// order, and where the cabinet goes.
struct Directive {
    QStringList files;     // whole paths, blanks included
    QString diskDirectory; // .Set DiskDirectoryTemplate
    QString cabinetName;   // .Set CabinetNameTemplate
    bool compress = true;  // .Set Compress / CompressionType
    QString cabinetPath() const;
};

// Reads a directive file's text. Lines starting with "." are directives
// (".Set Name=Value", ".OPTION"), lines starting with ";" are comments,
// every other non-blank line names one file: the whole line, or the text
// inside quotation marks when the line is quoted. In a quoted value or
// file a doubled quotation mark stands for one. Throws std::runtime_error
// on a directive it does not know, a file line before ".Set Cabinet=on" or
// a quoted text that does not end.
Directive parseDirective(const QString& text);

// A path quoted for a directive file: a file line or a ".Set" value that
// reads back as the path, whatever it starts with or holds (a control
// character aside, which ends or splits a line: no path may hold one).
QString quoted(const QString& path);

} // namespace cabtools
