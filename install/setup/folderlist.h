#pragma once

#include <QListWidget>

namespace setup {

// The folder list of the install-folder picker: the open folder with the
// folders above it, then the folders in it, exactly as the file system has
// them. A double-click opens a folder; a single click only marks it. A
// folder whose name is not UTF-8 text is listed with its bytes written
// \xHH; opening it is refused, and so is opening one that cannot be read.
class FolderList : public QListWidget {
    Q_OBJECT
public:
    explicit FolderList(QWidget* parent = nullptr);

    QString path() const { return m_path; }
    // Opens a folder; throws platform::Failure when it cannot be read.
    void setPath(const QString& folder);
    // Reads the folders of the open folder again.
    void refresh();
    // The folder an entry stands for.
    QString folderAt(int row) const;

signals:
    void change(); // the open folder changed
    void click();  // an entry was clicked
    // A folder whose name is not UTF-8 text was opened: its path, shown.
    void refused(const QString& shown);
    // A folder that cannot be read (no rights, gone) was opened; the list
    // stays where it was.
    void unreadable(const QString& folder);

private:
    QString m_path;
};

} // namespace setup
