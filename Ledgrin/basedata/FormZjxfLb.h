#pragma once
// The item picker of the recipe dialog that shows every consumption type
// of every business system as a tree with its items, raw materials and
// technician services included. A double-click on an item picks it.

#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

class CFormZjxfLb : public QWidget {
    Q_OBJECT
public:
    explicit CFormZjxfLb(QWidget* parent = nullptr);

    QTreeWidget* Tree() const { return m_tree; }

signals:
    // An item was double-clicked: its key (nxfxmIndex).
    void ItemPicked(int key);

public slots:
    // Picks the item of `node`; a type node picks nothing.
    void OnDoubleClick(QTreeWidgetItem* node);

private:
    QTreeWidget* m_tree = nullptr;
};
