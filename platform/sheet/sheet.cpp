/*
 * Implements the spreadsheet model. Cell contents, own styles, links and formula readers live in
 * sparse hashes keyed by a packed row and column, so cells without an entry read as empty or as
 * the default style. Writes go through storeValue or storeFormula: each one unlinks the cell's old
 * formula, records which cells the new formula reads, recomputes the formulas that depend on the
 * cell when calculation is automatic, and then emits cellsChanged. Look, geometry, merges and
 * display changes emit cellsChanged or layoutChanged in the same way. Most methods check cell
 * addresses with checkCell before they change anything.
 */
#include "platform/sheet/sheet.h"
#include "platform/sheet/numberformat.h"
#include "platform/value/failure.h"

#include <QDesktopServices>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The longest text that setValue and setText accept; a longer text throws before the cell is
// touched.
constexpr int kMaxTextLength = 32767;

// A function-local static, so one opener is shared by every Sheet. It starts as the desktop
// opener, and setLinkOpener swaps it for all sheets at once.
std::function<void(const QUrl&)>& linkOpener() {
    static std::function<void(const QUrl&)> opener = [](const QUrl& url) {
        QDesktopServices::openUrl(url);
    };
    return opener;
}

} // namespace

// Copies the default locale once, at construction; changing the application default later does not
// affect an existing sheet.
Sheet::Sheet(QObject* parent) : QObject(parent), m_locale(QLocale()) {}

Sheet::~Sheet() = default;

// Rows and columns are 1-based and bounded by kMaxRows and kMaxColumns. Callers run this before
// packing an address with key().
void Sheet::checkCell(int row, int column) {
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        throw Failure(QStringLiteral("There is no cell at row %1, column %2").arg(row).arg(column));
}

// --- contents -------------------------------------------------------------

void Sheet::setValue(int row, int column, const Value& value) {
    // Fails on an out-of-range cell before any conversion, so a bad address never reaches the
    // number and text checks.
    checkCell(row, column);
    CellValue v;
    if (value.isNumber()) {
        double n = value.toNumber();
        // NaN and infinities are refused rather than stored, so a cell only ever holds finite
        // numbers.
        if (std::isnan(n) || std::isinf(n))
            throw Failure(QStringLiteral("The cell cannot hold this number"));
        // Negative zero compares equal to zero, so -0.0 is stored as +0.0.
        v = n == 0 ? 0.0 : n;
    } else if (value.isText()) {
        QString text = value.toText();
        if (text.size() > kMaxTextLength)
            throw Failure(QStringLiteral("The text is too long for a cell"));
        // An empty text, like any Value that is neither number nor text, leaves v empty, and
        // storeValue then removes the cell.
        if (!text.isEmpty()) {
            // Only a finite parse result becomes a number; otherwise the original text is kept
            // exactly as given.
            if (auto n = parseStoredNumber(text); n && std::isfinite(*n))
                v = *n == 0 ? 0.0 : *n;
            else
                v = text;
        }
    }
    // Replaces any formula the cell had, so writing a value over a formula cell drops the formula.
    storeValue(row, column, v);
}

void Sheet::setValue(const QString& cell, const Value& value) {
    CellRef r = parseCell(cell);
    setValue(r.row, r.column, value);
}

Value Sheet::value(int row, int column) const {
    CellValue v = cellValue(row, column);
    if (v.isNumber())
        return Value(v.number());
    if (v.isText())
        return Value(v.text());
    // Error values come back as their display text, so callers cannot tell them apart from a typed
    // text with the same characters; cellValue keeps them as errors.
    if (v.isError())
        return Value(errorText(v.error()));
    return Value();
}

Value Sheet::value(const QString& cell) const {
    CellRef r = parseCell(cell);
    return value(r.row, r.column);
}

CellValue Sheet::cellValue(int row, int column) const {
    checkCell(row, column);
    auto it = m_cells.constFind(key(row, column));
    // A cell with no entry reads as an empty CellValue; a formula cell gives its last computed
    // result.
    return it == m_cells.constEnd() ? CellValue() : it->value;
}

void Sheet::setText(const QString& cell, const QString& text) {
    CellRef r = parseCell(cell);
    if (text.size() > kMaxTextLength)
        throw Failure(QStringLiteral("The text is too long for a cell"));
    // Unlike setValue, the text is never parsed, so "12" stays text.
    storeValue(r.row, r.column, text.isEmpty() ? CellValue() : CellValue(text));
}

