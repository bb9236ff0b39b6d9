/*
 * Shows a Sheet as a table widget, with frozen rows and columns drawn by three overlay table
 * views, left, top and corner, that share the main view's model and selection model. setSheet
 * builds a new SheetItemModel, connects the sheet's layout, selection and visibility signals, then
 * applies layout and selection. applyLayout copies sizes, spans and display flags to all four
 * views and ends in placePanes, which lays the overlays over the viewport and hides the rows and
 * columns they must not show. Scrolling keeps the overlays in step, and selection is mirrored both
 * ways, with m_syncing stopping each direction from echoing the other.
 */
#include "platform/sheet/sheetview.h"
#include "platform/sheet/sheetdelegate.h"
#include "platform/sheet/sheetitemmodel.h"
#include "platform/value/failure.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QShowEvent>

namespace platform {

namespace {

// Sections are fixed, with a minimum size of 0, so the sheet's pixel sizes apply exactly, zero
// included; per-pixel scrolling lets the overlays follow the main view's scroll offsets.
void configure(QTableView* view) {
    view->setItemDelegate(new SheetDelegate(view));
    view->setTextElideMode(Qt::ElideNone);
    view->setWordWrap(false);
    view->setSelectionMode(QAbstractItemView::ContiguousSelection);
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->horizontalHeader()->setMinimumSectionSize(0);
    view->verticalHeader()->setMinimumSectionSize(0);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->setGridStyle(Qt::SolidLine);
    QPalette p = view->palette();
    p.setColor(QPalette::Base, Qt::white);
    // The delegate marks the selection itself, over the cell's own fill.
    p.setColor(QPalette::Highlight, QColor(0, 0, 0, 0));
    p.setColor(QPalette::HighlightedText, Qt::black);
    view->setPalette(p);
}

} // namespace

SheetView::SheetView(QWidget* parent) : QTableView(parent) {
    configure(this);
    m_left = makePane();
    m_top = makePane();
    m_corner = makePane();
    connect(this, &QAbstractItemView::clicked, this, &SheetView::cellClicked);
}

SheetView::~SheetView() = default;

// Overlays take no focus and have no scroll bars, so keys and scrolling go to the main view; their
// clicks are routed to the same handler.
QTableView* SheetView::makePane() {
    auto* pane = new QTableView(this);
    configure(pane);
    pane->setFocusPolicy(Qt::NoFocus);
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pane->setFrameShape(QFrame::NoFrame);
    pane->hide();
    connect(pane, &QAbstractItemView::clicked, this, &SheetView::cellClicked);
    return pane;
}

// The old model is deleted only after every view has moved to the new one. The panes take
// selectionModel() after setModel, because setModel gives the main view a fresh selection model.
void SheetView::setSheet(Sheet* sheet) {
    if (m_sheet)
        disconnect(m_sheet, nullptr, this, nullptr);
    SheetItemModel* old = m_model;
    m_sheet = sheet;
    m_model = sheet ? new SheetItemModel(sheet, this) : nullptr;
    setModel(m_model);
    for (QTableView* pane : {m_left, m_top, m_corner}) {
        pane->setModel(m_model);
        pane->setSelectionModel(selectionModel());
    }
    delete old;
    if (!sheet)
        return;
    connect(sheet, &Sheet::layoutChanged, this, &SheetView::applyLayout);
    connect(sheet, &Sheet::selectionChanged, this, &SheetView::syncFromSheetSelection);
    connect(sheet, &Sheet::visibilityChanged, this, &QWidget::setVisible);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SheetView::syncToSheetSelection);
    // A reset changes the row and column counts, so sizes and spans must be set again for the new
    // extent.
    connect(m_model, &QAbstractItemModel::modelReset, this, &SheetView::applyLayout);
    applyLayout();
    syncFromSheetSelection();
    setVisible(sheet->isVisible());
}

