/*
 * Keeps a registry-like tree of keys and typed values in one JSON file, which load reads whole and
 * save writes whole. Keys sit in a flat object under "keys", indexed by the case-folded,
 * backslash-joined path. Each entry keeps the path in the case it was created with, and its values
 * are indexed by folded value name. encode and decode turn a RegistryValue into a JSON object
 * holding its name, its numeric type code and its data, with binary data as base64. Each
 * RegistryStore method loads the file afresh, changes the tree in memory and saves it, so the file
 * path is the only state held between calls.
 */
#include "platform/system/registry.h"

#include "platform/system/filefacts.h"
#include "platform/system/fileops.h"
#include "platform/system/locations.h"
#include "platform/value/failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform {

// Each factory sets the type and the one field that type uses. The other fields keep their
// defaults (empty text and bytes, zero), so the defaulted == never compares stray leftovers.
RegistryValue RegistryValue::fromText(const QString& t) {
    RegistryValue v;
    v.type = Text;
    v.text = t;
    return v;
}

RegistryValue RegistryValue::fromBytes(const QByteArray& b) {
    RegistryValue v;
    v.type = Binary;
    v.bytes = b;
    return v;
}

RegistryValue RegistryValue::fromNumber(qint32 n) {
    RegistryValue v;
    v.type = Dword;
    v.number = n;
    return v;
}

namespace {

// Key paths are compared folded; empty parts ("a\\\\b", a leading "\\") do
// not count.
QStringList parts(const QString& key) {
    // A leading, trailing or doubled backslash yields no empty part, so "\Software\\Ab\" splits
    // into "Software" and "Ab".
    return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// Key paths and value names are both indexed this way, so "Software" and "SOFTWARE" reach the same
// entry.
QString folded(const QString& s) {
    return s.toCaseFolded();
}

// The key rejoined with single backslashes: "\Software\\Ab" gives "Software\Ab". An empty or
// all-separator key gives the empty text, which the store treats as the root.
QString normal(const QString& key) {
    return parts(key).join(QLatin1Char('\\'));
}

struct Tree {
    QJsonObject keys; // folded path -> { "name": path, "values": { folded name -> value } }
};

// Only an absolute path passes. forRoot gives the empty path when the record folder is empty, and
// that path fails here.
void requirePlace(const QString& file) {
    if (!file.startsWith(QLatin1Char('/')))
        throw Failure(QStringLiteral("The user database gives no home folder for the registry"));
}

Tree load(const QString& file) {
    requirePlace(file);
    Tree t;
    QFile f;
    // An absent file (ENOENT) reads as an empty tree, so a new registry needs no file. Any other
    // result of the facts falls through to the open below.
    if (const FileFacts facts = fileFacts(file); !facts.exists() && facts.error == ENOENT)
        return t;
    // A named pipe or a device in its place is refused before it can block.
    const OpenedFile opened = openRegularFile(file, {});
    // CannotOpen carries the errno in opened.error, which strerror turns into the reason shown.
    if (opened.refusal == OpenRefusal::CannotOpen)
        throw Failure(QStringLiteral("The registry file %1 cannot be read: %2")
                          .arg(file, QString::fromLocal8Bit(strerror(opened.error))));
    // Any other refusal, or QFile failing to adopt the descriptor, is reported as not a plain
    // file. The descriptor is closed by hand only when QFile did not take ownership of it.
    if (!opened.ok() || !f.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (opened.ok())
            ::close(opened.fd);
        throw Failure(QStringLiteral("The registry file %1 is not a plain file").arg(file));
    }
    const QByteArray text = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("The registry file %1 cannot be read").arg(file));
    // An empty or whitespace-only file is refused, unlike a missing one, which reads as an empty
    // tree.
    if (text.trimmed().isEmpty())
        throw Failure(QStringLiteral("The registry file %1 is empty").arg(file));
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // Valid JSON that is not an object, such as an array, also counts as damaged. A missing or
    // non-object "keys" member gives an empty tree instead.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw Failure(QStringLiteral("The registry file %1 is damaged").arg(file));
    t.keys = doc.object().value(QStringLiteral("keys")).toObject();
    return t;
}

void save(const QString& file, const Tree& t) {
    requirePlace(file);
    const QString folder = QFileInfo(file).absolutePath();
    QJsonObject root;
    root.insert(QStringLiteral("keys"), t.keys);
    try {
        // The last folder made again when that failed: its error is the
        // cause (a full disk, a read-only one, a permission).
        if (!QDir().mkpath(folder))
            fileops::makeFolder(folder);
        // Written beside the file and renamed onto it: a kill leaves the old
        // file or the new one, and at most the temporary, which the next
        // write takes away.
        fileops::writeFile(file, QJsonDocument(root).toJson(QJsonDocument::Indented),
                           QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } catch (const fileops::DiskFull& full) {
        throw RegistryWriteFailure(
            QStringLiteral("Cannot write the registry file %1: %2").arg(file, full.line()));
    } catch (const Failure& f) {
        // section keeps the text after the last ": ", so a message ending in ": No space left on
        // device" contributes only "No space left on device".
        throw RegistryWriteFailure(QStringLiteral("Cannot write the registry file %1: %2")
                                       .arg(file, f.message().section(QStringLiteral(": "), -1)));
    }
    // The registry's folder is its own: a temporary there is a write's.
    const QDir dir(folder);
    // Hidden and System widen the listing so dot-named entries are seen too. Only regular files
    // that isTemporaryOf matches to this registry file are unlinked.
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = dir.filePath(entry);
        if (fileops::isTemporaryOf(file, entry) && fileFacts(path).regular())
            ::unlink(QFile::encodeName(path).constData());
    }
}

// The original name is stored beside the folded index key, so valueNames can report it in its own
// case. The type is written as its code 1, 3 or 4.
QJsonObject encode(const QString& name, const RegistryValue& v) {
    QJsonObject o;
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("type"), int(v.type));
    switch (v.type) {
    case RegistryValue::Text:
        o.insert(QStringLiteral("data"), v.text);
        break;
    case RegistryValue::Binary:
        o.insert(QStringLiteral("data"), QString::fromLatin1(v.bytes.toBase64()));
        break;
    case RegistryValue::Dword:
        o.insert(QStringLiteral("data"), v.number);
        break;
    }
    return o;
}

