#include "platform/system/process.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace platform {

namespace {

bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// "scheme:..." with a scheme of two letters or more ("C:" is no URL).
bool looksLikeUrl(const QString& target) {
    const QUrl url(target, QUrl::StrictMode);
    return url.isValid() && url.scheme().size() > 1 && !target.startsWith(QLatin1Char('-'));
}

} // namespace

bool startDetached(const QString& program, const QStringList& args, qint64* pid,
                   const QString& workingFolder) {
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, args, workingFolder, pid);
}

QString findProgramOnPath(const QStringList& candidates) {
    const QStringList folders =
        qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString& candidate : candidates) {
        if (candidate.isEmpty())
            continue;
        if (candidate.contains(QLatin1Char('/'))) {
            if (isExecutableFile(candidate))
                return QFileInfo(candidate).absoluteFilePath();
            continue;
        }
        for (const QString& folder : folders) {
            const QString path = QDir(folder).absoluteFilePath(candidate);
            if (isExecutableFile(path))
                return path;
        }
    }
    return {};
}

bool openWithDefaultApplication(const QString& target) {
    if (target.isEmpty())
        return false;
    const QString opener = findProgramOnPath({QStringLiteral("xdg-open")});
    if (opener.isEmpty())
        return false;
    const QString argument = looksLikeUrl(target) ? target : QFileInfo(target).absoluteFilePath();
    return startDetached(opener, {argument});
}

} // namespace platform
