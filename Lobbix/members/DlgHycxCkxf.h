#pragma once
// The count-card uses (the uses left after each) of a period (dialog 309 "次卡消费查询"), with export.
// Opened by the frame (查询 > 次卡消费查询, right 24).

#include "MemberHistoryQuery.h"

class CDlgHycxCkxf : public CMemberHistoryQuery {
    Q_OBJECT
public:
    explicit CDlgHycxCkxf(QWidget* parent = nullptr);

private:
    static QStringList Cells(CADORecordset& rs);
};
