#pragma once
// The month-card top-ups of a period (dialog 308 "月卡充值查询"), with export.
// Opened by the frame (查询 > 月卡充值查询, right 24).

#include "MemberHistoryQuery.h"

class CDlgHycxykcz : public CMemberHistoryQuery {
    Q_OBJECT
public:
    explicit CDlgHycxykcz(QWidget* parent = nullptr);

private:
    static QStringList Cells(CADORecordset& rs);
};
