/*
 * Tests per-application INI settings: the SaveSetting, GetSetting and DeleteSettingsArea
 * functions, and the IniSettingsStore class behind them. Each application name maps through
 * fileFor to its own file in the config folder. CountingStore overrides writeFile to count disk
 * writes, which lets the tests show that batches delay the write until the outermost endBatch. The
 * other cases are round trips of awkward names and values, symbolic links in place of a settings
 * file, and failures that come back as false rather than as exceptions.
 */
#include "platform/system/settingsstore.h"

#include "platform/system/locations.h"
#include "tests/support/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

using platform::DeleteSettingsArea;
using platform::GetSetting;
using platform::IniSettingsStore;
using platform::SaveSetting;

namespace {

class SettingsStoreTest : public testsupport::SandboxTest {};

// The INI store with every write of a file counted.
class CountingStore : public IniSettingsStore {
public:
    // Incremented before delegating, so an attempted write is counted even if it fails.
    int fileWrites = 0;

protected:
    bool writeFile(QSettings& file) override {
        ++fileWrites;
        return IniSettingsStore::writeFile(file);
    }
};

// Returns an empty array when the file cannot be opened, so two missing files compare equal here.
QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(SettingsStoreTest, MissingKeysReadEmpty) {
    // A setting that was never saved reads as an empty string; a different key or section in an
    // existing file reads the same way.
    EXPECT_EQ(GetSetting("Valdrix 2.0", "recenti", "cercareg"), "");
    SaveSetting("Valdrix 2.0", "recenti", "cercareg", "1");
    EXPECT_EQ(GetSetting("Valdrix 2.0", "recenti", "other"), "");
    EXPECT_EQ(GetSetting("Valdrix 2.0", "recenti 1", "cercareg"), "");
}

TEST_F(SettingsStoreTest, NamesRoundTripExactly) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // The cases cover spaces, non-ASCII letters, leading and trailing spaces, INI-special
    // characters and a percent sequence; "a1" and "A1" in one section must stay two separate keys.
    const Case cases[] = {
        {"recenti", "help share quantity", "0"},
        {"recenti 1", "menù", "1- Periods: ACME (3 balance sheets)"},
        {"recenti 2", "database", "/home/u/My Files/Yearly Balance Sheets.mdb"},
        {"recenti 3", "a1", "  leading and trailing  "},
        {"recenti 3", "A1", "upper"},
        {"recenti 4", "b8", "semi;colon = equals, comma \"quote\" #hash"},
        {"sezione è", "chiave %20 ü", "€ 1,5"},
    };
    // Everything is saved before anything is read, so a later save that disturbed an earlier one
    // in the same file would show up.
    for (const Case& c : cases)
        ASSERT_TRUE(SaveSetting("Valdrix 2.0", QString::fromUtf8(c.section),
                                QString::fromUtf8(c.key), QString::fromUtf8(c.value)));
    for (const Case& c : cases)
        EXPECT_EQ(GetSetting("Valdrix 2.0", QString::fromUtf8(c.section), QString::fromUtf8(c.key)),
                  QString::fromUtf8(c.value))
            << c.section << " / " << c.key;
    // "menù" and "menu" are different keys.
    EXPECT_EQ(GetSetting("Valdrix 2.0", "recenti 1", "menu"), "");
}

TEST_F(SettingsStoreTest, ApplicationsHaveSeparateFiles) {
    SaveSetting("Valdrix 2.0", "recenti", "cercareg", "1");
    SaveSetting("Valdrix 3.0", "recenti", "cercareg", "3");
    const QString f2 = IniSettingsStore::fileFor("Valdrix 2.0");
    const QString f3 = IniSettingsStore::fileFor("Valdrix 3.0");
    EXPECT_NE(f2, f3);
    EXPECT_TRUE(QFile::exists(f2));
    EXPECT_TRUE(QFile::exists(f3));
    // Locations is a singleton; its config folder lies inside the sandbox.
    EXPECT_TRUE(f2.startsWith(platform::Locations::instance().configFolder()));

    // Deleting an area removes the application's whole file and leaves other applications' files
    // alone.
    EXPECT_TRUE(DeleteSettingsArea("Valdrix 3.0"));
    EXPECT_FALSE(QFile::exists(f3));
    EXPECT_EQ(GetSetting("Valdrix 3.0", "recenti", "cercareg"), "");
    EXPECT_EQ(GetSetting("Valdrix 2.0", "recenti", "cercareg"), "1");
    // Deleting an area that does not exist is fine.
    EXPECT_TRUE(DeleteSettingsArea("Valdrix 3.0"));
}

