#pragma once
// The month-card top-up (dialog 304 "月卡充值"): the present or the next
// month paid in cash and by credit card moves the member's validity
// window (MonthCardWindow); a receipt is printed once it is booked.
//
// Opened by the frame (会员管理 > 月卡充值, right 19); ends with IDOK after a top-up.

#include "MemberLookupDialog.h"

#include <QDateTime>

class QComboBox;

class CDlgHyYkcz : public CMemberLookupDialog {
    Q_OBJECT
public:
    explicit CDlgHyYkcz(QWidget* parent = nullptr);

    // The number (1014 "编    号") and the name (1023 "姓    名") are the base's.
    QString m_strWindow;     // 1373 "有效日期": "%s至%s"
    double m_fCash = 0;      // 1001 "现    金"
    double m_fCredit = 0;    // 1036 "信 用 卡"
    QDateTime m_dtValidFrom; // Dateyxks as loaded
    QDateTime m_dtValidTo;   // Dateyxjs as loaded

    // The month chosen in combo 1375 "充值月份": 0 本月, 1 下月.
    int PaidMonthChoice() const;

public slots:
    // "冲值": the top-up, then its receipt; the dialog ends with IDOK.
    // Enter does nothing.
    void OnTopUp();

protected:
    void InitControls() override;
    bool TakeMember(const members::MemberCardState& member) override;

private:
    QComboBox* m_comboMonth = nullptr;
};
