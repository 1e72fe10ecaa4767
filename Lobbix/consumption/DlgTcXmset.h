#pragma once
// "套餐项目设置": the items of one set meal; every item picked in the two
// pickers is added at once. The set meal's items are read off the window's
// thread, as it opens and after each item added, and shown once read.

#include <QDialog>

class CCoolHeaderCtrl;
class CDragDropListCtrl;
class CFormZjxfLb;
class CFormZjxfQd;
class QTabWidget;

class CDlgTcXmset : public QDialog {
    Q_OBJECT
public:
    explicit CDlgTcXmset(QWidget* parent = nullptr);

    int m_nSetMealId = 0; // set by the opener

    CDragDropListCtrl* List() const { return m_list; }
    CFormZjxfQd* PinyinPicker() const { return m_pickerPinyin; }
    CFormZjxfLb* TreePicker() const { return m_pickerTree; }

public slots:
    void OnInitDialog();
    void FillList();
    // An item chosen in a picker joins the set meal.
    void OnItemPicked(int itemId);
    void OnSelchangeTab(int index);
    // Enter does nothing.
    void OnOK() {}

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTabWidget* m_tab = nullptr;
    CFormZjxfLb* m_pickerTree = nullptr;
    CFormZjxfQd* m_pickerPinyin = nullptr;
    CDragDropListCtrl* m_list = nullptr;
    CCoolHeaderCtrl* m_header = nullptr;
    bool m_initialised = false;
};