void Sheet::setFormula(const QString& cell, const QString& formula) {
    CellRef r = parseCell(cell);
    setFormula(r.row, r.column, formula);
}

void Sheet::setFormula(int row, int column, const QString& formula) {
    checkCell(row, column);
    // The formula is parsed before storeFormula runs, so a formula that fails to parse leaves the
    // cell as it was.
    auto parsed = std::make_shared<const Formula>(Formula::parse(formula));
    storeFormula(row, column, std::move(parsed));
}

QString Sheet::formula(int row, int column) const {
    checkCell(row, column);
    auto it = m_cells.constFind(key(row, column));
    return it != m_cells.constEnd() && it->formula ? it->formula->text() : QString();
}

QString Sheet::formula(const QString& cell) const {
    CellRef r = parseCell(cell);
    return formula(r.row, r.column);
}

// Keeps m_dependents consistent: k is removed from the reader set of each cell its formula reads,
// and an emptied set is erased, so the map only holds cells that have readers. The cell's value
// stays; callers overwrite or remove it.
void Sheet::unlinkFormula(quint32 k) {
    auto it = m_cells.find(k);
    if (it == m_cells.end() || !it->formula)
        return;
    for (const CellRef& p : it->formula->precedents()) {
        auto d = m_dependents.find(key(p.row, p.column));
        if (d != m_dependents.end()) {
            d->remove(k);
            if (d->isEmpty())
                m_dependents.erase(d);
        }
    }
    it->formula.reset();
}

// The recalculation starts from k, so only formulas that read k are recomputed, not k itself.
void Sheet::storeValue(int row, int column, const CellValue& value) {
    const quint32 k = key(row, column);
    unlinkFormula(k);
    if (value.isEmpty())
        m_cells.remove(k);
    else
        m_cells[k] = Cell{value, nullptr};
    if (m_automatic)
        recalculateFrom({k});
    emit cellsChanged();
}

void Sheet::storeFormula(int row, int column, std::shared_ptr<const Formula> formula) {
    const quint32 k = key(row, column);
    unlinkFormula(k);
    // The readers are registered before evaluation, and also when calculation is manual, so a
    // later recalculation finds this formula.
    for (const CellRef& p : formula->precedents())
        m_dependents[key(p.row, p.column)].insert(k);
    // operator[] creates the cell if needed; an existing value stays until evaluate replaces it,
    // and under manual calculation it stays until calculate runs.
    Cell& cell = m_cells[k];
    cell.formula = std::move(formula);
    if (m_automatic) {
        QHash<quint32, int> state;
        state.insert(k, 1);
        // The new formula is computed first, then every cell that reads it.
        evaluate(k, state);
        recalculateFrom({k});
    }
    emit cellsChanged();
}

void Sheet::clear(const QString& range) {
    CellRange r = parseRange(range);
    QList<quint32> changed;
    // erase returns the next iterator, which lets the loop remove entries while it walks the hash.
    // Styles are not touched.
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        CellRef c = refOf(it.key());
        if (r.contains(c.row, c.column)) {
            changed.append(it.key());
            unlinkFormula(it.key());
            it = m_cells.erase(it);
        } else {
            ++it;
        }
    }
    if (m_automatic)
        recalculateFrom(changed);
    emit cellsChanged();
}

void Sheet::edit(int row, int column, const QString& typed) {
    checkCell(row, column);
    // Only isEditable is consulted here; setValue and setFormula called from code ignore
    // protection.
    if (!isEditable(row, column))
        throw Failure(QStringLiteral("The cell is protected and cannot be changed"));
    setValue(row, column, Value(typed));
}

// --- calculation ----------------------------------------------------------

