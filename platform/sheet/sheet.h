#pragma once

#include "platform/sheet/address.h"
#include "platform/sheet/cellstyle.h"
#include "platform/sheet/cellvalue.h"
#include "platform/sheet/formula.h"
#include "platform/value/value.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// How the sheet's control presents it: which part can be seen, which bars and
// headings show, and which rows and columns stay in view while it scrolls.
struct SheetDisplay {
    CellRange viewable{1, 1, 100, 26};
    bool columnHeadings = true;
    bool rowHeadings = true;
    bool horizontalScrollBar = true;
    bool verticalScrollBar = true;
    bool gridlines = true;
    int frozenRows = 0;
    int frozenColumns = 0;
    friend bool operator==(const SheetDisplay&, const SheetDisplay&) = default;
};

// One spreadsheet: the table behind each grid of the analysis and report
// windows. Cells hold nothing, a number, a text or an error value, or a formula
// whose result is kept current (before a write returns, under automatic
// calculation). Every operation that fails throws Failure and changes nothing.
// Addresses are A1 texts in either case ("b3:i13", "B2").
class Sheet : public QObject {
    Q_OBJECT
public:
    explicit Sheet(QObject* parent = nullptr);
    ~Sheet() override;

    // --- contents --------------------------------------------------------
    // Writes like typed input: a number stays that number; a text that reads as
    // a number in the stored number form becomes that number, any other text
    // stays text (never a formula); empty or "" leaves the cell empty.
    void setValue(int row, int column, const Value& value);
    void setValue(const QString& cell, const Value& value);
    // The cell's value: a number, a text, empty; an error value reads as its
    // text ("#DIV/0!"). A formula cell gives its current result.
    Value value(int row, int column) const;
    Value value(const QString& cell) const;
    // What the cell holds or computes, errors as errors.
    CellValue cellValue(int row, int column) const;

    // A text kept as text even when it reads as a number (template labels).
    void setText(const QString& cell, const QString& text);
    // A formula such as "=ABS(D5-D3)". Only templates and code set formulas.
    void setFormula(const QString& cell, const QString& formula);
    void setFormula(int row, int column, const QString& formula);
    // The formula text, or "" when the cell holds none.
    QString formula(int row, int column) const;
    QString formula(const QString& cell) const;

    // Removes the values, texts and formulas of a range; its look stays.
    void clear(const QString& range);

    // A user's edit through the view: refused (Failure) on a locked cell of a
    // protected sheet, otherwise taken like setValue.
    void edit(int row, int column, const QString& typed);

    // --- display text ----------------------------------------------------
    // The text the cell shows: the number in its number format, the text, or
    // the error value; and the colour it is drawn in.
    QString displayText(int row, int column) const;
    QColor displayColor(int row, int column) const;
    // The locale numbers are shown in; the default locale at the sheet's
    // making (the user's own, unless a test set another) unless set.
    void setLocale(const QLocale& locale);
    QLocale locale() const { return m_locale; }

    // --- selection -------------------------------------------------------
    // Selects a range; the cursor goes to its top-left cell.
    void select(const QString& range);
    void select(const CellRange& range);
    CellRange selection() const { return m_selection; }
    CellRef activeCell() const { return m_selection.topLeft(); }
    // Sets the number format of the current selection.
    void setNumberFormat(const QString& format);
    void setNumberFormat(const QString& range, const QString& format);
    QString numberFormat(int row, int column) const;

    // --- look ------------------------------------------------------------
    CellStyle style(int row, int column) const;
    CellStyle defaultStyle() const { return m_defaultStyle; }
    void setDefaultStyle(const CellStyle& style);
    // Changes the look of every cell of a range.
    void changeStyle(const QString& range, const std::function<void(CellStyle&)>& change);
    void changeStyle(const CellRange& range, const std::function<void(CellStyle&)>& change);
    // A thin line around the outside of a range.
    void frame(const QString& range);
    void setFontSize(const QString& range, double points);
    void setLocked(const QString& range, bool locked);

