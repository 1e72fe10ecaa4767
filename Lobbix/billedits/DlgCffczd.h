#pragma once
// "分拆账单": moves some numbers of an open bill to a new bill, so that a
// party that came in together can pay separately. The operator types one
// number of the bill; its usage records are listed on the left, the ones
// that leave are moved to the right, and "保存" splits (BillEdits::Split).
// A list never gives up its last row, so one record always stays.
//
// Opened by the board's command 1011 with nothing handed in: construct on
// the stack, RunModal. IDOK means the bill was split.

#include <Varnik/PressSeries.h>

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QTreeWidget;

class CDlgCffczd : public QDialog {
    Q_OBJECT
public:
    explicit CDlgCffczd(QWidget* parent = nullptr);

    // true: controls to members; false: members to controls.
    void UpdateData(bool save = true);

    QString m_strNumber; // 1149 "牌号"
    QString m_strBillNo; // the bill loaded; empty until then

public slots:
    // Only the number edit is enabled until a bill is loaded.
    void OnInitDialog();
    // Every change of the number typed: loads its bill when the number is
    // occupied and no record of the bill has left, then locks the edit.
    void OnChangeNumber();
    // ">>" and "<<": move the selected row, never the last one of a list.
    void OnMoveRight();
    void OnMoveLeft();
    // "保存": "请选择需要拆分的牌号" with nothing moved, else splits and closes with IDOK.
    void OnSave();
    // Enter does nothing.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void EnableForLoaded(bool loaded);

    QLineEdit* m_editNumber = nullptr;
    QTreeWidget* m_listStay = nullptr;
    QTreeWidget* m_listGo = nullptr;
    QPushButton* m_buttonRight = nullptr;
    QPushButton* m_buttonLeft = nullptr;
    QPushButton* m_buttonSave = nullptr;
    bool m_initialised = false;
    PressSeries m_presses{QStringLiteral("split")};
};