// state: 1 = waiting to be computed, 2 = being computed, absent = current.
void Sheet::evaluate(quint32 k, QHash<quint32, int>& state) {
    auto st = state.find(k);
    if (st == state.end())
        return;
    auto cellIt = m_cells.find(k);
    // A value cell, or a missing cell, is already current, so it only leaves the pending set.
    if (cellIt == m_cells.end() || !cellIt->formula) {
        state.erase(st);
        return;
    }
    if (*st == 2) {
        // A formula that reads itself, through other cells or directly.
        cellIt->value = CellError::Ref;
        return;
    }
    *st = 2;
    std::shared_ptr<const Formula> f = cellIt->formula;
    for (const CellRef& p : f->precedents())
        evaluate(key(p.row, p.column), state);
    // The lookup gives Ref for the cell itself and for any cell still being computed. Every other
    // cell gives its stored value, and an absent cell reads as empty.
    CellValue result = f->evaluate([this, k, &state](const CellRef& ref) {
        quint32 pk = key(ref.row, ref.column);
        if (pk == k || state.value(pk) == 2)
            return CellValue(CellError::Ref);
        auto it = m_cells.constFind(pk);
        return it == m_cells.constEnd() ? CellValue() : it->value;
    });
    m_cells[k].value = result;
    // Removing the entry marks the cell current, so later visits from other formulas return at
    // once.
    state.remove(k);
}

// First collects every transitive reader of the changed cells, each added once; the contains check
// also stops the worklist from looping on cycles. For example, with B1=A1*2 and C1=B1+1, a change
// to A1 gives the set {B1, C1}. Hash order does not matter, because evaluate computes B1 before
// C1.
void Sheet::recalculateFrom(const QList<quint32>& changed) {
    // Every formula that reads a changed cell, directly or through others.
    QHash<quint32, int> state;
    QList<quint32> work = changed;
    while (!work.isEmpty()) {
        quint32 k = work.takeLast();
        auto d = m_dependents.constFind(k);
        if (d == m_dependents.constEnd())
            continue;
        for (quint32 dep : *d) {
            if (!state.contains(dep)) {
                state.insert(dep, 1);
                work.append(dep);
            }
        }
    }
    // The keys are copied because evaluate removes entries from state while the loop runs.
    const QList<quint32> pending = state.keys();
    for (quint32 k : pending)
        evaluate(k, state);
}

// Every formula cell starts as pending. cellsChanged is emitted even when there are no formulas.
void Sheet::calculate() {
    QHash<quint32, int> state;
    for (auto it = m_cells.constBegin(); it != m_cells.constEnd(); ++it)
        if (it->formula)
            state.insert(it.key(), 1);
    const QList<quint32> pending = state.keys();
    for (quint32 k : pending)
        evaluate(k, state);
    emit cellsChanged();
}

void Sheet::setAutomaticCalculation(bool on) {
    m_automatic = on;
    // Turning calculation back on recomputes everything, which catches up on writes made while it
    // was off; turning it off changes no values.
    if (on)
        calculate();
}

// --- display text ---------------------------------------------------------

QString Sheet::displayText(int row, int column) const {
    CellValue v = cellValue(row, column);
    if (v.isNumber())
        return formatNumber(v.number(), numberFormat(row, column), m_locale).text;
    if (v.isText())
        return v.text();
    if (v.isError())
        return errorText(v.error());
    return QString();
}

QColor Sheet::displayColor(int row, int column) const {
    CellValue v = cellValue(row, column);
    CellStyle s = style(row, column);
    // A colour tag in the number format, such as "[Red]" for negatives, wins over the style
    // colour; texts, errors and untagged formats use the style colour.
    if (v.isNumber()) {
        QColor c = formatNumber(v.number(), s.numberFormat, m_locale).color;
        if (c.isValid())
            return c;
    }
    return s.color;
}

void Sheet::setLocale(const QLocale& locale) {
    m_locale = locale;
    // The signal is needed because the display text of every number depends on the locale.
    emit cellsChanged();
}

// --- selection ------------------------------------------------------------

void Sheet::select(const QString& range) {
    select(parseRange(range));
}

void Sheet::select(const CellRange& range) {
    // Only the two corners are checked; a range whose corners lie inside the sheet lies inside it
    // entirely.
    checkCell(range.top, range.left);
    checkCell(range.bottom, range.right);
    m_selection = range;
    emit selectionChanged();
}

void Sheet::setNumberFormat(const QString& format) {
    // The format is checked before changeStyle, so an unreadable format changes no cell.
    if (!isValidNumberFormat(format))
        throw Failure(QStringLiteral("\"%1\" is not a number format").arg(format));
    changeStyle(m_selection, [&](CellStyle& s) { s.numberFormat = format; });
}

void Sheet::setNumberFormat(const QString& range, const QString& format) {
    CellRange r = parseRange(range);
    if (!isValidNumberFormat(format))
        throw Failure(QStringLiteral("\"%1\" is not a number format").arg(format));
    changeStyle(r, [&](CellStyle& s) { s.numberFormat = format; });
}

