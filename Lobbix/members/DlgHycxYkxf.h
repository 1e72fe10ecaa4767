#pragma once
// The month-card uses of a period (dialog 310 "月卡消费查询"), with export.
// Opened by the frame (查询 > 月卡消费查询, right 24).

#include "MemberHistoryQuery.h"

class CDlgHycxYkxf : public CMemberHistoryQuery {
    Q_OBJECT
public:
    explicit CDlgHycxYkxf(QWidget* parent = nullptr);

private:
    static QStringList Cells(CADORecordset& rs);
};
