// expand "cabinet" -f:pattern "folder": extracts the matching files of a
// cabinet flat into the folder. The uninstaller's repair runs it. A file
// that does not come out whole is named and not written; then the status is
// 1. A folder that cannot be written gives 3 when its disk is full, else 4;
// running out of memory gives 5: the cabinet is not to blame then.
#include "install/cabtools/cabinet.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <new>

int main(int argc, char** argv) {
    QString cabinet, folder, pattern = QStringLiteral("*");
    for (int i = 1; i < argc; ++i) {
        QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QLatin1String("-f:"), Qt::CaseInsensitive) ||
            a.startsWith(QLatin1String("/f:"), Qt::CaseInsensitive))
            pattern = a.mid(3);
        else if (cabinet.isEmpty())
            cabinet = a;
        else
            folder = a;
    }
    if (cabinet.isEmpty() || folder.isEmpty()) {
        std::fprintf(stderr, "usage: expand CABINET -f:PATTERN FOLDER\n");
        return 2;
    }
    QStringList failed;
    try {
        cabtools::extractCabinet(cabinet, pattern, folder, &failed);
    } catch (const cabtools::WriteError& e) {
        std::fprintf(stderr, "expand: %s\n", e.what());
        return e.noRoom ? 3 : 4;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "expand: out of memory\n");
        return 5;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "expand: %s\n", e.what());
        return 1;
    }
    for (const QString& f : failed)
        std::fprintf(stderr, "expand: %s, not written\n", f.toLocal8Bit().constData());
    return failed.isEmpty() ? 0 : 1;
}