void SheetView::applyLayout() {
    if (!m_sheet || !m_model)
        return;
    const SheetDisplay d = m_sheet->display();
    const int rows = m_model->rowCount(), columns = m_model->columnCount();
    // All four views get the same sizes, spans and grid, but headers show only on the main view.
    for (QTableView* view : {static_cast<QTableView*>(this), m_left, m_top, m_corner}) {
        view->horizontalHeader()->setVisible(d.columnHeadings && view == this);
        view->verticalHeader()->setVisible(d.rowHeadings && view == this);
        view->setShowGrid(d.gridlines);
        view->clearSpans();
        for (int c = 0; c < columns; ++c)
            view->setColumnWidth(c, m_sheet->columnWidth(c + 1));
        for (int r = 0; r < rows; ++r)
            view->setRowHeight(r, m_sheet->rowHeight(r + 1));
        // Merges are clipped to the model's extent and are skipped if they start past it: with 10
        // rows, a merge C9:E12 becomes a span from row 8 covering min(12, 10) - 9 + 1 = 2 rows.
        for (const CellRange& m : m_sheet->merges())
            if (m.top <= rows && m.left <= columns)
                view->setSpan(m.top - 1, m.left - 1, std::min(m.bottom, rows) - m.top + 1,
                              std::min(m.right, columns) - m.left + 1);
    }
    setHorizontalScrollBarPolicy(d.horizontalScrollBar ? Qt::ScrollBarAlwaysOn
                                                       : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(d.verticalScrollBar ? Qt::ScrollBarAlwaysOn
                                                   : Qt::ScrollBarAlwaysOff);
    placePanes();
}

void SheetView::placePanes() {
    if (!m_sheet || !m_model)
        return;
    const SheetDisplay d = m_sheet->display();
    // The frozen counts are clipped to the model, and the pane sizes add up the main view's own
    // sections: frozen columns of 64 and 80 pixels give a left pane 144 wide.
    const int frozenColumns = std::min(d.frozenColumns, m_model->columnCount());
    const int frozenRows = std::min(d.frozenRows, m_model->rowCount());
    int width = 0, height = 0;
    for (int c = 0; c < frozenColumns; ++c)
        width += columnWidth(c);
    for (int r = 0; r < frozenRows; ++r)
        height += rowHeight(r);
    // The viewport's geometry excludes the headers, so the panes cover cells only.
    const QRect area = viewport()->geometry();

    m_left->setVisible(frozenColumns > 0);
    m_top->setVisible(frozenRows > 0);
    m_corner->setVisible(frozenColumns > 0 && frozenRows > 0);
    m_left->setGeometry(area.x(), area.y(), width, area.height());
    m_top->setGeometry(area.x(), area.y(), area.width(), height);
    m_corner->setGeometry(area.x(), area.y(), width, height);
    // The left pane keeps only the frozen columns, the top pane only the frozen rows, and the
    // corner only where both meet.
    for (int c = 0; c < m_model->columnCount(); ++c) {
        m_left->setColumnHidden(c, c >= frozenColumns);
        m_corner->setColumnHidden(c, c >= frozenColumns);
    }
    for (int r = 0; r < m_model->rowCount(); ++r) {
        m_top->setRowHidden(r, r >= frozenRows);
        m_corner->setRowHidden(r, r >= frozenRows);
    }
    // The left pane follows vertical scrolling and the top pane horizontal scrolling, so frozen
    // cells stay in line with the moving ones.
    m_left->verticalScrollBar()->setValue(verticalScrollBar()->value());
    m_top->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
    m_top->raise();
    m_left->raise();
    // The corner is raised last so it stays above the other two panes where they overlap.
    m_corner->raise();
}

// Scrolls so a zero-based cell is neither hidden under the frozen panes nor past the viewport's
// end; frozen cells are never scrolled to. With frozenWidth 100, a cell at x = 300 and a scroll of
// 250, 300 - 250 = 50 is below 100, so the scroll becomes 200. A cell overflowing on the right is
// brought to the viewport's edge, but never past the point where its left edge sits just after the
// frozen columns.
void SheetView::reveal(int row, int column) {
    if (!m_sheet || !m_model)
        return;
    const SheetDisplay d = m_sheet->display();
    int frozenWidth = 0, frozenHeight = 0, x = 0, y = 0;
    for (int c = 0; c < d.frozenColumns && c < m_model->columnCount(); ++c)
        frozenWidth += columnWidth(c);
    for (int r = 0; r < d.frozenRows && r < m_model->rowCount(); ++r)
        frozenHeight += rowHeight(r);
    for (int c = 0; c < column; ++c)
        x += columnWidth(c);
    for (int r = 0; r < row; ++r)
        y += rowHeight(r);
    const int w = columnWidth(column), h = rowHeight(row);
    QScrollBar* hs = horizontalScrollBar();
    QScrollBar* vs = verticalScrollBar();
    if (column >= d.frozenColumns) {
        if (x - hs->value() < frozenWidth)
            hs->setValue(x - frozenWidth);
        else if (x + w - hs->value() > viewport()->width())
            hs->setValue(std::min(x - frozenWidth, x + w - viewport()->width()));
    }
    if (row >= d.frozenRows) {
        if (y - vs->value() < frozenHeight)
            vs->setValue(y - frozenHeight);
        else if (y + h - vs->value() > viewport()->height())
            vs->setValue(std::min(y - frozenHeight, y + h - viewport()->height()));
    }
}

void SheetView::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    if (m_sheet) {
        // Each show starts from the top-left, then brings the sheet's one-based active cell into
        // view.
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
        reveal(m_sheet->activeCell().row - 1, m_sheet->activeCell().column - 1);
    }
}

