#pragma once

#include <QStyledItemDelegate>

namespace platform {

// Paints a sheet cell (fill, text, the cell's thin lines) and edits it in a
// line edit. A number wider than its cell is never drawn cut, which would
// leave its last digits to read as a smaller number: the cell is filled
// with "#" marks instead, as spreadsheets show it, and its tooltip gives
// the number.
class SheetDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // While a widget is printed the cells of every view inside it show no
    // selection: paper holds the table, not where the user was.
    static void setPrinting(QWidget* widget, bool printing);
};

} // namespace platform
