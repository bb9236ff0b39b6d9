// expand "cabinet" -f:pattern "folder": extracts the matching files of a
// cabinet flat into the folder. The uninstaller's repair runs it.
#include "install/cabtools/cabinet.h"

#include <QString>

#include <cstdio>
#include <exception>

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
    try {
        cabtools::extractCabinet(cabinet, pattern, folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "expand: %s\n", e.what());
        return 1;
    }
    return 0;
}
