#pragma once
// The three item pickers an owner dialog embeds and shows one at a time on
// its tab control: by item number (CDlgZjxfbh), from the type tree
// (CFormZjxfLb) and by pinyin initials (CFormZjxfQd). When the operator
// chooses an item, ItemPicked is emitted with its nxfxmIndex; owners
// connect it directly, so their handler (and any prompt it opens) has
// finished before the picker goes on. The pickers only read: each list is
// read off the window's thread, as the picker opens and again as the typed
// text changes, and shown once read (a read that failed says so in the
// list); until then the list shows what it showed.

#include <QString>
#include <QWidget>

class CCoolHeaderCtrl;
class CDragDropListCtrl;
class QCheckBox;
class QLineEdit;
class QTreeWidget;

class CItemPicker : public QWidget {
    Q_OBJECT
public:
    explicit CItemPicker(QWidget* parent);

    // 1: only service items (nxyjs 1) are offered. Set before OnInitDialog.
    int m_nServiceOnly = 0;

    // Fills the picker; the owner runs it once after setting the flag.
    virtual void OnInitDialog() = 0;

signals:
    // An item was chosen (the suite's WM_ITEM_PICKED, wParam the item).
    void ItemPicked(int itemId);
};

// By item number: the items whose number starts with the typed text.
class CDlgZjxfbh : public CItemPicker {
    Q_OBJECT
public:
    explicit CDlgZjxfbh(QWidget* parent);
    void UpdateData(bool save = true);

    QString m_strCode; // 1033 "商品编号"
    CDragDropListCtrl* List() const { return m_list; }

public slots:
    void OnInitDialog() override;
    void FillList();
    void OnChangeCode();
    void OnDblclkList(int row);
    // Enter: the first listed item is chosen and the text emptied; nothing
    // with an empty text or an empty list, nor while the list is not yet
    // read for the text typed.
    void OnOK();

private:
    QLineEdit* m_editCode = nullptr;
    CDragDropListCtrl* m_list = nullptr;
    CCoolHeaderCtrl* m_header = nullptr;
};

// The type tree: one node per type with its items under it.
class CFormZjxfLb : public CItemPicker {
    Q_OBJECT
public:
    explicit CFormZjxfLb(QWidget* parent);
    QTreeWidget* Tree() const { return m_tree; }

public slots:
    void OnInitDialog() override;
    // A double-click on an item node chooses it; on a type node nothing.
    void OnDblclkTree();

private:
    QTreeWidget* m_tree = nullptr;
};

// By pinyin initials: at the start of the initials ("匹配" ticked) or anywhere.
class CFormZjxfQd : public CItemPicker {
    Q_OBJECT
public:
    explicit CFormZjxfQd(QWidget* parent);
    void UpdateData(bool save = true);

    QString m_strJp;         // 1035 "商品简拼"
    int m_bPrefixMatch = 1;  // 1239 "匹配"
    CDragDropListCtrl* List() const { return m_list; }

public slots:
    void OnInitDialog() override;
    void FillList();
    void OnChangeJp();
    void OnDblclkList(int row);

private:
    QLineEdit* m_editJp = nullptr;
    QCheckBox* m_checkPrefix = nullptr;
    CDragDropListCtrl* m_list = nullptr;
    CCoolHeaderCtrl* m_header = nullptr;
};
