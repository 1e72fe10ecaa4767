#pragma once
// The count-card top-up (dialog 303 "会员次数充值"): uses added to the
// member's count card against a payment in cash and by credit card, the
// count-card note written back, a receipt printed once it is booked.
//
// Opened by the frame (会员管理 > 次卡充值, right 19); ends with IDOK after a top-up.

#include "MemberLookupDialog.h"

class CDlgHyCscz : public CMemberLookupDialog {
    Q_OBJECT
public:
    explicit CDlgHyCscz(QWidget* parent = nullptr);

    // The number (1014 "编    号") and the name (1023 "姓    名") are the base's.
    int m_nUses = 0;       // 1373 "当前次数"
    int m_nAdd = 0;        // 1374 "充值次数"
    double m_fCash = 0;    // 1001 "现    金"
    double m_fCredit = 0;  // 1036 "信 用 卡"
    QString m_strNote;     // 1076 "备    注"

public slots:
    // "冲值": the top-up, then its receipt; the dialog ends with IDOK.
    // Enter does nothing.
    void OnTopUp();

protected:
    bool TakeMember(const members::MemberCardState& member) override;
};
