/*
 * Turns the text of a directive file into a Directive: parseDirective walks it line by line, keeps
 * the settings it knows in the Directive and collects the file lines in order, using unquoted for
 * quoted values and names. quoted is its inverse for writers of such files, and cabinetPath joins
 * the two location settings, filling in defaults for those never set.
 */
#include "install/cabtools/directive.h"

#include <QDir>

#include <stdexcept>

namespace cabtools {

// With neither template set the result is "./1.cab", a name relative to the working folder.
QString Directive::cabinetPath() const {
    QString dir = diskDirectory.isEmpty() ? QStringLiteral(".") : diskDirectory;
    QString name = cabinetName.isEmpty() ? QStringLiteral("1.cab") : cabinetName;
    return QDir(dir).filePath(name);
}

// The text of a quoted value (its first character is the quotation mark):
// up to the lone closing mark, a doubled mark standing for one.
static QString unquoted(const QString& value) {
    // Scanning starts at index 1, past the opening mark. For `"a""b" x` the doubled mark gives
    // one, the next lone mark ends the text, and `a"b` is returned; what follows the closing mark
    // is dropped.
    QString text;
    for (qsizetype i = 1; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('"')) {
            text += value[i];
        } else if (i + 1 < value.size() && value[i + 1] == QLatin1Char('"')) {
            text += value[i++];
        } else {
            return text;
        }
    }
    // Reached only when the string ran out before a lone closing mark.
    throw std::runtime_error("a quoted value does not end: " + value.toStdString());
}

static bool onOff(const QString& value) {
    // Only "on", "yes" and "1" (any case, outer blanks ignored) count as true; "true" or "off"
    // give false.
    QString v = value.trimmed().toLower();
    return v == QLatin1String("on") || v == QLatin1String("yes") || v == QLatin1String("1");
}

Directive parseDirective(const QString& text) {
    Directive d;
    bool cabinetOn = false;
    // Lines are split on LF alone; a trailing CR is chopped below, so CRLF text reads the same.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The ";" must be the very first character: an indented ";" line is taken as a file.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('.'))) {
            // The command is the text up to the first space, lowercased, so ".Set" and ".SET" both
            // match.
            QString command = line.section(QLatin1Char(' '), 0, 0).toLower();
            if (command == QLatin1String(".option"))
                continue;
            if (command != QLatin1String(".set"))
                throw std::runtime_error("unknown directive: " + line.toStdString());
            // The value is everything after the first "=", so a value may hold further "=" signs;
            // an unquoted value keeps its blanks.
            QString assignment = line.section(QLatin1Char(' '), 1);
            QString name = assignment.section(QLatin1Char('='), 0, 0).trimmed().toLower();
            QString value = assignment.section(QLatin1Char('='), 1);
            if (value.startsWith(QLatin1Char('"')))
                value = unquoted(value);
            if (name == QLatin1String("cabinet"))
                cabinetOn = onOff(value);
            else if (name == QLatin1String("compress"))
                d.compress = onOff(value);
            else if (name == QLatin1String("compressiontype"))
                d.compress = value.trimmed().compare(QLatin1String("NONE"), Qt::CaseInsensitive);
            else if (name == QLatin1String("diskdirectorytemplate"))
                d.diskDirectory = value;
            else if (name == QLatin1String("cabinetnametemplate"))
                d.cabinetName = value;
            // Sizes, reserves and compression tuning do not change a
            // single-cabinet MSZIP result; they are accepted as given.
            continue;
        }
        // A later ".Set Cabinet=off" makes the file lines after it fail here too.
        if (!cabinetOn)
            throw std::runtime_error("file line before .Set Cabinet=on: " + line.toStdString());
        // An unquoted file line is taken whole, leading and trailing blanks included.
        d.files << (line.startsWith(QLatin1Char('"')) ? unquoted(line) : line);
    }
    return d;
}

// `a"b` becomes `"a""b"`, which unquoted reads back as `a"b`.
QString quoted(const QString& path) {
    QString text = path;
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace cabtools
