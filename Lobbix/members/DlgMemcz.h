#pragma once
// The stored-value recharge of a member card (dialog 136 "会员冲值"): the
// member comes from the card input, the amount proposed is the grade's
// standard recharge, paid in cash and by credit card; the balance grows by
// the amount times the grade's ratio. "打印" prints a voucher for the guest
// to sign and locks the amounts ("修改" opens them again and logs it); once
// printed, the dialog is left only through the recharge.
//
// Opened by the frame (会员管理 > 会员冲值, F10, right 19); ends with IDOK
// after a recharge.

#include "MemberLookupDialog.h"

class QLineEdit;

class CDlgMemcz : public CMemberLookupDialog {
    Q_OBJECT
public:
    explicit CDlgMemcz(QWidget* parent = nullptr);

    // The number (1014 "编号") and the name (1023 "姓名") are the base's.
    double m_fIntegral = 0; // 1019 "积分"
    double m_fCurrent = 0;  // 1037 "当前金额"
    double m_fAmount = 0;   // 1035 "冲值金额"
    double m_fCash = 0;     // 1001 "现金"
    double m_fCredit = 0;   // 1036 "信用卡"
    int m_bVoucherPrinted = 0;

public slots:
    // "冲值": commits; the dialog ends with IDOK. Enter does nothing.
    void OnRecharge();
    // "打印": the voucher; the amounts lock.
    void OnPrintVoucher();
    // "修改": the amounts open again; logged.
    void OnModify();
    // Escape and the close box: the recharge once the voucher is printed.
    void OnCancel() override;
    void reject() override;

protected:
    // The amount proposed is the grade's standard recharge, paid in cash.
    bool TakeMember(const members::MemberCardState& member) override;

private:
    // The amounts read and balanced; false after "冲值金额不平衡！".
    bool ReadBalancedAmounts();
    void OpenAmounts(bool open);

    QLineEdit* m_editAmount = nullptr;
    QLineEdit* m_editCash = nullptr;
    QLineEdit* m_editCredit = nullptr;
};
