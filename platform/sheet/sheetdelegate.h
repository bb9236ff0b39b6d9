#pragma once

#include <QStyledItemDelegate>

namespace platform {

// Paints a sheet cell (fill, text, the cell's thin lines) and edits it in a
// line edit.
class SheetDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // While a widget is printed the cells of every view inside it show no
    // selection: paper holds the table, not where the user was.
    static void setPrinting(QWidget* widget, bool printing);
};

} // namespace platform
