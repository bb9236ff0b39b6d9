#include "platform/sheet/sheetdelegate.h"
#include "platform/sheet/sheetitemmodel.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

namespace platform {

namespace {

const char* const kPrinting = "vdxPrinting";

bool printing(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget())
        if (widget->property(kPrinting).toBool())
            return true;
    return false;
}

// The text's room in a cell: one pixel kept clear on either side.
QRect textRect(const QRect& cell) {
    return cell.adjusted(1, 0, -1, -1);
}

// What a cell shows of its text in that room: a number that does not fit
// as a row of "#", as many as fit (none in a cell too narrow for one);
// anything else as it is.
QString fitted(const QString& text, const QModelIndex& index, const QFontMetrics& metrics,
               int room) {
    if (!index.data(SheetItemModel::NumberRole).toBool() || metrics.horizontalAdvance(text) <= room)
        return text;
    const int mark = std::max(1, metrics.horizontalAdvance(QLatin1Char('#')));
    return QString(std::max(0, room / mark), QLatin1Char('#'));
}

} // namespace

void SheetDelegate::setPrinting(QWidget* widget, bool on) {
    widget->setProperty(kPrinting, on);
    widget->update();
}

void SheetDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.textElideMode = Qt::ElideNone;
    opt.state &= ~QStyle::State_HasFocus;
    QVariant background = index.data(Qt::BackgroundRole);
    if (background.isValid())
        painter->fillRect(opt.rect, background.value<QColor>());
    if ((opt.state & QStyle::State_Selected) && !printing(opt.widget)) {
        // A light wash keeps the cell's own colours readable.
        painter->fillRect(opt.rect, QColor(0, 0, 128, 40));
    }
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
    const QRect text = textRect(opt.rect);
    painter->setClipRect(opt.rect);
    painter->drawText(text, int(opt.displayAlignment) | Qt::TextSingleLine,
                      fitted(opt.text, index, painter->fontMetrics(), text.width()));
    painter->restore();

    const int edges = index.data(SheetItemModel::LinesRole).toInt();
    if (edges) {
        painter->save();
        painter->setPen(QPen(Qt::black, 1));
        // A line between two cells is one line: the right and bottom lines fall
        // on the next cell's first pixel, where its left and top lines go.
        const QRect r = opt.rect;
        const int right = r.right() + 1, bottom = r.bottom() + 1;
        if (edges & Qt::LeftEdge)
            painter->drawLine(r.left(), r.top(), r.left(), bottom);
        if (edges & Qt::TopEdge)
            painter->drawLine(r.left(), r.top(), right, r.top());
        if (edges & Qt::RightEdge)
            painter->drawLine(right, r.top(), right, bottom);
        if (edges & Qt::BottomEdge)
            painter->drawLine(r.left(), bottom, right, bottom);
        painter->restore();
    }
}

bool SheetDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                              const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event && event->type() == QEvent::ToolTip && index.isValid()) {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QRect room = textRect(opt.rect);
        if (fitted(opt.text, index, QFontMetrics(opt.font), room.width()) != opt.text) {
            QToolTip::showText(event->globalPos(), opt.text, view, opt.rect);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace platform
