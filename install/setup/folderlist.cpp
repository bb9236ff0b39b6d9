#include "install/setup/folderlist.h"

#include "platform/value/failure.h"

#include <QDir>
#include <QStyle>

namespace setup {

FolderList::FolderList(QWidget* parent) : QListWidget(parent) {
    connect(this, &QListWidget::itemClicked, this, [this] { emit click(); });
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        QString folder = item->data(Qt::UserRole).toString();
        if (folder != m_path && platform::trap([&] { setPath(folder); }))
            return;
    });
}

void FolderList::setPath(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists() || !dir.isReadable())
        throw platform::Failure(QStringLiteral("Path not found: %1").arg(folder));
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
    };
    add(QStringLiteral("/"), at, 0, open);
    for (int i = 0; i < parts.size(); ++i) {
        at = at == QLatin1String("/") ? at + parts[i] : at + QLatin1Char('/') + parts[i];
        add(parts[i], at, i + 1, open);
    }
    setCurrentRow(count() - 1);
    const QStringList subs =
        QDir(m_path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& s : subs)
        add(s, QDir(m_path).filePath(s), parts.size() + 1, closed);
}

QString FolderList::folderAt(int row) const {
    QListWidgetItem* i = item(row);
    return i ? i->data(Qt::UserRole).toString() : QString();
}

} // namespace setup
