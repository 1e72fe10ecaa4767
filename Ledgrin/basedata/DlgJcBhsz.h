#pragma once
// 编号设置: the rooms, hand-tags, private rooms and tables of every business
// system with their tariff (tbl_base_bhsz). The list follows the 系统 and
// 类型 combos; its check boxes choose the numbers that 删除 and
// 批量复制信息 act on, the selection the template of 批量添加 and
// 批量复制信息.
//
// The page writes the tariff and computes nothing with it; the front desk
// copies it into a bill at check-in. So that a later checkout can charge
// it, 保存 refuses a segment start or fee window that is no time of day,
// and every typed price goes through the shared amount parser. A number
// in use at the front desk is never deleted.

#include <Varnik/NumberTariff.h>

#include <QString>
#include <QWidget>

#include <map>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CDlgJcBhsz : public QWidget {
    Q_OBJECT
public:
    explicit CDlgJcBhsz(QWidget* parent = nullptr);

    // The key of the number being edited; 0 while adding.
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
    void OnCheckAll();
    void OnUncheckAll();
    void OnBatchAdd();
    void OnBatchCopy();

private:
    // The values of a number besides its tariff that the form edits.
    struct NumberForm {
        QString strbhname;
        QString strBm;
        QString strXmmc;
        QString strlc;
        QString stredrs;
        QString strms;
        NumberTariff tariff;
    };
    // The tariff a batch takes from its template: the tariff itself with
    // the floor, rated persons and description.
    struct TemplateTariff {
        QString strlc;
        QString stredrs;
        QString strms;
        NumberTariff tariff;
    };

    void FillTypes();
    void RefreshList();
    void EnableEdit(bool edit);
    void ClearEdit();
    void ShowForm(const NumberForm& form);
    // The form as typed; false after a refused value (already told).
    bool ReadForm(NumberForm& form);
    // The template under the selection mark; false when there is none (a
    // missing selection is told, a vanished row is not).
    bool ReadTemplate(TemplateTariff& tariff);
    void SetChecks(bool checked);

    QTreeWidget* m_list = nullptr;
    QComboBox* m_comboSystem = nullptr;
    QComboBox* m_comboType = nullptr;
    QComboBox* m_comboDepartment = nullptr;
    std::map<int, QLineEdit*> m_edits;
    std::map<int, QCheckBox*> m_checks;
};
