#pragma once
// The page 销售提成: every bill line of the period that carries a sales
// commission, optionally of one venue kind and one salesperson, by time,
// with 总计; export and portrait print.

#include <reports/ReportPage.h>

class QComboBox;

class CDlgDybbTchz : public reports::CReportPage {
    Q_OBJECT
public:
    explicit CDlgDybbTchz(const reports::ReportContext& context, QWidget* parent = nullptr);
    QComboBox* m_cmbSystem = nullptr;
    QComboBox* m_cmbSalesperson = nullptr;

protected:
    reports::RowsRead QueryRead() override;
};
