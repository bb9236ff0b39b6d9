#pragma once

// A name as a command found it, reached from then on through its folder held
// open. A command resolves each folder once (the links on the way followed
// then), holds it (a descriptor of its own), takes the name's facts once,
// and makes every later step relative to that folder: openat, fstatat,
// renameat, linkat, unlinkat, and SQLite's own opens through
// /proc/self/fd. A link on the way repointed, or the folder swapped for
// another, then changes nothing the command does.

#include "platform/system/filefacts.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace platform {

class HeldFolder;

class HeldName {
public:
    HeldName() = default;

    // Resolves the folder of `path` (its text up to the last '/', never
    // cleaned: ".." after a folder's link is the real folder's parent) and
    // holds it, and takes the facts of the name in it, a last link not
    // followed. Where the name is a symbolic link, the file it leads to is
    // resolved the same way, once, now (ledTo()). Never fails: a folder
    // that cannot be opened leaves the name unheld (held() false), every
    // name in it missing.
    static HeldName resolve(const QString& path);

    // Whether the folder is held; when not, why (errno).
    bool held() const;
    int folderError() const;
    // The held folder's descriptor (-1 when not held).
    int folder() const;
    // The name's own bytes in the folder.
    const QByteArray& leaf() const { return m_leaf; }
    // The name as messages show it: the path as given, or for the file a
    // link leads to, the path the system gives its folder.
    const QString& shown() const { return m_shown; }
    // The folder as messages show it.
    QString shownFolder() const;

    // What the name was when it was resolved, a last link not followed.
    const FileFacts& facts() const { return m_facts; }
    // What it is now, looked at in the held folder.
    FileFacts factsNow() const;

    // The file a last symbolic link leads to (links after links followed),
    // its folder held: the name itself when it is no link; an unheld,
    // missing name when the link leads nowhere.
    const HeldName& ledTo() const;

    // Another name in the same held folder: this one with `suffix` after
    // it (the files SQLite keeps beside a database, a temporary's copy),
    // or `leaf` itself; its facts taken now.
    HeldName withSuffix(const char* suffix) const;
    HeldName sibling(const QByteArray& leaf) const;

    // The name SQLite opens the file by: the held folder through
    // /proc/self/fd, so that neither SQLite's opens nor the names it
    // derives for the files beside it ("-journal", "-wal", "-shm") look a
    // folder up again.
    QByteArray sqliteName() const;

    // Whether both lie in one held folder (the same folder on disk).
    bool sameFolder(const HeldName& other) const;

private:
    std::shared_ptr<const HeldFolder> m_folder;
    QByteArray m_leaf;
    QString m_shown;
    FileFacts m_facts;
    std::shared_ptr<const HeldName> m_ledTo; // set for a link
};

// The text a name SQLite was given stands for in a message: a name in a
// held folder as messages show that folder, any other as it is.
QString shownName(const char* sqliteName);

// Makes the changes of names in the held folder so far last before the
// next one, so that even a power cut keeps their order (a file system
// that cannot sync a folder keeps the order it has).
void syncFolder(const HeldName& name);

} // namespace platform
