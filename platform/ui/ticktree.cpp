#include "platform/ui/ticktree.h"

#include <QMouseEvent>

namespace platform::ui {

namespace {
// The tick as we know it, kept apart from Qt's check state so that it
// survives switching the boxes off and a check-state change can be told
// from any other change of the item.
constexpr int kTickRole = Qt::UserRole + 0x7101;

class Quiet {
public:
    explicit Quiet(int& depth) : m_depth(depth) { ++m_depth; }
    ~Quiet() { --m_depth; }

private:
    int& m_depth;
};
} // namespace

TickTree::TickTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    connect(this, &QTreeWidget::itemChanged, this, &TickTree::onItemChanged);
    connect(this, &QTreeWidget::itemClicked, this, &TickTree::onItemClicked);
    connect(model(), &QAbstractItemModel::rowsInserted, this, &TickTree::onRowsInserted);
}

void TickTree::setCheckboxes(bool on) {
    m_checkboxes = on;
    for (QTreeWidgetItem* node : nodes())
        applyBox(node);
}

bool TickTree::ticked(const QTreeWidgetItem* node) const {
    return node && node->data(0, kTickRole).toBool();
}

void TickTree::setTicked(QTreeWidgetItem* node, bool ticked) {
    if (!node)
        return;
    Quiet quiet(m_quiet);
    node->setData(0, kTickRole, ticked);
    applyBox(node);
}

QList<QTreeWidgetItem*> TickTree::nodes() const {
    QList<QTreeWidgetItem*> out;
    QList<QTreeWidgetItem*> stack;
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        stack.append(topLevelItem(i));
    while (!stack.isEmpty()) {
        QTreeWidgetItem* node = stack.takeLast();
        out.append(node);
        for (int i = node->childCount() - 1; i >= 0; --i)
            stack.append(node->child(i));
    }
    return out;
}

void TickTree::applyBox(QTreeWidgetItem* node) {
    Quiet quiet(m_quiet);
    if (m_checkboxes) {
        node->setFlags((node->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
        node->setCheckState(0, ticked(node) ? Qt::Checked : Qt::Unchecked);
    } else {
        node->setFlags(node->flags() & ~Qt::ItemIsUserCheckable);
        node->setData(0, Qt::CheckStateRole, QVariant());
    }
}

void TickTree::onRowsInserted(const QModelIndex& parent, int first, int last) {
    QTreeWidgetItem* parentNode = itemFromIndex(parent);
    for (int row = first; row <= last; ++row) {
        QTreeWidgetItem* node = parentNode ? parentNode->child(row) : topLevelItem(row);
        if (!node)
            continue;
        QList<QTreeWidgetItem*> todo{node};
        while (!todo.isEmpty()) {
            QTreeWidgetItem* n = todo.takeLast();
            applyBox(n);
            for (int i = 0; i < n->childCount(); ++i)
                todo.append(n->child(i));
        }
    }
}

void TickTree::onItemChanged(QTreeWidgetItem* node, int column) {
    if (m_quiet || column != 0 || !m_checkboxes)
        return;
    const QVariant state = node->data(0, Qt::CheckStateRole);
    if (!state.isValid())
        return;
    const bool now = state.toInt() == Qt::Checked;
    if (now == ticked(node))
        return;
    {
        Quiet quiet(m_quiet);
        node->setData(0, kTickRole, now);
    }
    m_tickedByMouse = true;
    emit nodeCheck(node);
}

void TickTree::mouseReleaseEvent(QMouseEvent* event) {
    m_tickedByMouse = false;
    QTreeWidget::mouseReleaseEvent(event);
    m_tickedByMouse = false;
}

void TickTree::onItemClicked(QTreeWidgetItem* node, int) {
    if (m_tickedByMouse)
        return;
    emit nodeClick(node);
}

} // namespace platform::ui
