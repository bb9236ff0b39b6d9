// makecab /f "directive file": writes the cabinet that the directive file
// describes. The restore set of setup is made with it.
#include "install/cabtools/cabinet.h"
#include "install/cabtools/directive.h"
#include "platform/system/fileops.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QString directiveFile;
    for (int i = 1; i < argc; ++i) {
        QString a = QString::fromLocal8Bit(argv[i]);
        if ((a.compare(QLatin1String("/f"), Qt::CaseInsensitive) == 0 ||
             a.compare(QLatin1String("-f"), Qt::CaseInsensitive) == 0) &&
            i + 1 < argc)
            directiveFile = QString::fromLocal8Bit(argv[++i]);
    }
    if (directiveFile.isEmpty()) {
        std::fprintf(stderr, "usage: makecab /f DIRECTIVE-FILE\n");
        return 2;
    }
    try {
        // A directive file is small; a named pipe or a link in its place is
        // refused rather than waited for.
        const QByteArray text = platform::fileops::readWholeFile(directiveFile, 1 << 20);
        cabtools::Directive d = cabtools::parseDirective(QString::fromLocal8Bit(text));
        cabtools::makeCabinet(d.cabinetPath(), d.files, d.compress);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "makecab: %s\n", e.what());
        return 1;
    }
    return 0;
}
