#pragma once
// The page 退货列表: the lines the front desk took back in the previous
// business day (or any period), by venue kind, item and time, with 汇总;
// export and portrait print.

#include <reports/ReportPage.h>

class CDlgDybbThbb : public reports::CReportPage {
    Q_OBJECT
public:
    explicit CDlgDybbThbb(const reports::ReportContext& context, QWidget* parent = nullptr);

protected:
    reports::RowsRead QueryRead() override;
};
