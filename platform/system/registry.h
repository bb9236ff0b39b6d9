#pragma once

#include "platform/value/failure.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace platform {

// One value of the registry stand-in: a text, a byte array or a 32-bit
// number, with the type code the Windows registry would give it.
struct RegistryValue {
    enum Type { Text = 1, Binary = 3, Dword = 4 };
    Type type = Text;
    QString text;
    QByteArray bytes;
    qint32 number = 0;

    static RegistryValue fromText(const QString& t);
    static RegistryValue fromBytes(const QByteArray& b);
    static RegistryValue fromNumber(qint32 n);
    friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// The registry stand-in: a tree of keys, each holding named values, kept in
// one file. A key can exist without values; key and value names compare
// without regard to case and keep the case they were created with. Every
// operation reads the file afresh and every change rewrites it atomically,
// so two programs see each other's writes. Failures throw platform::Failure.
// A registry file that could not be written; the message says why, a full
// disk named as such.
class RegistryWriteFailure : public Failure {
public:
    using Failure::Failure;
};

class RegistryStore {
public:
    enum class Root { LocalMachine, CurrentUser };

    explicit RegistryStore(const QString& file);
    // The store of a root, in the record folder of the locations object.
    static RegistryStore forRoot(Root root);

    QString file() const { return m_file; }

    bool keyExists(const QString& key) const;
    // Creates the key and any missing key above it; an existing key stays
    // with its values.
    void createKey(const QString& key);
    // Writes one value into an existing key.
    void setValue(const QString& key, const QString& name, const RegistryValue& value);
    // Writes values into an existing key in one change of the file: a kill
    // leaves all of them or none.
    void setValues(const QString& key, const QList<std::pair<QString, RegistryValue>>& values);
    std::optional<RegistryValue> value(const QString& key, const QString& name) const;
    QStringList valueNames(const QString& key) const;
    QStringList subkeys(const QString& key) const;
    // Deletes a key that has no subkeys, with its values.
    void deleteKey(const QString& key);

private:
    QString m_file;
};

} // namespace platform
