#pragma once

#include <QIcon>
#include <QList>
#include <QSet>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <functional>

namespace platform::ui {

class TickTree;

// A node that answers for its own tick box: it shows a box while its tree's
// boxes are on, so switching the boxes costs nothing per node. It keeps its
// picture itself, which makes it cheaper to make and to delete than a plain
// item with an icon. Any QTreeWidgetItem works in a TickTree; a large tree
// is built of these.
class TickNode : public QTreeWidgetItem {
public:
    static constexpr int Type = QTreeWidgetItem::UserType + 0x7101;
    explicit TickNode(const QString& text, const QIcon& picture = QIcon())
        : QTreeWidgetItem(QStringList{text}, Type), m_picture(picture) {}

    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant& value) override;
    // The tick it carries, whether its tree shows the boxes or not.
    bool isTicked() const { return m_ticked; }

private:
    friend class TickTree;
    TickTree* tickTree() const;

    QIcon m_picture;
    bool m_ticked = false;
};

// A tree whose nodes can carry tick boxes. nodeCheck comes only for a tick
// the user makes (mouse or keyboard); ticks that the program sets with
// setTicked() raise nothing. nodeClick comes for a click on a node, but not
// for a click that only changed its tick box.
class TickTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TickTree(QWidget* parent = nullptr);
    ~TickTree() override;

    // Tick boxes on every node (and on nodes added later), or on none.
    // Switching them off and on keeps each node's tick; switching them to
    // what they are changes nothing.
    void setCheckboxes(bool on);
    bool checkboxes() const { return m_checkboxes; }

    // Whether the node is in this tree and ticked. The tree keeps its ticked
    // nodes as ticks change, so this reads no node: it may be asked of a
    // node that has since left the tree.
    bool ticked(const QTreeWidgetItem* node) const { return m_tickedNodes.contains(node); }
    // Sets or clears a tick without raising nodeCheck.
    void setTicked(QTreeWidgetItem* node, bool ticked);

    // Every node in tree order (root first, each node before its children).
    QList<QTreeWidgetItem*> nodes() const;
    // Visits the nodes in that order without listing them.
    void forEachNode(const std::function<void(QTreeWidgetItem*)>& visit) const;
    // The ticked nodes in tree order, and their number; neither walks the
    // tree while few nodes are ticked.
    QList<QTreeWidgetItem*> tickedNodes() const;
    int tickedCount() const { return int(m_tickedNodes.size()); }

signals:
    void nodeCheck(QTreeWidgetItem* node);
    void nodeClick(QTreeWidgetItem* node);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class TickNode;

    void applyBox(QTreeWidgetItem* node);
    void noteTick(const QTreeWidgetItem* node, bool ticked);
    void userSetsBox(TickNode* node, bool ticked);
    void onItemChanged(QTreeWidgetItem* node, int column);
    void onItemClicked(QTreeWidgetItem* node, int column);
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);

    bool m_checkboxes = false;
    // Whether nodes other than TickNodes were added since the tree was last
    // emptied: only those carry their box in their own data.
    bool m_plainNodes = false;
    // The ticked nodes that are in the tree.
    QSet<const QTreeWidgetItem*> m_tickedNodes;
    int m_quiet = 0;
    bool m_tickedByMouse = false;
};

} // namespace platform::ui
