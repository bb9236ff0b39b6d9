#include "platform/ui/ticktree.h"

#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVarLengthArray>

#include <algorithm>
#include <utility>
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

// The tick a node carries itself, in a tree or not.
bool carriesTick(const QTreeWidgetItem* node) {
    if (const TickNode* tick = asTickNode(node))
        return tick->isTicked();
    return node && node->data(0, kTickRole).toBool();
}

// A node's place as the row numbers from the top level down: comparing
// places gives tree order.
QVarLengthArray<int, 4> placeOf(const QTreeWidget& tree, const QTreeWidgetItem* node) {
    QVarLengthArray<int, 4> place;
    for (; node; node = node->parent()) {
        auto* item = const_cast<QTreeWidgetItem*>(node);
        place.append(node->parent() ? node->parent()->indexOfChild(item)
                                    : tree.indexOfTopLevelItem(item));
    }
    std::reverse(place.begin(), place.end());
    return place;
}

// Beyond this many ticks, listing them in order walks the tree instead of
// looking up each one's place.
constexpr qsizetype kFewTicks = 64;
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
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &TickTree::onRowsAboutToBeRemoved);
    connect(model(), &QAbstractItemModel::modelReset, this, [this] {
        m_plainNodes = false;
        m_tickedNodes.clear();
    });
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

void TickTree::setTicked(QTreeWidgetItem* node, bool ticked) {
    if (!node)
        return;
    Quiet quiet(m_quiet);
    if (TickNode* tick = asTickNode(node)) {
        if (tick->m_ticked == ticked)
            return;
        tick->m_ticked = ticked;
        noteTick(node, ticked);
        tick->emitDataChanged();
        return;
    }
    node->setData(0, kTickRole, ticked);
    noteTick(node, ticked);
    applyBox(node);
}

void TickTree::noteTick(const QTreeWidgetItem* node, bool ticked) {
    if (ticked && node->treeWidget() == this)
        m_tickedNodes.insert(node);
    else
        m_tickedNodes.remove(node);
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
    if (m_tickedNodes.size() > kFewTicks) {
        forEachNode([&](QTreeWidgetItem* node) {
            if (ticked(node))
                out.append(node);
        });
        return out;
    }
    std::vector<std::pair<QVarLengthArray<int, 4>, QTreeWidgetItem*>> placed;
    for (const QTreeWidgetItem* node : m_tickedNodes)
        placed.emplace_back(placeOf(*this, node), const_cast<QTreeWidgetItem*>(node));
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
        return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(),
                                            b.first.end());
    });
    for (const auto& [place, node] : placed)
        out.append(node);
    return out;
}

void TickTree::applyBox(QTreeWidgetItem* node) {
    Quiet quiet(m_quiet);
    if (m_checkboxes) {
        node->setFlags((node->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsAutoTristate);
        node->setCheckState(0, carriesTick(node) ? Qt::Checked : Qt::Unchecked);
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
    // only nodes that carry their box in their data need it set. A node
    // that comes ticked counts among the ticks.
    bool boxed = false;
    {
        const QSignalBlocker silent(model());
        while (!todo.empty()) {
            QTreeWidgetItem* node = todo.back();
            todo.pop_back();
            if (carriesTick(node))
                m_tickedNodes.insert(node);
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

// Rows leave the tree (deleted or taken) with all their nodes below them;
// the ticks among them stop counting.
void TickTree::onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
    if (m_tickedNodes.isEmpty())
        return;
    QTreeWidgetItem* parentNode = itemFromIndex(parent);
    QSet<const QTreeWidgetItem*> leaving;
    for (int row = first; row <= last; ++row) {
        if (QTreeWidgetItem* node = parentNode ? parentNode->child(row) : topLevelItem(row))
            leaving.insert(node);
    }
    for (auto it = m_tickedNodes.begin(); it != m_tickedNodes.end();) {
        bool goes = false;
        for (const QTreeWidgetItem* n = *it; n && !goes; n = n->parent())
            goes = leaving.contains(n);
        it = goes ? m_tickedNodes.erase(it) : std::next(it);
    }
}

// A TickNode's box set through the model: the user's click or key, or a
// program that sets the check state like the user does.
void TickTree::userSetsBox(TickNode* node, bool now) {
    if (!m_checkboxes || now == node->m_ticked)
        return;
    const bool byUser = m_quiet == 0;
    node->m_ticked = now;
    noteTick(node, now);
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
    noteTick(node, now);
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
