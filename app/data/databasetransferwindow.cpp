#include "app/data/databasetransferwindow.h"

#include "app/data/datafile.h"
#include "app/data/filework.h"
#include "platform/db/database.h"
#include "platform/system/locations.h"
#include "platform/ui/dialogs.h"
#include "platform/value/failure.h"

#include <QFileInfo>
#include <QLabel>
#include <QMovie>

namespace valdrix {

using platform::ui::Answer;
using platform::ui::Buttons;
using platform::ui::dialogs;
using platform::ui::Icon;

DatabaseTransferWindow::DatabaseTransferWindow(QWidget* parent) : DatabaseFileWindow(parent) {}

QString DatabaseTransferWindow::animationPath() {
    return platform::joinPath(platform::Locations::instance().programFolder(),
                              QStringLiteral("filemove.avi"));
}

void DatabaseTransferWindow::setControls(QLabel* animation, QLabel* label) {
    m_animation = animation;
    m_label = label;
}

void DatabaseTransferWindow::openAnimation() {
    // The clip keeps its old name; what it holds is an animated GIF.
    auto* movie = new QMovie(animationPath(), QByteArrayLiteral("gif"), this);
    if (!movie->isValid()) {
        delete movie;
        return;
    }
    m_movie = movie;
    m_animation->setMovie(m_movie);
    m_movie->start();
}

void DatabaseTransferWindow::closeAnimation() {
    if (!m_movie)
        return;
    m_movie->stop();
    m_animation->setMovie(nullptr);
    delete m_movie;
    m_movie = nullptr;
}

void DatabaseTransferWindow::finish() {
    closeAnimation();
    close();
}

void DatabaseTransferWindow::Form_Activate() {
    if (m_ran)
        return;
    m_ran = true;
    platform::skip([&] { openAnimation(); });

    enum class End { Copied, Declined, SameFile };
    End end = End::Copied;
    // A file that another program holds, or left half written, is named as
    // such: the medium is not to blame.
    QString cause;
    const bool ok = TrapDatabaseWork(
        [&] {
            // Each name's folder is resolved once: the copy is made from and
            // into the folders looked at here, whatever changes meanwhile.
            const platform::HeldName source = platform::HeldName::resolve(sourcePath());
            // A name that is no file says so (a named pipe, ...).
            platform::checkDatabaseFile(source);
            const QString fileName = QFileInfo(source.shown()).fileName();
            m_label->setText(labelText(fileName));
            repaint();

            const QString folder = targetFolder();
            if (folder.isEmpty())
                throw platform::Failure(QStringLiteral("There is no place to copy to"));
            m_target = platform::joinPath(folder, fileName);
            const platform::HeldName target = platform::HeldName::resolve(m_target);
            if (!target.held())
                throw platform::Failure(QStringLiteral("There is no place to copy to"));

            // Copying a file onto itself would lose it: nothing is changed.
            if (IsSameFile(source, target)) {
                end = End::SameFile;
                return;
            }
            // A symbolic link there, even one that leads nowhere, is a name
            // taken: it is replaced (as a link) only when the user says so.
            if (target.facts().exists()) {
                const Answer answer = dialogs().message(
                    QStringLiteral(
                        "This database exists already, replace the existing database ?") +
                        QStringLiteral("\n\n") + m_target,
                    Buttons::YesNo, Icon::None, QStringLiteral("Attention"));
                if (answer != Answer::Yes) {
                    end = End::Declined;
                    return;
                }
                repaint();
            }
            // The old target stays until the new copy is complete.
            CopyDatabaseReplacing(source, target);
        },
        &cause);

    if (!ok) {
        if (m_movie)
            m_movie->stop();
        dialogs().message(cause.isEmpty() ? failureText() : cause, Buttons::Ok, Icon::Exclamation,
                          QStringLiteral("Attention"));
    } else if (end == End::SameFile) {
        if (m_movie)
            m_movie->stop();
        dialogs().message(
            QStringLiteral("Source and destination are the same file: the database has not been "
                           "copied.\n\n") +
                m_target,
            Buttons::Ok, Icon::Exclamation, QStringLiteral("Attention"));
    }
    finish();
}

} // namespace valdrix
