#pragma once
// 消费项目: the consumption items of one consumption type (tbl_base_xfxm),
// with the flags that steer the front desk, pinyin initials computed while
// the name is typed, the never-discount switch for every listed item, and
// the entry to an item's recipe. An item is always saved under a type:
// without one (a system that has no consumption types) 保存 is refused.

#include <QString>
#include <QWidget>

#include <map>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CDlgJcXfxm : public QWidget {
    Q_OBJECT
public:
    explicit CDlgJcXfxm(QWidget* parent = nullptr);

    // The key of the item being edited; 0 while adding.
    int m_nId = 0;

    QTreeWidget* List() const { return m_list; }
    QComboBox* SystemCombo() const { return m_comboSystem; }
    QComboBox* TypeCombo() const { return m_comboType; }
    QComboBox* DepartmentCombo() const { return m_comboDepartment; }
    QPushButton* Button(int id) const;
    QLineEdit* Edit(int id) const;
    QCheckBox* Check(int id) const;

public slots:
    void OnSystemChange();
    void OnTypeChange();
    void OnQuery();
    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnSave();
    void OnCancelEdit();
    // The name was typed or pasted: its initials replace 简拼.
    void OnNameChange();
    void OnAllowDiscount();
    void OnNoDiscount();
    void OnSetMaterials();

private:
    void FillTypes();
    void RefreshList();
    void EnableEdit(bool edit);
    void ClearEdit();
    void SetNeverDiscount(int flag);

    QTreeWidget* m_list = nullptr;
    QComboBox* m_comboSystem = nullptr;
    QComboBox* m_comboType = nullptr;
    QComboBox* m_comboDepartment = nullptr;
    std::map<int, QLineEdit*> m_edits;
    std::map<int, QCheckBox*> m_checks;
};
