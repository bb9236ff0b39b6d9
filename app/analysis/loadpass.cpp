#include "app/analysis/analysismodel.h"
#include "app/analysis/balancesheetscan.h"
#include "app/analysis/conversion.h"
#include "app/analysis/passes_p.h"
#include "app/data/datafile.h"

#include "platform/chart/chartspace.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/sheet/formula.h"
#include "platform/sheet/sheet.h"
#include "platform/system/locations.h"
#include "platform/value/enterednumber.h"

#include <QFileInfo>
#include <QImageReader>

#include <cmath>
#include <cstdio>

namespace valdrix {

using namespace detail;
using platform::Value;

namespace {

// The columns of tab2 the load pass reads of a matching row.
enum Column {
    TotalRevenues,
    Ebitda,
    Ebit,
    IncomeBeforeMinorities,
    NetIncome,
    Inventories,
    FixedAssets,
    TotalAssets,
    CurrentLiabilities,
    Equity,
    ShareQuantity,
    FiguresIn,
    ExchangeRate,
    ShareholdersLocation,
    ShareGraphLocation,
    SharePrice, // for the ratio pass
};

const QStringList& loadColumns() {
    static const QStringList names{
        tab2::TotalRevenues,
        tab2::Ebitda,
        tab2::Ebit,
        tab2::IncomeBeforeMinorityInterests,
        tab2::NetIncome,
        tab2::Inventories,
        tab2::FixedAssets,
        tab2::TotalAssets,
        tab2::CurrentLiabilities,
        tab2::ShareholdersEquity,
        tab2::ShareQuantity,
        tab2::FiguresIn,
        tab2::ExchangeRate,
        tab2::ShareholdersLocation,
        tab2::ShareGraphLocation,
        tab2::SharePrice,
    };
    return names;
}

// How a lone separator before three digits is read in a column: as the
// data panel's box for it reads it.
platform::LoneSeparator loneReading(const QString& column) {
    return column == tab2::SharePrice || column == tab2::ExchangeRate
               ? platform::LoneSeparator::Decimal
               : platform::LoneSeparator::Thousands;
}

QString field(const StoredRow& row, Column c) {
    if (!row[c])
        throw platform::Failure(QStringLiteral("The column cannot be read"));
    return *row[c];
}

// A stored value the analysis cannot read, the slot whose balance sheet
// holds it, and its column.
struct UnreadableFigure {
    int slot;
    QString column;
    QString text;
};

// Slot 1's "figures in", into which every other balance sheet is converted:
// `found` once slot 1's row is read; no unit when it cannot be read.
struct ReferenceUnit {
    bool found = false;
    std::optional<QString> unit;
};

// How a slot's stored figures become cell values: read in the stored form,
// else in the user's regional format (readStoredFigure); slot 1 as read,
// the others converted. A figure that cannot be read, or a unit or rate its
// conversion needs that cannot be, is thrown as an UnreadableFigure; a slot
// with no reference unit at all (slot 1 not found) gets no converted figure.
struct Converter {
    int slot = 0;
    std::optional<UnitFactors> factors;
    std::optional<UnreadableFigure> unreadable; // what the conversion needs

