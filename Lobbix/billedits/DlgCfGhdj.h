#pragma once
// "更换登记": every usage record of the open bill of a number, one of which
// the operator corrects at a time: its timing mode and persons
// (CDlgCfghdjset, "设置") or its start, end and left flag (CDlgCfjsset,
// "计时设置", for accounts with right 73 "修改计时时间"). Each accepted
// correction is written at once and the bill reloaded; "保存" only closes.
//
// Opened by the board's command 1009 (venue kinds 2 to 5): construct on the
// stack, set m_strNumber (the selected tile when the preselect setting Dbbh
// is 1), RunModal. The bill is loaded when the operator changes the text.

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QTreeWidget;

class CDlgCfGhdj : public QDialog {
    Q_OBJECT
public:
    explicit CDlgCfGhdj(QWidget* parent = nullptr);

    // true: controls to members; false: members to controls.
    void UpdateData(bool save = true);

    QString m_strNumber; // 1149 "牌号"
    QString m_strBillNo; // the bill loaded; empty until then

public slots:
    // The handed-in number shown, nothing loaded yet.
    void OnInitDialog();
    // Every change the operator makes to the number: lists the bill's records.
    void OnChangeNumber();
    // "设置" and "计时设置": "请选择修改项" without a selected row.
    void OnSet();
    void OnTiming();
    // "打印": takes the values and does nothing else.
    void OnPrint();
    // "保存": closes with IDOK; every change is written already.
    void OnSave();
    // Enter does nothing.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Reload();
    void EnableForLoaded(bool loaded);
    // The key of the selected row; 0 when none is selected.
    int SelectedKey() const;

    QLineEdit* m_editNumber = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_buttonSet = nullptr;
    QPushButton* m_buttonTiming = nullptr;
    QPushButton* m_buttonPrint = nullptr;
    QPushButton* m_buttonSave = nullptr;
    bool m_initialised = false;
};