QString Sheet::numberFormat(int row, int column) const {
    return style(row, column).numberFormat;
}

// --- look -----------------------------------------------------------------

CellStyle Sheet::style(int row, int column) const {
    checkCell(row, column);
    // A cell without its own entry takes the current default style, so setDefaultStyle changes the
    // look of all such cells.
    return m_styles.value(key(row, column), m_defaultStyle);
}

void Sheet::setDefaultStyle(const CellStyle& style) {
    m_defaultStyle = style;
    emit cellsChanged();
}

void Sheet::changeStyle(const QString& range, const std::function<void(CellStyle&)>& change) {
    changeStyle(parseRange(range), change);
}

// Keeps styles sparse: a cell's entry is created from the default, changed, and erased again when
// it ends up equal to the default. Both corners are checked before the loop, so an out-of-range
// range changes nothing.
void Sheet::changeStyle(const CellRange& range, const std::function<void(CellStyle&)>& change) {
    checkCell(range.top, range.left);
    checkCell(range.bottom, range.right);
    for (int row = range.top; row <= range.bottom; ++row) {
        for (int column = range.left; column <= range.right; ++column) {
            quint32 k = key(row, column);
            auto it = m_styles.find(k);
            if (it == m_styles.end())
                it = m_styles.insert(k, m_defaultStyle);
            change(*it);
            if (*it == m_defaultStyle)
                m_styles.erase(it);
        }
    }
    emit cellsChanged();
}

void Sheet::frame(const QString& range) {
    CellRange r = parseRange(range);
    // Each edge is styled in its own call, so corner cells get two lines, and a one-row range gets
    // both top and bottom lines. Every call emits cellsChanged.
    changeStyle(CellRange{r.top, r.left, r.bottom, r.left},
                [](CellStyle& s) { s.lineLeft = true; });
    changeStyle(CellRange{r.top, r.right, r.bottom, r.right},
                [](CellStyle& s) { s.lineRight = true; });
    changeStyle(CellRange{r.top, r.left, r.top, r.right}, [](CellStyle& s) { s.lineTop = true; });
    changeStyle(CellRange{r.bottom, r.left, r.bottom, r.right},
                [](CellStyle& s) { s.lineBottom = true; });
}

void Sheet::setFontSize(const QString& range, double points) {
    CellRange r = parseRange(range);
    // Written as a negated range test so that NaN is refused as well.
    if (!(points >= 1 && points <= 409))
        throw Failure(QStringLiteral("The font size is not valid"));
    changeStyle(r, [points](CellStyle& s) { s.fontSize = points; });
}

void Sheet::setLocked(const QString& range, bool locked) {
    changeStyle(range, [locked](CellStyle& s) { s.locked = locked; });
}

void Sheet::merge(const QString& range) {
    CellRange r = parseRange(range);
    // A single cell is not merged and raises no signal.
    if (r.isSingleCell())
        return;
    // Any intersection with an existing merge is refused, including a merge that contains or
    // equals r.
    for (const CellRange& m : m_merges)
        if (m.intersects(r))
            throw Failure(QStringLiteral("The range %1 overlaps a merged range").arg(rangeName(r)));
    m_merges.append(r);
    emit layoutChanged();
}

std::optional<CellRange> Sheet::mergeAt(int row, int column) const {
    // Returns the first merge that contains the cell, scanning in insertion order.
    for (const CellRange& m : m_merges)
        if (m.contains(row, column))
            return m;
    return std::nullopt;
}

// --- geometry -------------------------------------------------------------

int Sheet::columnWidth(int column) const {
    // Columns never set explicitly follow m_defaultWidth, including later changes to it.
    return m_columnWidths.value(column, m_defaultWidth);
}

int Sheet::rowHeight(int row) const {
    return m_rowHeights.value(row, m_defaultHeight);
}

void Sheet::setColumnWidth(const QString& range, int pixels) {
    CellRange r = parseRange(range);
    // Zero is accepted. Only the columns of the range are used; its rows are ignored.
    if (pixels < 0 || pixels > 4000)
        throw Failure(QStringLiteral("The column width is not valid"));
    for (int c = r.left; c <= r.right; ++c)
        m_columnWidths[c] = pixels;
    emit layoutChanged();
}

