// bench_datapanel [--sheets N] [--rounds R] [folder]: fills a yearly
// database (200,000 balance sheets by default), opens it in the main window
// shown on the (offscreen) screen and times the data panel's store
// commands as the user runs them (the mode from the "Manage data" menu,
// the fields typed, the button pressed): a new balance sheet saved, an
// edited one saved, a balance sheet deleted and a firm deleted, the last
// three with the tree rebuilt. Each is set against the same work done
// bare, on a copy of the database as it was when the round began, through
// a handle opened as the program opens it: the scans of tab1 and tab2 for
// the rows concerned (the firm's names, and a row's slots or period only
// where the firm matches), the writes, the commit, and for the commands that
// rebuild the tree the same tree items made from a whole scan of tab1.

#include "app/data/bench/benchdata.h"
#include "app/shell/bench/benchwindow.h"
#include "app/shell/form1.h"
#include "bench/support/bare.h"
#include "bench/support/benchsupport.h"
#include "platform/ui/ticktree.h"
#include "platform/value/failure.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTreeWidget>

#include <cstdio>
#include <optional>
#include <vector>

using namespace valdrix;
using namespace benchsupport;

namespace {

// ---- The same work, bare -------------------------------------------------------

// A slot of a firm's row in tab1: the row and the slot's column.
struct Slot {
    qint64 rowid = 0;
    QString column;
};

// Reads tab1 as a save does: every firm's name (compared where SQLite holds
// it), and the slots of the firm's rows. Gives the slot holding `period`
// (when asked) and the first free one.
struct FirmSlots {
    std::optional<Slot> holding;
    std::optional<Slot> free;
};
FirmSlots readFirmSlots(sqlite3* db, const QString& firm, const QString& period) {
    FirmSlots found;
    QStringList columns{FirmNameColumn};
    for (int k = 1; k <= PeriodSlotCount; ++k)
        columns << PeriodSlotColumn(k);
    const QByteArray name = firm.toUtf8();
    bare::scanRows(db, Tab1, columns, [&](const bare::Statement& row) {
        if (row.bytes(1) != name)
            return true;
        for (int k = 1; k <= PeriodSlotCount; ++k) {
            const QString value = row.text(k + 1);
            if (!found.holding && value == period)
                found.holding = Slot{row.integer(0), columns[k]};
            if (!found.free && value == EmptyValue)
                found.free = Slot{row.integer(0), columns[k]};
        }
        return true;
    });
    return found;
}

void setSlot(sqlite3* db, const Slot& slot, const QString& value) {
    bare::Statement update(db, QStringLiteral("UPDATE %1 SET %2=? WHERE rowid=?")
                                   .arg(bare::quoted(Tab1), bare::quoted(slot.column)));
    update.bind(1, value);
    update.bind(2, slot.rowid);
    update.run();
}

// A period entering a firm: its first free slot, or a new row.
void giveSlot(sqlite3* db, const FirmSlots& firmSlots, const QString& firm, const QString& period) {
    if (firmSlots.free) {
        setSlot(db, *firmSlots.free, period);
        return;
    }
    QStringList values{firm, period};
    while (values.size() < Tab1Columns().size())
        values << EmptyValue;
    bare::insertRow(db, Tab1, Tab1Columns(), values);
}

// The rowids of tab2 whose firm (and period, when given) match, as the
// key scans read them, each key compared where SQLite holds it; stops at
// the first when asked.
std::vector<qint64> matchingSheets(sqlite3* db, const QString& firm, const QString* period,
                                   bool firstOnly) {
    std::vector<qint64> rows;
    QStringList keys{tab2::FirmName};
    if (period)
        keys << tab2::Period;
    const QByteArray name = firm.toUtf8();
    const QByteArray periodBytes = period ? period->toUtf8() : QByteArray();
    bare::scanRows(db, Tab2, keys, [&](const bare::Statement& row) {
        if (row.bytes(1) != name || (period && row.bytes(2) != periodBytes))
            return true;
        rows.push_back(row.integer(0));
        return !firstOnly;
    });
    return rows;
}

void deleteRow(sqlite3* db, const QString& table, qint64 rowid) {
    bare::Statement remove(db,
                           QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(bare::quoted(table)));
    remove.bind(1, rowid);
    remove.run();
}

template <class Work> void inTransaction(const QString& file, Work&& work) {
    const BareDatabase db(file);
    bare::exec(db, QStringLiteral("BEGIN"));
    work(db);
    bare::exec(db, QStringLiteral("COMMIT"));
}

void bareInsert(const QString& file, const BalanceSheetRow& row) {
    inTransaction(file, [&](sqlite3* db) {
        const FirmSlots firmSlots = readFirmSlots(db, row.firm, row.period);
        if (firmSlots.holding)
            throw platform::Failure(QStringLiteral("bare: the period exists already"));
        giveSlot(db, firmSlots, row.firm, row.period);
        // A blank row left by an earlier save would take the sheet.
        matchingSheets(db, EmptyValue, nullptr, true);
        bare::insertRow(db, Tab2, Tab2Columns(), row.texts());
    });
}

void bareEdit(const QString& file, const QString& oldPeriod, const BalanceSheetRow& row) {
    inTransaction(file, [&](sqlite3* db) {
        const FirmSlots firmSlots = readFirmSlots(db, row.firm, oldPeriod);
        if (!firmSlots.holding)
            throw platform::Failure(QStringLiteral("bare: no slot to edit"));
        setSlot(db, *firmSlots.holding, row.period);
        for (qint64 rowid : matchingSheets(db, row.firm, &oldPeriod, true))
            deleteRow(db, Tab2, rowid);
        bare::insertRow(db, Tab2, Tab2Columns(), row.texts());
    });
}

void bareDeleteSheet(const QString& file, const QString& firm, const QString& period) {
    inTransaction(file, [&](sqlite3* db) {
        for (qint64 rowid : matchingSheets(db, firm, &period, true))
            deleteRow(db, Tab2, rowid);
        const FirmSlots firmSlots = readFirmSlots(db, firm, period);
        if (firmSlots.holding)
            setSlot(db, *firmSlots.holding, EmptyValue);
    });
}

void bareDeleteFirm(const QString& file, const QString& firm) {
    inTransaction(file, [&](sqlite3* db) {
        std::vector<qint64> rows;
        bare::scanRows(db, Tab1, {FirmNameColumn}, [&](const bare::Statement& row) {
            if (row.text(1) == firm)
                rows.push_back(row.integer(0));
            return true;
        });
        for (qint64 rowid : rows)
            deleteRow(db, Tab1, rowid);
        for (qint64 rowid : matchingSheets(db, firm, nullptr, false))
            deleteRow(db, Tab2, rowid);
    });
}

// ---- The program, as the user drives it ----------------------------------------

void type(MainWindow& w, const char* field, const QString& text) {
    auto* box = w.form().findChild<QLineEdit*>(QString::fromLatin1(field));
    if (!box)
        throw platform::Failure(QStringLiteral("no field ") + QString::fromLatin1(field));
    box->setText(text);
}

// A click on the balance sheet's node in the tree.
void show(MainWindow& w, const QString& firm, const QString& period) {
    QTreeWidgetItem* node = w.sheetNode(firm, period);
    if (!node)
        throw platform::Failure(QStringLiteral("no node ") + firm + QLatin1Char(' ') + period);
    w.form().treeView()->setCurrentItem(node);
    w.form().TreeView1_NodeClick(node);
    settle();
}

int run(const Options& options, const BenchFolder& folder) {
    // The last firm takes the new balance sheets, the one before it the
    // edits and the one before that the deleted balance sheets (a period of
    // its own each round); each round deletes another of the firms before
    // those, from the earliest on.
    const int last = options.firms;
    const int firstDeleted = last - 3 - options.rounds;
    if (options.rounds + 1 > Periods)
        throw Skipped{QStringLiteral("bench_datapanel runs %1 rounds at most").arg(Periods - 1)};
    if (firstDeleted < 1)
        throw Skipped{
            QStringLiteral("bench_datapanel needs %1 balance sheets at least for %2 rounds")
                .arg((options.rounds + 4) * Periods)
                .arg(options.rounds)};
    const QString file = databaseFile(folder);

    makeDatabase(file, options.firms);
    MainWindow w;
    w.openDatabase(file);
    const QIcon pictures[3] = {w.form().treeImage(1), w.form().treeImage(2), w.form().treeImage(3)};
    QTreeWidget plain;
    showPlainTree(plain, w);

    // The commands act near the end of the tables, where every scan
    // has to go.
    const QString bareFile = folder.path() + QStringLiteral("/bare.mdb");
    Samples insert, edit, deleteSheet, deleteFirm;
    Samples bareInsertMs, bareEditMs, bareDeleteSheetMs, bareDeleteFirmMs;
    for (int round = 0; round <= options.rounds; ++round) {
        const bool counted = round > 0;
        // The baseline's own copy, as the program's file is now.
        QFile::remove(bareFile);
        if (!QFile::copy(file, bareFile))
            throw platform::Failure(QStringLiteral("cannot copy the database"));

        BalanceSheetRow added = sampleRow(last, 1);
        added.period = QStringLiteral("new %1").arg(round);
        added.numbers[0] = 123456;
        w.trigger("mnudatins");
        type(w, "Text11", added.firm);
        type(w, "Text10", added.period);
        type(w, "Text9", QStringLiteral("123456"));
        insert.take(counted, measure([&] { w.click("Command6"); }));

        w.trigger("mnudatmod");
        const QString edited = periodName(1 + round);
        BalanceSheetRow changed = sampleRow(last - 1, 1 + round);
        changed.period = edited + QStringLiteral(" r");
        changed.numbers[0] = 654321;
        show(w, changed.firm, edited);
        w.click("Command12");
        type(w, "Text9", QStringLiteral("654321"));
        type(w, "Text10", changed.period);
        edit.take(counted, measure([&] { w.click("Command10"); }));

        w.trigger("mnudatelim");
        show(w, firmName(last - 2), periodName(1 + round));
        deleteSheet.take(counted, measure([&] { w.click("Command7"); }));

        show(w, firmName(firstDeleted + round), periodName(5));
        deleteFirm.take(counted, measure([&] { w.click("Command9"); }));

        if (counted) {
            bareInsertMs.add(measure([&] { bareInsert(bareFile, added); }));
            bareEditMs.add(measure([&] {
                bareEdit(bareFile, edited, changed);
                bareTree(bareFile, plain, pictures);
            }));
            bareDeleteSheetMs.add(measure([&] {
                bareDeleteSheet(bareFile, firmName(last - 2), periodName(1 + round));
                bareTree(bareFile, plain, pictures);
            }));
            bareDeleteFirmMs.add(measure([&] {
                bareDeleteFirm(bareFile, firmName(firstDeleted + round));
                bareTree(bareFile, plain, pictures);
            }));
        }
    }
    QFile::remove(bareFile);
    if (w.dialogs().failures) {
        std::fprintf(stderr, "failed: %d command(s) showed a message\n", w.dialogs().failures);
        return 1;
    }
    const QString same = QStringLiteral("bare same reads, writes, commit");
    const QString rebuild = QStringLiteral("bare same work + bare tree");
    const QString bound = QStringLiteral("ms<=500@200000");
    printRow(options, QStringLiteral("Insert: Save"), insert, same, bareInsertMs, bound);
    printRow(options, QStringLiteral("Edit: Save (tree rebuilt)"), edit, rebuild, bareEditMs,
             bound);
    printRow(options, QStringLiteral("Delete: Balance sheet (tree rebuilt)"), deleteSheet, rebuild,
             bareDeleteSheetMs, bound);
    printRow(options, QStringLiteral("Delete: Firm (tree rebuilt)"), deleteFirm, rebuild,
             bareDeleteFirmMs, bound);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return runWindowBench(argc, argv, QStringLiteral("bench_datapanel"), run);
}
