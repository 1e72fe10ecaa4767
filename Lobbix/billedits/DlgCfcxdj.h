#pragma once
// "重新登记": restarts the timing of one occupied number on its open bill
// under a timing mode chosen now, without checking the guest out: the
// record in use ends now and a copy starts now with the new mode
// (BillEdits::ReRegister).
//
// Opened by the board's command 1014 (venue kinds 2 to 5) with nothing
// handed in: construct on the stack, RunModal. IDOK means it was done.

#include <Varnik/PressSeries.h>

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;

class CDlgCfcxdj : public QDialog {
    Q_OBJECT
public:
    explicit CDlgCfcxdj(QWidget* parent = nullptr);

    // true: controls to members; false: members to controls.
    void UpdateData(bool save = true);

    QString m_strNumber; // 1144 "编号"

public slots:
    // "计时" selected, the focus on the number.
    void OnInitDialog();
    // "确认" and Enter: re-registers; a refusal is told and the dialog stays.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editNumber = nullptr;
    QComboBox* m_comboMode = nullptr;
    bool m_initialised = false;
    PressSeries m_presses{QStringLiteral("reregister")};
};
