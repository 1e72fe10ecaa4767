#pragma once
// The count-card use (dialog 305 "次卡消费"): uses taken off the member's
// count card, never more than are left; the member types the card's
// password when one is set; a receipt is printed once it is booked.
//
// Opened by the frame (会员管理 > 次卡消费, right 20); ends with IDOK after a use.

#include "MemberLookupDialog.h"

class CDlgHyCkxf : public CMemberLookupDialog {
    Q_OBJECT
public:
    explicit CDlgHyCkxf(QWidget* parent = nullptr);

    // The number (1061 "会员编号：") and the name (1056 "会员姓名：") are the base's.
    int m_nLeft = 0;      // 1376 "剩余次数："
    int m_nTake = 1;      // 1377 "本次消费："
    QString m_strNote;    // 1076 "备    注：" (printed, not stored)

public slots:
    // "保存" and Enter: the use, then its receipt; the dialog ends with IDOK.
    void OnOK() override;

protected:
    // After the card's password, when one is set.
    bool TakeMember(const members::MemberCardState& member) override;
};
