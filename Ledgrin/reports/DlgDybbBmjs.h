#pragma once
// The page 部门结算: every bought, gift and free line of the period, of every
// department or one, by department, venue kind, item and time, runs of one
// item closed by 单项汇总, then 汇总; export and landscape print.

#include <reports/ReportPage.h>

class QComboBox;

class CDlgDybbBmjs : public reports::CReportPage {
    Q_OBJECT
public:
    explicit CDlgDybbBmjs(const reports::ReportContext& context, QWidget* parent = nullptr);
    QComboBox* m_cmbDepartment = nullptr;

protected:
    reports::RowsRead QueryRead() override;
};