    double money(const StoredRow& row, Column column) const { return convert(row, column, true); }
    double quantity(const StoredRow& row, Column column) const {
        return convert(row, column, false);
    }
    // The price of one share is in its balance sheet's currency, but never
    // in thousands or millions: it takes the currency step alone, so that
    // it meets the converted figures in one currency. In the first balance
    // sheet's currency it stays as stored.
    Value price(const StoredRow& row) const {
        const double n = number(row, SharePrice);
        if (slot == 0)
            return Value(n);
        const UnitFactors f = picked();
        return Value(f.currency == 1 ? n : n * f.currency);
    }

private:
    double number(const StoredRow& row, Column column) const {
        const QString& name = loadColumns()[column];
        const std::optional<QString>& stored = row[column];
        const std::optional<double> n =
            stored ? platform::readStoredFigure(*stored, loneReading(name)) : std::nullopt;
        if (!n)
            throw UnreadableFigure{slot, name, stored.value_or(QString())};
        return *n;
    }
    UnitFactors picked() const {
        if (factors)
            return *factors;
        if (unreadable)
            throw *unreadable;
        throw platform::Failure(QStringLiteral("No conversion for this unit"));
    }
    double convert(const StoredRow& row, Column column, bool money) const {
        const double n = number(row, column);
        if (slot == 0)
            return n;
        const UnitFactors f = picked();
        return money ? n * f.scale * f.currency : n * f.scale;
    }
};

Converter converterFor(int k, const StoredRow& row, const ReferenceUnit& reference) {
    Converter c;
    c.slot = k;
    if (k == 0 || !reference.found)
        return c;
    // A unit the same as the first balance sheet's needs no conversion,
    // whatever it says; any other must be one of the six.
    const std::optional<QString>& unit = row[FiguresIn];
    if (unit && reference.unit && *unit == *reference.unit) {
        c.factors = UnitFactors{};
        return c;
    }
    if (!unit || unitIndex(*unit) < 0) {
        c.unreadable = UnreadableFigure{k, tab2::FiguresIn, unit.value_or(QString())};
        return c;
    }
    if (!reference.unit || unitIndex(*reference.unit) < 0) {
        c.unreadable = UnreadableFigure{0, tab2::FiguresIn, reference.unit.value_or(QString())};
        return c;
    }
    // Where the currencies differ the rate is needed, and one that cannot
    // be read leaves no figure of the balance sheet converted.
    const QString rate = row[ExchangeRate].value_or(QString());
    c.factors = pickFactors(*reference.unit, *unit, rate);
    if (!c.factors)
        c.unreadable = UnreadableFigure{k, tab2::ExchangeRate, rate};
    return c;
}

// Whether the double a figure is read as is its text's number to the whole
// unit: past 2^53 a double holds only some whole numbers, and a figure of
// more digits than it holds is computed as the nearest of them.
bool heldExactly(const QString& stored, double value, platform::LoneSeparator lone) {
    if (std::fabs(value) < platform::kEveryWholeNumberBelow)
        return true;
    const std::optional<platform::EnteredNumber> entered =
        platform::readEnteredNumber(stored.trimmed(), lone);
    if (!entered)
        return false;
    // glibc writes a double's exact value.
    char exact[400];
    std::snprintf(exact, sizeof exact, "%.0f", std::fabs(value));
    QString digits = entered->plain();
    digits.remove(u'-');
    return digits == QLatin1String(exact);
}

// Whether a stored picture path leads to a plain file we may read. Anything
// else (a named pipe, a device, a folder) would make the reader wait or
// read for ever, and counts as a picture that cannot be loaded.
bool isReadablePictureFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

// Loads a picture into an image of the General info page; a picture that
// cannot be loaded leaves the image as it was. The picture the image shows
// already is not read again.
bool loadPicture(QImage& image, QString& file, const QString& path) {
    if (!image.isNull() && file == path)
        return true;
    if (!isReadablePictureFile(path))
        return false;
    QImageReader reader(path);
    QImage loaded = reader.read();
    if (loaded.isNull())
        return false;
    image = loaded;
    file = path;
    return true;
}

QString programFile(const QString& name) {
    return platform::joinPath(platform::Locations::instance().programFolder(), name);
}

struct LoadPass {
    AnalysisModel& m;
    AnalysisInputs& in;
    AnalysisHooks& hooks;
    FoundSheets found{};
    ReferenceUnit reference{}; // starts afresh at every load

    QString header(int k) const { return (onPeriods(in.antype) ? in.b[k] : in.a[k]).toText(); }
    QString title() const { return (onPeriods(in.antype) ? in.a[0] : in.b[0]).toText().toUpper(); }

    // Writes slot k's figure into the cell; one that cannot be read marks
    // the cell and is named.
    void figure(platform::Sheet& sheet, int row, int column, const std::function<double()>& read);
    QString nameOf(int k) const { return sheetName(in.a[k].toText(), in.b[k].toText()); }
    void name(const UnreadableFigure& figure);
    void nameReadings();
    // The superseded rows of slot k (all but its last) feed the running
    // maximum as the last one does: the figure as it would be written, 0
    // for one that cannot be read.
    void feedEarlierRows(int k, Column column);

