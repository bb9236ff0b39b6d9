/*
 * Presents a Sheet to Qt views as a flat table whose size is the sheet's viewable range, counted
 * from A1. Every accessor turns zero-based model indexes into one-based sheet rows and columns.
 * Sheet signals drive refreshes: cell and protection changes repaint every cell through
 * dataChanged, and a layout change resets the model only when the viewable extent really differs.
 * The sheet is held through a QPointer, so once it is gone the counts, data and flags return
 * nothing, and the extent is emptied inside a reset.
 */
#include "platform/sheet/sheetitemmodel.h"
#include "platform/value/failure.h"

#include <QColor>
#include <QFont>

namespace platform {

// m_extent is a copy taken here; layoutChanged compares the sheet's later viewable range against
// it to decide whether a reset is needed.
SheetItemModel::SheetItemModel(Sheet* sheet, QObject* parent)
    : QAbstractTableModel(parent), m_sheet(sheet), m_extent(sheet->display().viewable) {
    connect(sheet, &Sheet::cellsChanged, this, &SheetItemModel::cellsChanged);
    connect(sheet, &Sheet::protectionChanged, this, &SheetItemModel::cellsChanged);
    connect(sheet, &Sheet::layoutChanged, this, &SheetItemModel::layoutChanged);
    // The QPointer already reads null by now, but views still need a reset signal to drop their
    // rows; {1, 1, 0, 0} has bottom and right 0, so both counts become 0.
    connect(sheet, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_extent = {1, 1, 0, 0};
        endResetModel();
    });
}

// Only the extent's bottom row counts, not its top, because the table always starts at row 1: a
// viewable range B3:D10 gives 10 rows and 4 columns.
int SheetItemModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_sheet ? 0 : m_extent.bottom;
}

int SheetItemModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_sheet ? 0 : m_extent.right;
}

QVariant SheetItemModel::data(const QModelIndex& index, int role) const {
    if (!m_sheet || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    // Model cell (0, 0) is sheet cell A1.
    const int row = index.row() + 1, column = index.column() + 1;
    switch (role) {
    case Qt::DisplayRole:
        return m_sheet->displayText(row, column);
    case Qt::EditRole: {
        CellValue v = m_sheet->cellValue(row, column);
        // A number is edited from its plain value text rather than from the text it displays; any
        // other cell starts from what it shows.
        return v.isNumber() ? m_sheet->value(row, column).toText()
                            : m_sheet->displayText(row, column);
    }
    case Qt::FontRole: {
        CellStyle s = m_sheet->style(row, column);
        QFont font(s.fontName);
        font.setPointSizeF(s.fontSize);
        font.setBold(s.bold);
        font.setItalic(s.italic);
        // A cell with a hyperlink is underlined even when its style has no underline.
        font.setUnderline(s.underline || !m_sheet->hyperlink(row, column).isEmpty());
        return font;
    }
    case Qt::ForegroundRole:
        return m_sheet->displayColor(row, column);
    case Qt::BackgroundRole: {
        QColor c = m_sheet->style(row, column).background;
        // An invalid QVariant here makes the delegate skip the background fill, leaving the view's
        // base colour.
        return c.isValid() ? QVariant(c) : QVariant();
    }
    case Qt::TextAlignmentRole: {
        CellStyle s = m_sheet->style(row, column);
        int h = Qt::AlignLeft;
        switch (s.hAlign) {
        // General alignment follows the content: numbers go right, errors to the centre,
        // everything else left.
        case CellStyle::HAlign::General: {
            CellValue v = m_sheet->cellValue(row, column);
            h = v.isNumber() ? Qt::AlignRight : v.isError() ? Qt::AlignHCenter : Qt::AlignLeft;
            break;
        }
        case CellStyle::HAlign::Left:
            h = Qt::AlignLeft;
            break;
        case CellStyle::HAlign::Center:
            h = Qt::AlignHCenter;
            break;
        case CellStyle::HAlign::Right:
            h = Qt::AlignRight;
            break;
        }
        // Any vertical alignment other than Top or Center is drawn at the bottom.
        int v = s.vAlign == CellStyle::VAlign::Top      ? Qt::AlignTop
                : s.vAlign == CellStyle::VAlign::Center ? Qt::AlignVCenter
                                                        : Qt::AlignBottom;
        return QVariant::fromValue(Qt::Alignment(h | v));
    }
    case LinesRole: {
        // A merged block is drawn as one cell: its lines are those of its edges.
        CellRange block{row, column, row, column};
        if (auto m = m_sheet->mergeAt(row, column))
            block = *m;
        // Each edge is read from the block cell that owns it: for a merge B2:D4, left and top come
        // from B2, right from D2 and bottom from B4. Every cell inside the block gets the same
        // mask.
        int edges = (m_sheet->style(block.top, block.left).lineLeft ? Qt::LeftEdge : 0) |
                    (m_sheet->style(block.top, block.left).lineTop ? Qt::TopEdge : 0) |
                    (m_sheet->style(block.top, block.right).lineRight ? Qt::RightEdge : 0) |
                    (m_sheet->style(block.bottom, block.left).lineBottom ? Qt::BottomEdge : 0);
        return edges;
    }
    case NumberRole:
        return m_sheet->cellValue(row, column).isNumber();
    case HyperlinkRole: {
        QString link = m_sheet->hyperlink(row, column);
        return link.isEmpty() ? QVariant() : QVariant(link);
    }
    default:
        return {};
    }
}

bool SheetItemModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!m_sheet || role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    // The view's zero-based index becomes the sheet's one-based cell, and the text goes to the
    // sheet's edit call; whatever skip returns is what the view receives.
    return skip([&] { m_sheet->edit(index.row() + 1, index.column() + 1, value.toString()); });
}

Qt::ItemFlags SheetItemModel::flags(const QModelIndex& index) const {
    if (!m_sheet || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    // Every valid cell is enabled and selectable; only the sheet's own isEditable answer adds
    // editing.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_sheet->isEditable(index.row() + 1, index.column() + 1))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant SheetItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Headers do not depend on the sheet: column section 0 is named by columnName(1), and row
    // section 0 is shown as "1".
    if (role != Qt::DisplayRole || section < 0)
        return {};
    return orientation == Qt::Horizontal ? columnName(section + 1) : QString::number(section + 1);
}

void SheetItemModel::cellsChanged() {
    // One dataChanged covers the whole table, since the sheet's signal names no cells; an empty
    // model emits nothing.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void SheetItemModel::layoutChanged() {
    if (!m_sheet)
        return;
    CellRange extent = m_sheet->display().viewable;
    // Layout changes that keep the same viewable range, such as a new column width, cause no
    // reset; SheetView applies sizes itself on the same sheet signal.
    if (extent == m_extent)
        return;
    beginResetModel();
    m_extent = extent;
    endResetModel();
}

} // namespace platform
