#pragma once
// The member grades (dialog 182 "会员级别"): a grade sets the standard
// recharge amount, the discount rate the checkouts give and the stored
// value credited per unit paid at a recharge. Browse mode (list, add,
// update, delete) and edit mode (form, save, abandon). The grades are
// listed once read off the window's thread as the dialog opens.
//
// Opened by the frame (会员管理 > 会员级别, right 17).

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CDlghyjb : public QDialog {
    Q_OBJECT
public:
    explicit CDlghyjb(QWidget* parent = nullptr);

    // true: controls to members, the amounts and rates through the amount
    // parser (false after a refusal was shown); false: members to controls.
    bool UpdateData(bool save = true);

    QString m_strName;          // 1094 "等级名称"
    double m_fChuzhijine = 0;   // 1095 "储值金额"
    double m_fDiscount = 0;     // 1096 "优惠比例"
    double m_fZheduibili = 0;   // 1097 "折兑比例"
    int m_bAllDiscount = 0;     // 1231 "全部折扣"
    int m_nGradeID = 0;         // the grade in the form; 0 for a new one

    QTreeWidget* List() const { return m_list; }

public slots:
    void OnInitDialog();
    void FillList();
    void EnableEdit(bool editing);
    void OnAdd();
    // "更新": the selected grade into the form ("请选择需要更新的项" without one).
    void OnEdit();
    // "删除": the selected grade after "是否真的删除" ("请选择需要删除的项" without one).
    void OnDelete();
    // "保存": "请输入名称" for an empty name; else inserts or updates.
    void OnSave();
    void OnAbandon();
    void OnOK() {}
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ClearForm();

    QLineEdit* m_editName = nullptr;
    QLineEdit* m_editAmount = nullptr;
    QLineEdit* m_editDiscount = nullptr;
    QLineEdit* m_editRatio = nullptr;
    QCheckBox* m_checkAll = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_btnAdd = nullptr;
    QPushButton* m_btnEdit = nullptr;
    QPushButton* m_btnDelete = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnAbandon = nullptr;
    bool m_initialised = false;
};
