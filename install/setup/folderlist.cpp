#include "install/setup/folderlist.h"

#include "install/common/installpaths.h"
#include "platform/value/failure.h"

#include <QDir>
#include <QFile>
#include <QStyle>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace setup {

namespace {

// A sub-folder's path, joined as text: QDir would take a name that starts
// with ':' for one of Qt's resources, and joinPath a backslash in it for a
// separator.
QString inside(const QString& folder, const QString& name) {
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

// The folders in a folder, by their names as bytes (hidden ones left out),
// in the order of their names without regard to case.
QList<QByteArray> subfolders(const QString& folder) {
    QList<QByteArray> names;
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir)
        return names;
    while (const dirent* e = ::readdir(dir)) {
        struct stat st;
        if (e->d_name[0] != '.' && ::stat((path + '/' + e->d_name).constData(), &st) == 0 &&
            S_ISDIR(st.st_mode))
            names << QByteArray(e->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), [](const QByteArray& a, const QByteArray& b) {
        return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) < 0;
    });
    return names;
}

} // namespace

FolderList::FolderList(QWidget* parent) : QListWidget(parent) {
    connect(this, &QListWidget::itemClicked, this, [this] { emit click(); });
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const QString undecodable = item->data(Qt::UserRole + 1).toString();
        if (!undecodable.isEmpty()) {
            emit refused(undecodable);
            return;
        }
        const QString folder = item->data(Qt::UserRole).toString();
        if (folder != m_path && !platform::trap([&] { setPath(folder); }))
            emit unreadable(folder);
    });
}

void FolderList::setPath(const QString& folder) {
    QDir dir(folder);
    // Only a folder of the file system, never one of Qt's resources, and
    // one whose folders can be listed (tried, not guessed from its bits).
    DIR* listing = QDir::isAbsolutePath(folder) && !folder.startsWith(QLatin1Char(':'))
                       ? ::opendir(QFile::encodeName(folder).constData())
                       : nullptr;
    if (!listing)
        throw platform::Failure(QStringLiteral("Path not found: %1").arg(folder));
    ::closedir(listing);
    QString p = QDir::cleanPath(dir.absolutePath());
    bool changed = p != m_path;
    m_path = p;
    refresh();
    if (changed)
        emit change();
}

void FolderList::refresh() {
    clear();
    if (m_path.isEmpty())
        return;
    QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    QStringList parts = m_path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at = QStringLiteral("/");
    auto add = [&](const QString& label, const QString& folder, int depth, const QIcon& icon) {
        auto* item = new QListWidgetItem(icon, QString(depth * 2, QLatin1Char(' ')) + label, this);
        item->setData(Qt::UserRole, folder);
        return item;
    };
    add(QStringLiteral("/"), at, 0, open);
    for (int i = 0; i < parts.size(); ++i) {
        at = inside(at, parts[i]);
        add(parts[i], at, i + 1, open);
    }
    setCurrentRow(count() - 1);
    for (const QByteArray& name : subfolders(m_path)) {
        const QString text = QString::fromUtf8(name);
        if (text.toUtf8() == name) {
            add(text, inside(m_path, text), parts.size() + 1, closed);
            continue;
        }
        // A name that is not UTF-8 text cannot stand in a path of ours: it
        // is shown with its bytes, and opening it says why it cannot be.
        const QString shown = install::ShownName(name);
        QListWidgetItem* item =
            add(shown + QStringLiteral(" (not valid UTF-8)"), QString(), parts.size() + 1, closed);
        item->setData(Qt::UserRole + 1, inside(m_path, shown));
    }
}

QString FolderList::folderAt(int row) const {
    QListWidgetItem* i = item(row);
    return i ? i->data(Qt::UserRole).toString() : QString();
}

} // namespace setup
