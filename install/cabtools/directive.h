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
// inside quotation marks when the line is quoted. Throws std::runtime_error
// on a directive it does not know or a file line before ".Set Cabinet=on".
Directive parseDirective(const QString& text);

} // namespace cabtools
