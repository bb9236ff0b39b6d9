#include "platform/ui/ticktree.h"

#include <QMouseEvent>
#include <QSignalBlocker>

#include <vector>

namespace platform::ui {

namespace {
// The tick of a node that is no TickNode, kept apart from Qt's check state
// so that it survives switching the boxes off and a check-state change can
// be told from any other change of the item.
constexpr int kTickRole = Qt::UserRole + 0x7101;

class Quiet {
public:
    explicit Quiet(int& depth) : m_depth(depth) { ++m_depth; }
    ~Quiet() { --m_depth; }

private:
    int& m_depth;
};

TickNode* asTickNode(QTreeWidgetItem* node) {
    return node && node->type() == TickNode::Type ? static_cast<TickNode*>(node) : nullptr;
}

const TickNode* asTickNode(const QTreeWidgetItem* node) {
    return node && node->type() == TickNode::Type ? static_cast<const TickNode*>(node) : nullptr;
}
} // namespace

// ---- TickNode ------------------------------------------------------------------

TickTree* TickNode::tickTree() const {
    return qobject_cast<TickTree*>(treeWidget());
}

QVariant TickNode::data(int column, int role) const {
    if (column == 0 && role == Qt::DecorationRole)
        return m_picture;
    if (column == 0 && role == Qt::CheckStateRole) {
        if (const TickTree* tree = tickTree()) {
            if (!tree->checkboxes())
                return {};
            return int(m_ticked ? Qt::Checked : Qt::Unchecked);
        }
    }
    return QTreeWidgetItem::data(column, role);
}

void TickNode::setData(int column, int role, const QVariant& value) {
    if (column == 0 && role == Qt::DecorationRole) {
        m_picture = qvariant_cast<QIcon>(value);
        emitDataChanged();
        return;
    }
    if (column == 0 && role == Qt::CheckStateRole) {
        if (TickTree* tree = tickTree()) {
            tree->userSetsBox(this, value.toInt() == Qt::Checked);
            return;
        }
    }
    QTreeWidgetItem::setData(column, role, value);
}

// ---- TickTree ------------------------------------------------------------------

TickTree::TickTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    connect(this, &QTreeWidget::itemChanged, this, &TickTree::onItemChanged);
    connect(this, &QTreeWidget::itemClicked, this, &TickTree::onItemClicked);
    connect(model(), &QAbstractItemModel::rowsInserted, this, &TickTree::onRowsInserted);
    connect(model(), &QAbstractItemModel::modelReset, this, [this] { m_plainNodes = false; });
}

// QWidget's destructor deletes the model, which empties itself and signals
// it; by then this part of the tree is gone, so nothing may reach it.
TickTree::~TickTree() {
    disconnect(model(), nullptr, this, nullptr);
    disconnect(this, nullptr, this, nullptr);
}

void TickTree::setCheckboxes(bool on) {
    if (on == m_checkboxes)
        return;
    m_checkboxes = on;
    // A TickNode answers from m_checkboxes alone. Other nodes carry their
    // box in their data; telling the view of each change would make it look
    // every node up among its rows, so they change with the model silent.
    if (m_plainNodes) {
        const QSignalBlocker silent(model());
        forEachNode([this](QTreeWidgetItem* node) {
            if (!asTickNode(node))
                applyBox(node);
        });
    }
    // A box changes the size of a row: one layout and one repaint.
    scheduleDelayedItemsLayout();
    viewport()->update();
}

bool TickTree::ticked(const QTreeWidgetItem* node) const {
    if (const TickNode* tick = asTickNode(node))
        return tick->m_ticked;
    return node && node->data(0, kTickRole).toBool();
}

void TickTree::setTicked(QTreeWidgetItem* node, bool ticked) {
    if (!node)
        return;
    Quiet quiet(m_quiet);
    if (TickNode* tick = asTickNode(node)) {
        if (tick->m_ticked == ticked)
            return;
        tick->m_ticked = ticked;
        tick->emitDataChanged();
        return;
    }
    node->setData(0, kTickRole, ticked);
    applyBox(node);
}

void TickTree::forEachNode(const std::function<void(QTreeWidgetItem*)>& visit) const {
    std::vector<QTreeWidgetItem*> stack;
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        stack.push_back(topLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem* node = stack.back();
        stack.pop_back();
        visit(node);
        for (int i = node->childCount() - 1; i >= 0; --i)
            stack.push_back(node->child(i));
    }
}

QList<QTreeWidgetItem*> TickTree::nodes() const {
    QList<QTreeWidgetItem*> out;
    forEachNode([&](QTreeWidgetItem* node) { out.append(node); });
    return out;
}

QList<QTreeWidgetItem*> TickTree::tickedNodes() const {
    QList<QTreeWidgetItem*> out;
    forEachNode([&](QTreeWidgetItem* node) {
        if (ticked(node))
            out.append(node);
    });
    return out;
}

int TickTree::tickedCount() const {
    int n = 0;
    forEachNode([&](QTreeWidgetItem* node) { n += ticked(node) ? 1 : 0; });
    return n;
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
    std::vector<QTreeWidgetItem*> todo;
    for (int row = first; row <= last; ++row) {
        if (QTreeWidgetItem* node = parentNode ? parentNode->child(row) : topLevelItem(row))
            todo.push_back(node);
    }
    // The view has just been told of these rows and lays them out itself;
    // only nodes that carry their box in their data need it set.
    bool boxed = false;
    {
        const QSignalBlocker silent(model());
        while (!todo.empty()) {
            QTreeWidgetItem* node = todo.back();
            todo.pop_back();
            if (!asTickNode(node)) {
                applyBox(node);
                boxed = true;
            }
            for (int i = 0; i < node->childCount(); ++i)
                todo.push_back(node->child(i));
        }
    }
    if (boxed) {
        m_plainNodes = true;
        viewport()->update();
    }
}

// A TickNode's box set through the model: the user's click or key, or a
// program that sets the check state like the user does.
void TickTree::userSetsBox(TickNode* node, bool now) {
    if (!m_checkboxes || now == node->m_ticked)
        return;
    const bool byUser = m_quiet == 0;
    node->m_ticked = now;
    {
        Quiet quiet(m_quiet);
        node->emitDataChanged();
    }
    if (!byUser)
        return;
    m_tickedByMouse = true;
    emit nodeCheck(node);
}

void TickTree::onItemChanged(QTreeWidgetItem* node, int column) {
    if (m_quiet || column != 0 || !m_checkboxes || asTickNode(node))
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
