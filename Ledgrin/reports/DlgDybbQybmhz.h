#pragma once
// The page 企业部门汇总: one row per department of the venue with the
// amount of its lines in the period and the split into paid, discount,
// gift and free, then 汇总; chart, export and portrait print.

#include <reports/ReportPage.h>

class CDlgDybbQybmhz : public reports::CReportPage {
    Q_OBJECT
public:
    explicit CDlgDybbQybmhz(const reports::ReportContext& context, QWidget* parent = nullptr);

protected:
    reports::RowsRead QueryRead() override;
};
