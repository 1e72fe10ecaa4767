#pragma once
// The page 销售员汇总: the sales commission of each salesperson over the
// period, optionally of one venue kind, with 总计; chart of the checked
// rows, export and portrait print.

#include <reports/ReportPage.h>

class QComboBox;

class CDlgXsryhz : public reports::CReportPage {
    Q_OBJECT
public:
    explicit CDlgXsryhz(const reports::ReportContext& context, QWidget* parent = nullptr);
    QComboBox* m_cmbSystem = nullptr;

protected:
    reports::RowsRead QueryRead() override;
};