    void merge(const QString& range);
    QList<CellRange> merges() const { return m_merges; }
    // The merged block that holds a cell, if any.
    std::optional<CellRange> mergeAt(int row, int column) const;

    // --- geometry (pixels) -----------------------------------------------
    int columnWidth(int column) const;
    int rowHeight(int row) const;
    // Widths apply to whole columns, heights to whole rows, of the range.
    void setColumnWidth(const QString& range, int pixels);
    void setRowHeight(const QString& range, int pixels);
    void setDefaultColumnWidth(int pixels);
    void setDefaultRowHeight(int pixels);
    int defaultColumnWidth() const { return m_defaultWidth; }
    int defaultRowHeight() const { return m_defaultHeight; }
    // Fits the width of the range's columns to the texts of its cells.
    void autoFitColumns(const QString& range);

    SheetDisplay display() const { return m_display; }
    void setDisplay(const SheetDisplay& display);

    // --- protection ------------------------------------------------------
    void protect() { setProtected(true); }
    void setProtected(bool on);
    bool isProtected() const { return m_protected; }
    // Whether a user may change the cell.
    bool isEditable(int row, int column) const;

    // --- calculation -----------------------------------------------------
    void setAutomaticCalculation(bool on);
    bool automaticCalculation() const { return m_automatic; }
    // Recomputes every formula.
    void calculate();

    // --- the control -----------------------------------------------------
    void setVisible(bool visible);
    bool isVisible() const { return m_visible; }

    // --- links -----------------------------------------------------------
    void setHyperlink(const QString& cell, const QString& address);
    QString hyperlink(int row, int column) const;
    // Opens the cell's link (web page, mail) with the desktop's program.
    void followHyperlink(const QString& cell) const;
    // Replaces the desktop opener (tests).
    static void setLinkOpener(std::function<void(const QUrl&)> opener);

    // --- copying ---------------------------------------------------------
    // Copies a range with what its cells show (formula results as values),
    // their look, the merges inside it, and the widths and heights of its
    // columns and rows, into another sheet at the given top-left cell.
    void copyRange(const QString& range, Sheet& target,
                   const QString& topLeft = QStringLiteral("a1")) const;

    // The smallest range holding every cell with contents or a look of its own.
    CellRange usedRange() const;

signals:
    // Contents or look of cells changed.
    void cellsChanged();
    // Widths, heights, merges or display settings changed.
    void layoutChanged();
    void selectionChanged();
    void protectionChanged(bool on);
    void visibilityChanged(bool visible);

private:
    struct Cell {
        CellValue value;
        std::shared_ptr<const Formula> formula;
    };
    static quint32 key(int row, int column) { return (quint32(row) << 9) | quint32(column); }
    static CellRef refOf(quint32 k) { return {int(k >> 9), int(k & 0x1FF)}; }
    static void checkCell(int row, int column);

    void storeValue(int row, int column, const CellValue& value);
    void storeFormula(int row, int column, std::shared_ptr<const Formula> formula);
    void unlinkFormula(quint32 k);
    void recalculateFrom(const QList<quint32>& changed);
    void evaluate(quint32 k, QHash<quint32, int>& state);

    QHash<quint32, Cell> m_cells;
    QHash<quint32, CellStyle> m_styles;
    QHash<quint32, QSet<quint32>> m_dependents;
    QHash<quint32, QString> m_links;
    CellStyle m_defaultStyle;
    QMap<int, int> m_columnWidths;
    QMap<int, int> m_rowHeights;
    int m_defaultWidth = 64;
    int m_defaultHeight = 17;
    QList<CellRange> m_merges;
    CellRange m_selection{1, 1, 1, 1};
    SheetDisplay m_display;
    QLocale m_locale;
    bool m_protected = false;
    bool m_automatic = true;
    bool m_visible = true;
};

} // namespace platform
