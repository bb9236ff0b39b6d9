#pragma once

#include <QList>
#include <QTreeWidget>

namespace platform::ui {

// A tree whose nodes can carry tick boxes. nodeCheck comes only for a tick
// the user makes (mouse or keyboard); ticks that the program sets with
// setTicked() raise nothing. nodeClick comes for a click on a node, but not
// for a click that only changed its tick box.
class TickTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TickTree(QWidget* parent = nullptr);

    // Tick boxes on every node (and on nodes added later), or on none.
    // Switching them off and on keeps each node's tick.
    void setCheckboxes(bool on);
    bool checkboxes() const { return m_checkboxes; }

    bool ticked(const QTreeWidgetItem* node) const;
    // Sets or clears a tick without raising nodeCheck.
    void setTicked(QTreeWidgetItem* node, bool ticked);

    // Every node in tree order (root first, each node before its children).
    QList<QTreeWidgetItem*> nodes() const;

signals:
    void nodeCheck(QTreeWidgetItem* node);
    void nodeClick(QTreeWidgetItem* node);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyBox(QTreeWidgetItem* node);
    void onItemChanged(QTreeWidgetItem* node, int column);
    void onItemClicked(QTreeWidgetItem* node, int column);
    void onRowsInserted(const QModelIndex& parent, int first, int last);

    bool m_checkboxes = false;
    int m_quiet = 0;
    bool m_tickedByMouse = false;
};

} // namespace platform::ui