void Sheet::setRowHeight(const QString& range, int pixels) {
    CellRange r = parseRange(range);
    if (pixels < 0 || pixels > 1000)
        throw Failure(QStringLiteral("The row height is not valid"));
    for (int row = r.top; row <= r.bottom; ++row)
        m_rowHeights[row] = pixels;
    emit layoutChanged();
}

void Sheet::setDefaultColumnWidth(int pixels) {
    m_defaultWidth = pixels;
    emit layoutChanged();
}

void Sheet::setDefaultRowHeight(int pixels) {
    m_defaultHeight = pixels;
    emit layoutChanged();
}

void Sheet::autoFitColumns(const QString& range) {
    CellRange r = parseRange(range);
    // Font metrics are only measured when a QGuiApplication exists. Otherwise the width is
    // estimated from the text length and the font size.
    const bool haveFonts = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    QMap<int, int> widths;
    for (int row = r.top; row <= r.bottom; ++row) {
        for (int column = r.left; column <= r.right; ++column) {
            if (auto m = mergeAt(row, column); m && !m->isSingleCell())
                continue; // merged cells do not size a column
            QString text = displayText(row, column);
            if (text.isEmpty())
                continue;
            CellStyle s = style(row, column);
            double width = 0;
            if (haveFonts) {
                QFont font(s.fontName);
                font.setPointSizeF(s.fontSize);
                font.setBold(s.bold);
                font.setItalic(s.italic);
                width = QFontMetricsF(font).horizontalAdvance(text);
            } else {
                // For example, "12345" at 10 points estimates 5 * 10 * 0.6 = 30, which becomes 30
                // + 6 = 36 pixels below.
                width = text.size() * s.fontSize * 0.6;
            }
            int pixels = int(std::ceil(width)) + 6;
            // Each column gets the widest of its cells. Columns whose cells are all empty or
            // merged keep their width.
            widths[column] = std::max(widths.value(column, 0), pixels);
        }
    }
    for (auto it = widths.constBegin(); it != widths.constEnd(); ++it)
        m_columnWidths[it.key()] = std::min(it.value(), 4000);
    emit layoutChanged();
}

void Sheet::setDisplay(const SheetDisplay& display) {
    // Only the viewable corners and the sign of the frozen counts are checked.
    checkCell(display.viewable.top, display.viewable.left);
    checkCell(display.viewable.bottom, display.viewable.right);
    if (display.frozenRows < 0 || display.frozenColumns < 0)
        throw Failure(QStringLiteral("The frozen panes are not valid"));
    m_display = display;
    emit layoutChanged();
}

// --- protection -----------------------------------------------------------

void Sheet::setProtected(bool on) {
    m_protected = on;
    emit protectionChanged(on);
}

bool Sheet::isEditable(int row, int column) const {
    // An unprotected sheet allows edits everywhere; a protected one allows edits only in cells
    // whose style is unlocked.
    return !m_protected || !style(row, column).locked;
}

// --- the control ----------------------------------------------------------

void Sheet::setVisible(bool visible) {
    // The signal fires only on a real change, unlike setProtected, which emits every time.
    if (m_visible == visible)
        return;
    m_visible = visible;
    emit visibilityChanged(visible);
}

// --- links ----------------------------------------------------------------

void Sheet::setHyperlink(const QString& cell, const QString& address) {
    CellRef r = parseCell(cell);
    // An empty address removes the link.
    if (address.isEmpty())
        m_links.remove(key(r.row, r.column));
    else
        m_links.insert(key(r.row, r.column), address);
    emit cellsChanged();
}

QString Sheet::hyperlink(int row, int column) const {
    checkCell(row, column);
    return m_links.value(key(row, column));
}

void Sheet::followHyperlink(const QString& cell) const {
    CellRef r = parseCell(cell);
    QString address = m_links.value(key(r.row, r.column));
    if (address.isEmpty())
        throw Failure(QStringLiteral("The cell %1 holds no link").arg(cellName(r.row, r.column)));
    // fromUserInput accepts loose input, such as a host name without a scheme, and guesses a full
    // URL.
    QUrl url = QUrl::fromUserInput(address);
    if (!url.isValid())
        throw Failure(QStringLiteral("The link \"%1\" cannot be opened").arg(address));
    // Goes through the shared opener, so a test can catch the URL instead of the desktop opening
    // it.
    linkOpener()(url);
}

