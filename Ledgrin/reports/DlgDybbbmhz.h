#pragma once
// The page 部门汇总: for a period and every department or one, one row per
// item name with its price, quantity, amount and the amount's split into
// paid, discount, gift and free, then 汇总; chart, export and portrait print.

#include <reports/ReportPage.h>

class QComboBox;

class CDlgDybbbmhz : public reports::CReportPage {
    Q_OBJECT
public:
    explicit CDlgDybbbmhz(const reports::ReportContext& context, QWidget* parent = nullptr);
    QComboBox* m_cmbDepartment = nullptr;

protected:
    reports::RowsRead QueryRead() override;
};
