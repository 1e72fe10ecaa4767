#pragma once
// A payment from a member's stored value outside any bill (dialog 170
// "会员消费"): the member comes from the card input and types the card's
// password when one is set; the amount is taken from the stored value and
// the virtual value, added to the points and booked as member-card takings.
// An amount of nothing or above the balance is refused.
//
// Opened by the frame (会员管理 > 会员消费, right 20); ends with IDOK after a payment.

#include "MemberLookupDialog.h"

class QLineEdit;

class CDlgMemXiaofei : public CMemberLookupDialog {
    Q_OBJECT
public:
    explicit CDlgMemXiaofei(QWidget* parent = nullptr);

    // The number (1061 "会员编号：") and the name (1056 "会员姓名：",
    // read-only) are the base's.
    double m_fAmount = 0;   // 1059 "消费金额"
    double m_fBalance = 0;  // 1063 "卡上余额："

public slots:
    // "保存" and Enter: the payment; the dialog ends with IDOK.
    void OnOK() override;
    // "打印": the voucher of the amount typed; changes nothing.
    void OnPrint();

protected:
    // After the card's password, when one is set.
    bool TakeMember(const members::MemberCardState& member) override;

private:
    QLineEdit* m_editAmount = nullptr;
};
