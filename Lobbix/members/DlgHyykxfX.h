#pragma once
// The month-card use (dialog 306 "月卡消费"): a member whose validity
// window holds the present time (both ends included) is loaded, after the
// card's password when one is set, and each use is recorded; nothing is
// counted or charged. A receipt is printed once it is recorded.
//
// Opened by the frame (会员管理 > 月卡消费, right 20); ends with IDOK after a use.

#include "MemberLookupDialog.h"

class CDlgHyykxfX : public CMemberLookupDialog {
    Q_OBJECT
public:
    explicit CDlgHyykxfX(QWidget* parent = nullptr);

    // The number (1061 "会员编号：") and the name (1056 "会员姓名：") are the base's.
    QString m_strWindow; // 1376 "有效日期：" "%s至%s"

public slots:
    // "保存" and Enter: records the use; the dialog ends with IDOK.
    void OnOK() override;

protected:
    // Only while the window holds the server's present time, after the
    // card's password when one is set.
    bool TakeMember(const members::MemberCardState& member) override;
};
