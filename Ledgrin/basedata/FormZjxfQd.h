#pragma once
// The item picker of the recipe dialog that finds items of every business
// system by their pinyin initials: those that start with the typed text
// while 匹配 is ticked, those that contain it otherwise. A double-click on
// a row picks its item.

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

class CFormZjxfQd : public QWidget {
    Q_OBJECT
public:
    explicit CFormZjxfQd(QWidget* parent = nullptr);

    QLineEdit* SearchEdit() const { return m_editSearch; }
    QCheckBox* MatchCheck() const { return m_checkMatch; }
    QTreeWidget* List() const { return m_list; }

signals:
    // A row was double-clicked: its item's key (nxfxmIndex).
    void ItemPicked(int key);

public slots:
    // Runs the search with the text typed in 商品简拼; ticking 匹配 alone
    // does not run it.
    void OnSearch();
    void OnDoubleClick(QTreeWidgetItem* row);

private:
    QLineEdit* m_editSearch = nullptr;
    QCheckBox* m_checkMatch = nullptr;
    QTreeWidget* m_list = nullptr;
};
