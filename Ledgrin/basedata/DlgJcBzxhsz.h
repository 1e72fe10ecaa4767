#pragma once
// 标准消耗设置: the recipe of one consumption item, the raw materials and
// the quantity of each that one unit of the item uses up
// (tbl_base_dejsb). Ingredients are picked with the two item pickers; each
// pick, quantity change and delete is stored when it happens, and closing
// the dialog undoes nothing.

#include <QDialog>
#include <QString>

class CFormZjxfLb;
class CFormZjxfQd;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTreeWidget;

class CDlgJcBzxhsz : public QDialog {
    Q_OBJECT
public:
    // The recipe of item `itemId` (nxfxmIndex).
    explicit CDlgJcBzxhsz(int itemId, QWidget* parent = nullptr);

    QString m_strItemName; // edit 1104
    int m_nItemId = 0;

    QTreeWidget* List() const { return m_list; }
    QTabBar* Tabs() const { return m_tabs; }
    CFormZjxfLb* TreePage() const { return m_pageTree; }
    CFormZjxfQd* PinyinPage() const { return m_pagePinyin; }

public slots:
    // Tab 0 shows the pinyin page, tab 1 the tree page.
    void OnTabChange(int tab);
    // Adds a line of quantity 1 for the picked ingredient; a vanished item
    // adds nothing.
    void OnItemPicked(int key);
    void OnSetQuantity();
    void OnDeleteLine();

private:
    void RefreshList();

    QLineEdit* m_editItem = nullptr;
    QTabBar* m_tabs = nullptr;
    QTreeWidget* m_list = nullptr;
    CFormZjxfLb* m_pageTree = nullptr;
    CFormZjxfQd* m_pagePinyin = nullptr;
};