void Sheet::setLinkOpener(std::function<void(const QUrl&)> opener) {
    // Passing an empty function restores the desktop opener.
    linkOpener() =
        opener ? std::move(opener) : [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

// --- copying --------------------------------------------------------------

void Sheet::copyRange(const QString& range, Sheet& target, const QString& topLeft) const {
    CellRange from = parseRange(range);
    CellRef to = parseCell(topLeft);
    // For example, copying "b2:c3" to "e5" gives dr = 3 and dc = 3, so the destination is E5:F6.
    // The bottom-right check then refuses a destination that would run off the sheet.
    const int dr = to.row - from.top, dc = to.column - from.left;
    checkCell(from.bottom + dr, from.right + dc);
    CellRange dest{from.top + dr, from.left + dc, from.bottom + dr, from.right + dc};
    // Copying a range onto itself with no offset is allowed. All checks come before the first
    // write, so a refused copy leaves the target as it was.
    if (&target == this && dest.intersects(from) && !(dr == 0 && dc == 0))
        throw Failure(QStringLiteral("A range cannot be copied over itself"));
    for (const CellRange& m : target.m_merges)
        if (m.intersects(dest) && !dest.contains(m))
            throw Failure(QStringLiteral("The copy would split a merged range"));

    // Read everything first, so a copy within one sheet reads the old cells.
    struct Copied {
        CellValue value;
        CellStyle style;
        QString link;
    };
    QList<Copied> cells;
    for (int row = from.top; row <= from.bottom; ++row)
        for (int column = from.left; column <= from.right; ++column)
            cells.append({cellValue(row, column), style(row, column), hyperlink(row, column)});

    QList<quint32> changed;
    int i = 0;
    for (int row = dest.top; row <= dest.bottom; ++row) {
        // i walks the copies in the same row-major order they were read.
        for (int column = dest.left; column <= dest.right; ++column, ++i) {
            const quint32 k = key(row, column);
            // Unlinking first keeps the target's reader map consistent before the cell is
            // overwritten.
            target.unlinkFormula(k);
            if (cells[i].value.isEmpty())
                target.m_cells.remove(k);
            else
                target.m_cells[k] = Cell{cells[i].value, nullptr};
            if (cells[i].style == target.m_defaultStyle)
                target.m_styles.remove(k);
            else
                target.m_styles[k] = cells[i].style;
            if (cells[i].link.isEmpty())
                target.m_links.remove(k);
            else
                target.m_links[k] = cells[i].link;
            changed.append(k);
        }
    }
    // Merges lying wholly inside the destination are dropped. Partial overlaps were already
    // refused, so only the copied merges remain there.
    target.m_merges.erase(std::remove_if(target.m_merges.begin(), target.m_merges.end(),
                                         [&](const CellRange& m) { return dest.contains(m); }),
                          target.m_merges.end());
    for (const CellRange& m : m_merges)
        if (from.contains(m))
            target.m_merges.append({m.top + dr, m.left + dc, m.bottom + dr, m.right + dc});
    // columnWidth returns the default for unset columns, so the target gets an explicit width for
    // every copied column.
    for (int column = from.left; column <= from.right; ++column)
        target.m_columnWidths[column + dc] = columnWidth(column);
    for (int row = from.top; row <= from.bottom; ++row)
        target.m_rowHeights[row + dr] = rowHeight(row);
    // Only formulas in the target that read the overwritten cells are recomputed.
    if (target.m_automatic)
        target.recalculateFrom(changed);
    emit target.cellsChanged();
    emit target.layoutChanged();
}

CellRange Sheet::usedRange() const {
    bool any = false;
    // An empty sheet reports A1:A1. Links, merges and geometry do not widen the range.
    CellRange r{1, 1, 1, 1};
    auto include = [&](quint32 k) {
        CellRef c = refOf(k);
        if (!any) {
            // The first key seeds the range, so the A1 starting value never widens it. For
            // example, entries at B3 and D2 give B2:D3.
            r = {c.row, c.column, c.row, c.column};
            any = true;
            return;
        }
        r.top = std::min(r.top, c.row);
        r.left = std::min(r.left, c.column);
        r.bottom = std::max(r.bottom, c.row);
        r.right = std::max(r.right, c.column);
    };
    for (auto it = m_cells.constBegin(); it != m_cells.constEnd(); ++it)
        include(it.key());
    for (auto it = m_styles.constBegin(); it != m_styles.constEnd(); ++it)
        include(it.key());
    return r;
}

} // namespace platform