void SheetView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // A resize changes the viewport's geometry, which the panes are laid over.
    placePanes();
}

void SheetView::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    // Also runs for programmatic scrolling, such as reveal, so the panes never lag the main view.
    m_left->verticalScrollBar()->setValue(verticalScrollBar()->value());
    m_top->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
}

void SheetView::syncFromSheetSelection() {
    if (!m_sheet || !m_model || m_syncing)
        return;
    m_syncing = true;
    const CellRange s = m_sheet->selection();
    const int rows = m_model->rowCount(), columns = m_model->columnCount();
    // A selection that starts past the extent is cleared; one that only overhangs it is clipped.
    if (s.top <= rows && s.left <= columns) {
        QModelIndex first = m_model->index(s.top - 1, s.left - 1);
        QModelIndex last =
            m_model->index(std::min(s.bottom, rows) - 1, std::min(s.right, columns) - 1);
        // NoUpdate moves the current index without touching the selection, which ClearAndSelect
        // then replaces whole.
        selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        selectionModel()->select(QItemSelection(first, last), QItemSelectionModel::ClearAndSelect);
        reveal(s.top - 1, s.left - 1);
    } else {
        selectionModel()->clearSelection();
    }
    m_syncing = false;
}

void SheetView::syncToSheetSelection() {
    if (!m_sheet || m_syncing)
        return;
    const QModelIndexList indexes = selectionModel()->selectedIndexes();
    if (indexes.isEmpty())
        return;
    // The range starts inverted at the largest bounds and shrinks to the bounding box of every
    // selected index.
    CellRange r{kMaxRows, kMaxColumns, 1, 1};
    for (const QModelIndex& i : indexes) {
        r.top = std::min(r.top, i.row() + 1);
        r.left = std::min(r.left, i.column() + 1);
        r.bottom = std::max(r.bottom, i.row() + 1);
        r.right = std::max(r.right, i.column() + 1);
    }
    // m_syncing stays set while the sheet selects, so the sheet's selectionChanged does not come
    // back through syncFromSheetSelection.
    m_syncing = true;
    skip([&] { m_sheet->select(r); });
    m_syncing = false;
}

void SheetView::cellClicked(const QModelIndex& index) {
    if (!m_sheet || !index.isValid())
        return;
    if (index.data(SheetItemModel::HyperlinkRole).isValid())
        skip([&] { m_sheet->followHyperlink(cellName(index.row() + 1, index.column() + 1)); });
}

} // namespace platform
