/*
 * Tests the file-backed registry store: keys are backslash paths, names compare without regard to
 * case, and values are text, bytes or numbers. Each test gets a new store object from the
 * fixture's store(), so a state that two calls both see must have come from the file, not from one
 * object. The tests check these cases: missing keys and values, deleting keys, two store objects
 * reading the same file, atomic writes with owner-only permissions, and the Failure messages
 * raised for a damaged, empty or non-file store.
 */
#include "platform/system/registry.h"
#include "platform/value/failure.h"
#include "tests/support/sandbox.h"

#include <QDir>
#include <QFile>

using platform::RegistryStore;
using platform::RegistryValue;

class RegistryTest : public testsupport::SandboxTest {
protected:
    // Builds a new LocalMachine store on each call, so tests that call store() several times show
    // that writes persist in the file.
    RegistryStore store() { return RegistryStore::forRoot(RegistryStore::Root::LocalMachine); }
};

TEST_F(RegistryTest, StoreLivesInTheRecordFolder) {
    // path() comes from the sandbox fixture; the two roots must resolve to different files.
    EXPECT_TRUE(store().file().startsWith(path("state/")));
    EXPECT_NE(RegistryStore::forRoot(RegistryStore::Root::CurrentUser).file(), store().file());
}

TEST_F(RegistryTest, KeysExistApartFromValues) {
    RegistryStore r = store();
    EXPECT_FALSE(r.keyExists("Software\\Vendor\\Product"));
    r.createKey("Software\\Vendor\\Product");
    EXPECT_TRUE(r.keyExists("Software\\Vendor\\Product"));
    // createKey also makes every missing parent key.
    EXPECT_TRUE(r.keyExists("Software\\Vendor")); // made on the way
    EXPECT_TRUE(r.valueNames("Software\\Vendor\\Product").isEmpty());
    EXPECT_EQ(r.subkeys("Software\\Vendor"), QStringList{"Product"});
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirOwn) {
    RegistryStore r = store();
    r.createKey("Software\\Uninstall\\Valdrix 3.0");
    // Same key and value name in other cases: the second write replaces the first instead of
    // adding a value.
    r.setValue("SOFTWARE\\uninstall\\VALDRIX 3.0", "DisplayName", RegistryValue::fromText("a"));
    r.setValue("software\\Uninstall\\valdrix 3.0", "displayname", RegistryValue::fromText("b"));
    // The value name keeps the spelling of its latest write, while the key keeps the spelling
    // createKey gave it, as the subkeys check below shows.
    EXPECT_EQ(r.valueNames("Software\\Uninstall\\Valdrix 3.0"), QStringList{"displayname"});
    EXPECT_EQ(r.value("Software\\Uninstall\\Valdrix 3.0", "DISPLAYNAME")->text, "b");
    EXPECT_EQ(r.subkeys("software\\uninstall"), QStringList{"Valdrix 3.0"});
}

TEST_F(RegistryTest, ValuesOfEveryTypeReadBack) {
    RegistryStore r = store();
    r.createKey("K");
    // Text with a backslash, a non-ASCII letter and quotes checks that storing and reading back
    // alter nothing.
    r.setValue("K", "t", RegistryValue::fromText(QString::fromUtf8("C:\\ à \"x\"")));
    // The explicit length of 3 keeps the embedded zero byte, which would otherwise end the C
    // string.
    r.setValue("K", "b", RegistryValue::fromBytes(QByteArray("\0\1\xff", 3)));
    r.setValue("K", "d", RegistryValue::fromNumber(-7));
    EXPECT_EQ(*r.value("K", "t"), RegistryValue::fromText(QString::fromUtf8("C:\\ à \"x\"")));
    EXPECT_EQ(*r.value("K", "b"), RegistryValue::fromBytes(QByteArray("\0\1\xff", 3)));
    EXPECT_EQ(*r.value("K", "d"), RegistryValue::fromNumber(-7));
    // A missing value or a missing key reads as an empty optional rather than a Failure.
    EXPECT_FALSE(r.value("K", "missing").has_value());
    EXPECT_FALSE(r.value("Nokey", "t").has_value());
}

TEST_F(RegistryTest, WritingIntoAMissingKeyFails) {
    // setValue does not create the key, and its failure leaves no key behind.
    EXPECT_THROW(store().setValue("Nokey", "x", RegistryValue::fromText("1")), platform::Failure);
    EXPECT_FALSE(store().keyExists("Nokey"));
}