// A missing or unknown type code reads as text. A Dword whose data is not an integer reads as 0,
// because toInteger returns that default.
RegistryValue decode(const QJsonObject& o) {
    QJsonValue data = o.value(QStringLiteral("data"));
    switch (o.value(QStringLiteral("type")).toInt()) {
    case RegistryValue::Binary:
        return RegistryValue::fromBytes(QByteArray::fromBase64(data.toString().toLatin1()));
    case RegistryValue::Dword:
        return RegistryValue::fromNumber(qint32(data.toInteger()));
    default:
        return RegistryValue::fromText(data.toString());
    }
}

} // namespace

RegistryStore::RegistryStore(const QString& file) : m_file(file) {}

// For example, "<record folder>/registry/HKEY_CURRENT_USER.json". An empty record folder gives an
// empty path, so every later load or save throws through requirePlace.
RegistryStore RegistryStore::forRoot(Root root) {
    QString name = root == Root::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE.json")
                                              : QStringLiteral("HKEY_CURRENT_USER.json");
    const QString folder = Locations::instance().recordFolder();
    return RegistryStore(folder.isEmpty() ? QString()
                                          : joinPath(joinPath(folder, "registry"), name));
}

bool RegistryStore::keyExists(const QString& key) const {
    QString k = normal(key);
    // The root (an empty normalised key) exists without the file being read.
    return k.isEmpty() || load(m_file).keys.contains(folded(k));
}