    void run();
    void generalInfo();
    void openDatabase();
    void selectFirstEntry();
    void firstPictures();
    void incomeTable();
    void incomeGraph();
    void balanceTable();
    void balanceGraph();
};

void LoadPass::figure(platform::Sheet& sheet, int row, int column,
                      const std::function<double()>& read) {
    try {
        sheet.setValue(row, column, Value(read()));
    } catch (const UnreadableFigure& unreadable) {
        skip([&] { markCell(sheet, row, column); });
        name(unreadable);
    } catch (...) {
    }
}

void LoadPass::name(const UnreadableFigure& figure) {
    const QString line = nameOf(figure.slot) + QStringLiteral(": ") + figure.column +
                         QStringLiteral(" \"") + shown(figure.text) + QStringLiteral("\"");
    if (!in.unreadableFigures.contains(line))
        in.unreadableFigures.append(line);
}

void LoadPass::feedEarlierRows(int k, Column column) {
    const std::vector<StoredRow>& rows = found.matchingRows[k];
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        double value = 0;
        try {
            value = converterFor(k, rows[i], reference).money(rows[i], column);
        } catch (...) {
        }
        skip([&] { m.tracker1.feed(value); });
    }
}

void LoadPass::run() {
    skip([&] { m.resetToTemplates(); });
    skip([&] { hooks.controlsReset(); });
    skip([&] { m.noimage1 = 0; });
    skip([&] { m.noimage2 = 0; });
    skip([&] { hooks.disableMainWindow(); });
    skip([&] { m.tracker1.reset(); });
    skip([&] { m.tracker2.reset(); });
    generalInfo();
    openDatabase();
    selectFirstEntry();
    firstPictures();
    incomeTable();
    incomeGraph();
    balanceTable();
    balanceGraph();
}

void LoadPass::generalInfo() {
    skip([&] { m.picturesBorderless = true; });
    skip([&] { m.PictureVisible = {true, false, false, false, false}; });
    skip([&] { m.Command1Visible = false; });
    skip([&] { m.Command2Visible = false; });
    skip([&] { m.Label1 = title(); });
    skip([&] { m.List1.clear(); });
    for (int k = 0; k < 8; ++k)
        skip([&] { m.List1.append(in.a[k].toText() + QStringLiteral("  ") + in.b[k].toText()); });
}

void LoadPass::openDatabase() {
    // The path goes to the database layer whole, after the fixed prefix.
    skip([&] { in.cn.setConnectionString(platform::Connection::prefix() + in.file); });
    // Another program's hold is found by the reads themselves: a check made
    // before them could pass just before the other program takes the file.
    DatabaseReads read;
    read([&] { in.cn.open(); });
    read([&] { in.rs.open(QStringLiteral("tab2"), in.cn, platform::LockMode::Read); });

    // One whole scan finds every slot's balance sheet (the last matching
    // row), the rows whose pictures the list shows for its first entry, and
    // the share prices of the ratio pass; the steps below take them in the
    // order the tables are filled.
    std::array<SlotKey, 8> keys;
    for (int k = 0; k < 8; ++k) {
        keys[k].firm = in.a[k].toText();
        keys[k].period = in.b[k].toText();
        keys[k].used = k == 0 || !slotEmpty(in.a[k]);
    }
    in.sheetFound = {};
    in.sharePrices = {};
    in.unreadableFigures.clear();
    in.precisionLost.clear();
    read([&] { found = findBalanceSheets(in.cn, in.rs, keys, loadColumns()); });
    in.databaseHeld = read.cause();
    for (int k = 0; k < 8; ++k)
        in.sheetFound[k] = found.rows[k].has_value();
    if (found.rows[0])
        reference = ReferenceUnit{true, (*found.rows[0])[FiguresIn]};
    nameReadings();
}

// A stored figure that can mean two numbers a thousand times apart
// ("1,085") is read as the data panel reads it, and named with the number
// taken, so that it is not settled without a word; so is one of more
// digits than a double holds, with the number it is computed as.
void LoadPass::nameReadings() {
    in.twoReadingFigures.clear();
    for (int k = 0; k < 8; ++k) {
        if (!found.rows[k])
            continue;
        const StoredRow& row = *found.rows[k];
        for (int c = 0; c < int(row.size()) && c < loadColumns().size(); ++c) {
            if (c == FiguresIn || c == ShareholdersLocation || c == ShareGraphLocation || !row[c])
                continue;
            const QString& column = loadColumns()[c];
            const std::optional<platform::StoredFigure> figure =
                platform::readStoredFigureNamed(*row[c], loneReading(column));
            if (!figure)
                continue;
            const QString read = nameOf(k) + QStringLiteral(": ") + column + QStringLiteral(" \"") +
                                 shown(*row[c]) + QStringLiteral("\" read as ");
            auto note = [](QStringList& list, const QString& line) {
                if (!list.contains(line))
                    list.append(line);
            };
            if (figure->twoReadings)
                note(in.twoReadingFigures, read + platform::storedNumberText(figure->value));
            if (!heldExactly(*row[c], figure->value, loneReading(column)))
                note(in.precisionLost, read + platform::fixedDigits(figure->value, 0));
        }
    }
}

// List1 on its first entry: the list handler shows the pictures of the rows
// the scan found for slot 1.
void LoadPass::selectFirstEntry() {
    std::vector<ListEntryRow> entryRows;
    for (const StoredRow& row : found.matchingRows[0])
        entryRows.push_back({in.a[0].toText(), in.b[0].toText(), row[ShareholdersLocation],
                             row[ShareGraphLocation]});
    skip([&] {
        m.List1Index = 0;
        hooks.selectFirstListEntry(entryRows);
    });
}

void LoadPass::firstPictures() {
    if (!found.rows[0])
        return;
    const StoredRow& row = *found.rows[0];
    struct Target {
        Column column;
        QImage& image;
        QString& file;
        Value& flag;
    };
    for (Target t : {Target{ShareholdersLocation, m.Image1, m.Image1File, m.noimage1},
                     Target{ShareGraphLocation, m.Image2, m.Image2File, m.noimage2}}) {
        skip([&] {
            const QString location = field(row, t.column);
            if (location == QLatin1String("0")) {
                skip([&] {
                    loadPicture(t.image, t.file, programFile(QStringLiteral("\\noimage.jpg")));
                });
                t.flag = 1;
            } else {
                loadPicture(t.image, t.file, location);
            }
        });
    }
}

void LoadPass::incomeTable() {
    platform::Sheet& s1 = m.Spreadsheet1();
    platform::Sheet& s5 = m.Spreadsheet5();
    skip([&] { writeLabel(s1, 1, 1, title()); });

    static const Column figures[5] = {TotalRevenues, Ebitda, Ebit, IncomeBeforeMinorities,
                                      NetIncome};
    for (int k = 0; k < 8; ++k) {
        const int p = 2 * (k + 1); // value column
        if (k > 0 && slotEmpty(in.a[k])) {
            skip([&] { s1.clear(col(p) + "1:q11"); });
            continue;
        }
        if (!found.rows[k])
            continue;
        const StoredRow& row = *found.rows[k];
        skip([&] { writeLabel(s1, 1, p, header(k)); });
        feedEarlierRows(k, TotalRevenues);
        const Converter conv = converterFor(k, row, reference);
        for (int i = 0; i < 5; ++i) {
            const int r = 3 + 2 * i;
            figure(s1, r, p, [&] { return conv.money(row, figures[i]); });
            if (i != 0)
                continue;
            skip([&] { m.tracker1.feed(feedValue(s1, 3, p)); });
            // Its 100 % is a percentage of the figure like the others.
            if (isMarked(s1.cellValue(3, p)))
                skip([&] { markCell(s1, 3, p + 1); });
        }
        skip([&] {
            s1.select(col(p) + "3:" + col(p) + "11");
            s1.setNumberFormat(kWholeFormat);
        });
        if (k == 0)
            skip([&] { writeLabel(s1, 2, 1, kFiguresIn + field(row, FiguresIn)); });
        skip([&] { copyCell(s1, 1, p, s5, 1, k + 2); });
        for (int i = 0; i < 5; ++i)
            skip([&] { copyCell(s1, 3 + 2 * i, p, s5, 2 + i, k + 2); });
    }
    skip([&] {
        s5.select(QStringLiteral("b2:i6"));
        s5.setNumberFormat(QStringLiteral("#,##0"));
    });
    skip([&] { s1.protect(); });
    skip([&] { s1.select(QStringLiteral("b2")); });
}

void LoadPass::incomeGraph() {
    skip([&] { m.ChartSpace(1).setVisible(true); });
    skip([&] { m.ChartSpace(5).setVisible(false); });
    skip([&] {
        buildColumnChart(
            m.ChartSpace(1), m.Spreadsheet5(), 0,
            {{"a2", "b2:i2"}, {"a3", "b3:i3"}, {"a4", "b4:i4"}, {"a5", "b5:i5"}, {"a6", "b6:i6"}},
            QStringLiteral("b1:i1"), [&] {
                skip([&] { m.unitconto = axisStep(m.tracker1.maximum()); });
                return m.unitconto;
            });
    });
    skip([&] { m.Spreadsheet1().setVisible(true); });
    // The window is not shown yet: a focus request would change nothing.
    skip([&] { m.tracker1.reset(); });
}

void LoadPass::balanceTable() {
    platform::Sheet& s2 = m.Spreadsheet2();
    platform::Sheet& s4 = m.Spreadsheet4();
    skip([&] { writeLabel(s2, 1, 1, title()); });

    for (int k = 0; k < 8; ++k) {
        const int c = k + 2;
        if (k > 0 && slotEmpty(in.a[k])) {
            skip([&] { s2.clear(col(c) + "1:i13"); });
            continue;
        }
        if (!found.rows[k])
            continue;
        const StoredRow& row = *found.rows[k];
        skip([&] { writeLabel(s2, 1, c, header(k)); });
        feedEarlierRows(k, TotalAssets);
        const Converter conv = converterFor(k, row, reference);
        const auto money = [&](Column column) {
            return [&, column] { return conv.money(row, column); };
        };
        figure(s2, 4, c, money(Inventories));
        figure(s2, 6, c, money(FixedAssets));
        figure(s2, 7, c, money(TotalAssets));
        skip([&] { m.tracker1.feed(feedValue(s2, 7, c)); });
        figure(s2, 9, c, money(CurrentLiabilities));
        figure(s2, 12, c, money(Equity));
        figure(s4, 3, c, [&] { return conv.quantity(row, ShareQuantity); });
        // Every matching row's share price, in table order, for the ratio
        // pass; the last one is the balance sheet's, and only its own
        // unreadable price is named.
        const std::vector<StoredRow>& rows = found.matchingRows[k];
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::optional<Value> price;
            try {
                price = converterFor(k, rows[i], reference).price(rows[i]);
            } catch (const UnreadableFigure& unreadable) {
                // The ratio pass writes it into its cell: the mark.
                price = Value(kMark);
                if (i + 1 == rows.size())
                    name(unreadable);
            } catch (...) {
            }
            in.sharePrices[k].push_back(price);
        }
        if (k == 0)
            skip([&] { writeLabel(s2, 2, 1, kFiguresIn + field(row, FiguresIn)); });
    }
    skip([&] {
        s2.select(QStringLiteral("b3:i13"));
        s2.setNumberFormat(kWholeFormat);
    });
    skip([&] { s2.protect(); });
    skip([&] { s2.select(QStringLiteral("b2")); });
}

void LoadPass::balanceGraph() {
    skip([&] { m.ChartSpace(2).setVisible(true); });
    skip([&] { m.ChartSpace(6).setVisible(false); });
    skip([&] {
        buildColumnChart(m.ChartSpace(2), m.Spreadsheet2(), 2,
                         {{"a6", "b6:i6"}, {"a4", "b4:i4"}, {"a3", "b3:i3"}},
                         QStringLiteral("b1:i1"), [] { return 0.1; });
    });
    skip([&] { m.Spreadsheet2().setVisible(true); });
    skip([&] { m.unitstato = axisStep(m.tracker1.maximum()); });
}

} // namespace

void runLoadPass(AnalysisModel& model, AnalysisInputs& in, AnalysisHooks& hooks) {
    LoadPass pass{model, in, hooks};
    pass.run();
}

} // namespace valdrix