TEST_F(RegistryTest, DeleteTakesOnlyALeafWithItsValues) {
    RegistryStore r = store();
    r.createKey("A\\B");
    r.setValue("A\\B", "v", RegistryValue::fromText("1"));
    // A key that still has a subkey cannot be deleted.
    EXPECT_THROW(r.deleteKey("A"), platform::Failure); // has a subkey
    // A lower-case path deletes the key that was created in upper case.
    r.deleteKey("a\\b");
    EXPECT_FALSE(r.keyExists("A\\B"));
    EXPECT_TRUE(r.keyExists("A"));
    r.createKey("A\\B");
    // A recreated key starts empty, so deleting a key also removed its values.
    EXPECT_TRUE(r.valueNames("A\\B").isEmpty());
    EXPECT_THROW(r.deleteKey("Missing"), platform::Failure);
}

TEST_F(RegistryTest, SecondStoreOnTheFileSeesWrites) {
    store().createKey("K");
    store().setValue("K", "v", RegistryValue::fromText("x"));
    // A store built directly on the same file path reads what the other objects wrote.
    RegistryStore other(store().file());
    EXPECT_EQ(other.value("K", "v")->text, "x");
}

TEST_F(RegistryTest, WritesAreAtomicAndPrivate) {
    RegistryStore r = store();
    r.createKey("K");
    QDir dir(QFileInfo(r.file()).absolutePath());
    // Nothing but the store itself is left beside it (no half-written copy).
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(r.file()).fileName()});
    // Any group or other read bit, or other write bit, would make the masked value non-empty.
    EXPECT_EQ(QFile(r.file()).permissions() &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
              QFile::Permissions());
}

TEST_F(RegistryTest, DamagedFileIsAFailureAndIsNotOverwritten) {
    RegistryStore r = store();
    // The folder may not exist before the first write, so it is made here to plant the damaged
    // file.
    QDir().mkpath(QFileInfo(r.file()).absolutePath());
    QFile f(r.file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ not json");
    f.close();
    // Writing and reading both refuse the unparsable file; the read-back below shows that it was
    // left byte for byte.
    EXPECT_THROW(r.createKey("K"), platform::Failure);
    EXPECT_THROW(r.keyExists("K"), platform::Failure);
    QFile g(r.file());
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.readAll(), "{ not json");
}

// Values written together reach the file in one change, and a temporary
// that a write cut short left beside the file goes with the next write.
TEST_F(RegistryTest, ValuesWrittenTogetherAndTemporariesOfACutWriteGo) {
    RegistryStore r = store();
    r.createKey("K");
    // The name of a leftover temporary: a dot, the store's file name, then a dash and a suffix, in
    // the same folder.
    const QString left =
        QFileInfo(r.file()).absolutePath() + "/." + QFileInfo(r.file()).fileName() + "-Ab12Cd";
    QFile stale(left);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("{ half");
    stale.close();
    // setValues writes both values in one call; that write must also remove the stale temporary.
    r.setValues("K", {{"a", RegistryValue::fromText("1")}, {"b", RegistryValue::fromNumber(2)}});
    EXPECT_EQ(r.value("K", "a"), RegistryValue::fromText("1"));
    EXPECT_EQ(r.value("K", "b"), RegistryValue::fromNumber(2));
    EXPECT_FALSE(QFileInfo::exists(left));
    // As with setValue, a missing key makes the whole batch of values fail.
    EXPECT_THROW(r.setValues("Missing", {{"a", RegistryValue::fromText("1")}}), platform::Failure);
}

// What lies in the file's place is named for what it is.
TEST_F(RegistryTest, FileThatCannotBeReadIsNamed) {
    RegistryStore r = store();
    QDir().mkpath(QFileInfo(r.file()).absolutePath());
    // Returns the Failure message raised by a read, or an empty string if none was raised.
    const auto said = [&] {
        try {
            r.keyExists("K");
        } catch (const platform::Failure& f) {
            return f.message();
        }
        return QString();
    };
    QFile f(r.file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(said(), "The registry file " + r.file() + " is empty");
    QFile::remove(r.file());
    // A folder at the file's path yields its own message, separate from the empty-file case.
    QDir().mkpath(r.file());
    EXPECT_EQ(said(), "The registry file " + r.file() + " is not a plain file");
}
