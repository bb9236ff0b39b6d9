/*
 * Writes a screen description of 1440 by 1000 pixels at 96 DPI into the given folder and points
 * QT_QPA_PLATFORM at it, so a QApplication made afterwards draws on that screen.
 */
#include "app/shell/programfiles/offscreenscreen.h"

#include <QDir>
#include <QFile>

namespace offscreen {

void useDesktopSizedScreen(const QString& folder) {
    const QString screen = QDir(folder).filePath(QStringLiteral("offscreen.json"));
    QFile config(screen);
    if (config.open(QIODevice::WriteOnly))
        config.write(R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": 1440, )"
                     R"("height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screen));
}

} // namespace offscreen