// Dotfile managers put links in the config folder: removing the area takes
// the link away and leaves the file behind it byte for byte.
TEST_F(SettingsStoreTest, RemovingAnAreaBehindALinkRemovesOnlyTheLink) {
    const QString target = sandbox() + "/dotfiles/valdrix.ini";
    // The comment line makes the byte comparison below show that the linked file was not
    // rewritten.
    const QByteArray canary = "[recenti]\ncercareg=1\n; the user's own notes\n";
    QDir().mkpath(QFileInfo(target).absolutePath());
    QDir().mkpath(platform::Locations::instance().configFolder());
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(canary);
    }
    const QString file = IniSettingsStore::fileFor("Valdrix 3.0");
    // A symbolic link takes the settings file's place; the read below follows it.
    ASSERT_TRUE(QFile::link(target, file));
    EXPECT_EQ(GetSetting("Valdrix 3.0", "recenti", "cercareg"), "1");

    EXPECT_TRUE(DeleteSettingsArea("Valdrix 3.0"));
    // isSymLink is checked separately because QFileInfo::exists follows a link and is false for a
    // dangling one.
    EXPECT_FALSE(QFileInfo(file).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(file));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), canary);

    // A link that points nowhere goes as well.
    ASSERT_TRUE(QFile::link(sandbox() + "/nowhere.ini", file));
    // A dangling link is also removed, and the call still reports success.
    EXPECT_TRUE(DeleteSettingsArea("Valdrix 3.0"));
    EXPECT_FALSE(QFileInfo(file).isSymLink());
}

TEST_F(SettingsStoreTest, SurvivesAnotherStoreObject) {
    // A second store object reads the value from the file the first one wrote.
    IniSettingsStore a;
    a.save("Valdrix 2.0", "recenti 2", "menù", "x");
    IniSettingsStore b;
    EXPECT_EQ(b.get("Valdrix 2.0", "recenti 2", "menù"), "x");
}

TEST_F(SettingsStoreTest, BatchWritesTheSameFileOnce) {
    // The same saves, one by one and in a (nested) batch, leave the same
    // file; the batch writes it once, at its outermost end.
    struct Save {
        const char* section;
        const char* key;
        const char* value;
    };
    // Five saves to one file; "menù" in "recenti 2" is saved twice, so "older" is the value that
    // must remain.
    const Save saves[] = {
        {"recenti 2", "menù", "old"},   {"recenti 2", "a1", "acme"},
        {"recenti 1", "menù", "new"},   {"recenti 1", "database", "/x"},
        {"recenti 2", "menù", "older"},
    };
    CountingStore single;
    for (const Save& s : saves)
        ASSERT_TRUE(single.save("one", s.section, QString::fromUtf8(s.key), s.value));
    // Without a batch, each save writes the file once.
    EXPECT_EQ(single.fileWrites, 5);

    CountingStore batched;
    const QString file = IniSettingsStore::fileFor("batched");
    batched.beginBatch();
    // Nested batches: only the end matching the first beginBatch writes.
    batched.beginBatch();
    for (const Save& s : saves)
        ASSERT_TRUE(batched.save("batched", s.section, QString::fromUtf8(s.key), s.value));
    // Reads see the saves before anything reached the disk.
    EXPECT_EQ(batched.get("batched", "recenti 2", "menù"), "older");
    // The inner end succeeds without writing, so the file does not exist yet.
    EXPECT_TRUE(batched.endBatch());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(batched.endBatch());
    EXPECT_EQ(batched.fileWrites, 1);
    // One batched write gives the same bytes as five separate writes.
    EXPECT_EQ(contents(file), contents(IniSettingsStore::fileFor("one")));
    // A fresh store reads the batched value from disk.
    EXPECT_EQ(IniSettingsStore().get("batched", "recenti 1", "database"), "/x");

    // A batch that only reads writes nothing.
    {
        // The batch object is held for the block; reads inside it, including of a missing
        // application, cause no write and create no file.
        const platform::SettingsBatch batch(batched);
        EXPECT_EQ(batched.get("batched", "recenti 2", "a1"), "acme");
        EXPECT_EQ(batched.get("missing", "recenti 2", "a1"), "");
    }
    EXPECT_EQ(batched.fileWrites, 1);
    EXPECT_FALSE(QFile::exists(IniSettingsStore::fileFor("missing")));
}

TEST_F(SettingsStoreTest, UnwritableStoreReportsFailureWithoutThrowing) {
    const QString folder = platform::Locations::instance().configFolder();
    QDir().mkpath(folder);
    // A folder where the file should be: nothing can be written there.
    QDir().mkpath(IniSettingsStore::fileFor("Valdrix 2.0"));
    bool ok = true;
    // The failure is a false return, not an exception, and nothing can be read back.
    EXPECT_NO_THROW(ok = SaveSetting("Valdrix 2.0", "recenti", "cercareg", "1"));
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetSetting("Valdrix 2.0", "recenti", "cercareg"), "");

    // In a batch the failure comes at its end.
    IniSettingsStore store;
    // Inside a batch, save cannot yet know about the failure; endBatch returns false instead.
    store.beginBatch();
    EXPECT_NO_THROW(store.save("Valdrix 2.0", "recenti", "cercareg", "1"));
    EXPECT_FALSE(store.endBatch());
}

} // namespace