void RegistryStore::createKey(const QString& key) {
    QStringList p = parts(key);
    if (p.isEmpty())
        return;
    Tree t = load(m_file);
    bool changed = false;
    // "A\B\C" visits "A", "A\B" and "A\B\C" and adds those that are missing, in this call's case.
    // Existing ones keep their case and values, and the file is saved only when something was
    // added.
    for (int i = 1; i <= p.size(); ++i) {
        QString path = QStringList(p.mid(0, i)).join(QLatin1Char('\\'));
        if (t.keys.contains(folded(path)))
            continue;
        QJsonObject k;
        k.insert(QStringLiteral("name"), path);
        k.insert(QStringLiteral("values"), QJsonObject());
        t.keys.insert(folded(path), k);
        changed = true;
    }
    if (changed)
        save(m_file, t);
}

void RegistryStore::setValue(const QString& key, const QString& name, const RegistryValue& value) {
    setValues(key, {{name, value}});
}

void RegistryStore::setValues(const QString& key,
                              const QList<std::pair<QString, RegistryValue>>& values) {
    Tree t = load(m_file);
    QString k = folded(normal(key));
    // The root is never stored as an entry, so writing values to it throws as well. When two names
    // fold alike, the later one wins and its case is stored.
    if (!t.keys.contains(k))
        throw Failure(QStringLiteral("The registry key %1 does not exist").arg(key));
    QJsonObject entry = t.keys.value(k).toObject();
    QJsonObject stored = entry.value(QStringLiteral("values")).toObject();
    for (const auto& [name, value] : values)
        stored.insert(folded(name), encode(name, value));
    entry.insert(QStringLiteral("values"), stored);
    t.keys.insert(k, entry);
    save(m_file, t);
}

std::optional<RegistryValue> RegistryStore::value(const QString& key, const QString& name) const {
    Tree t = load(m_file);
    // A missing key yields an empty object, so the result is nullopt rather than a throw.
    QJsonObject values = t.keys.value(folded(normal(key))).toObject().value("values").toObject();
    if (!values.contains(folded(name)))
        return std::nullopt;
    return decode(values.value(folded(name)).toObject());
}

QStringList RegistryStore::valueNames(const QString& key) const {
    Tree t = load(m_file);
    QJsonObject values = t.keys.value(folded(normal(key))).toObject().value("values").toObject();
    QStringList names;
    // QJsonObject keeps its keys sorted, so names come out in the order of their folded forms.
    for (auto it = values.begin(); it != values.end(); ++it)
        names << it.value().toObject().value(QStringLiteral("name")).toString();
    return names;
}

QStringList RegistryStore::subkeys(const QString& key) const {
    Tree t = load(m_file);
    QString k = folded(normal(key));
    // Children are entries exactly one part deeper whose path starts with this key and a
    // backslash. Under "a", "a\b" matches, while "a\b\c" and "ab\c" do not. Under the root (depth
    // 0), every top-level key matches.
    int depth = parts(k).size();
    QStringList names;
    for (auto it = t.keys.begin(); it != t.keys.end(); ++it) {
        QStringList p = parts(it.key());
        if (p.size() == depth + 1 && (k.isEmpty() || it.key().startsWith(k + QLatin1Char('\\'))))
            names << parts(it.value().toObject().value(QStringLiteral("name")).toString()).last();
    }
    return names;
}

void RegistryStore::deleteKey(const QString& key) {
    Tree t = load(m_file);
    QString k = folded(normal(key));
    // The root and missing keys throw. Any stored descendant, found by its prefix, blocks the
    // delete.
    if (k.isEmpty() || !t.keys.contains(k))
        throw Failure(QStringLiteral("The registry key %1 does not exist").arg(key));
    for (auto it = t.keys.begin(); it != t.keys.end(); ++it)
        if (it.key().startsWith(k + QLatin1Char('\\')))
            throw Failure(QStringLiteral("The registry key %1 has subkeys").arg(key));
    t.keys.remove(k);
    save(m_file, t);
}

} // namespace platform
