#pragma once
// The count-card top-ups of a period (dialog 307 "次卡充值查询"), with export.
// Opened by the frame (查询 > 次卡充值查询, right 24).

#include "MemberHistoryQuery.h"

class CDlgHycxCkcz : public CMemberHistoryQuery {
    Q_OBJECT
public:
    explicit CDlgHycxCkcz(QWidget* parent = nullptr);

private:
    static QStringList Cells(CADORecordset& rs);
};
