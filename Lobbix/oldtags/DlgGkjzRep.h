#pragma once
// "结账修改": changes how a checked-out bill of the earlier model was
// settled (paid, on account, free) and shows its checkout serial
// (OldTagBillEdits::ChangeSettlement and SerialText). The caller sets
// m_strBillId. The bill is read, and its serial taken when it has none
// (keyed as a press is, so an opening whose answer was lost never takes a
// second one), off the window's thread as the dialog opens
// (varnik::LoadOnOpening): the dialog shows at once, "读取中…" until the
// bill is shown, 修改 off until then.
//
// No menu, key or board action opens it; a caller constructs it on the
// stack and runs it modally.

#include <Varnik/PressSeries.h>

#include <QDialog>
#include <QString>

#include <memory>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {
class OpeningLoadNotice;
}

class CDlgGkjzRep : public QDialog {
    Q_OBJECT
public:
    explicit CDlgGkjzRep(QWidget* parent = nullptr);

    // true: controls to members (false when a typed amount is refused);
    // false: members to controls.
    bool UpdateData(bool save = true);

    QString m_strBillId;        // strKaiDanID
    QString m_strSerialText;    // 1084 "账单"
    double m_fSettleAmount = 0; // 1059 "结算金额"
    QString m_strRemark;        // 1076 "备注"
    double m_fCash = 0;         // 1140 "现金支付"
    double m_fVoucher = 0;      // 1141 "代金券支付"
    double m_fStoredValue = 0;  // 1143 "储值卡支付"
    double m_fCreditCard = 0;   // 1142 "信用卡支付"
    int m_nSettleMode = -1;     // 1126 结账 0, 1127 挂账 1, 1128 免费 2; -1 none

public slots:
    // Reads the bill off the window's thread, its serial taken when it has
    // none; shown once read, or the failure told.
    void OnInitDialog();
    // "修改"; nothing before the bill is shown.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The log line of a change of the settlement that stands.
    void Logged();
    QLineEdit* m_editSerial = nullptr;
    QLineEdit* m_editSettle = nullptr;
    QLineEdit* m_editRemark = nullptr;
    QLineEdit* m_editCash = nullptr;
    QLineEdit* m_editVoucher = nullptr;
    QLineEdit* m_editStoredValue = nullptr;
    QLineEdit* m_editCreditCard = nullptr;
    QLabel* m_staticTotal = nullptr;    // 1188
    QLabel* m_staticBathFee = nullptr;  // 1190
    QButtonGroup* m_modeGroup = nullptr;
    QPushButton* m_btnChange = nullptr;
    platform::OpeningLoadNotice* m_notice = nullptr;
    bool m_initialised = false;
    bool m_loaded = false;
    PressSeries m_presses{QStringLiteral("oldchange")};
    // The serials the openings take: held by the opening's work too, which
    // may end after the dialog.
    std::shared_ptr<PressSeries> m_serials = std::make_shared<PressSeries>(QStringLiteral("oldserial"));
};
