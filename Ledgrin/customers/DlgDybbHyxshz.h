#pragma once
// 会员销售汇总: the members' spending of a period per salesperson with
// the grand total; export, portrait print and a chart of the checked rows.

#include <customers/CustomerContext.h>

#include <reports/ReportPage.h>

class CDlgDybbHyxshz : public reports::CReportPage {
    Q_OBJECT
public:
    explicit CDlgDybbHyxshz(const customers::CustomerContext& context, QWidget* parent = nullptr);

protected:
    reports::RowsRead QueryRead() override;
    CGlobal* RowsGlobal() const override { return m_customers.memberGlobal; }

private:
    customers::CustomerContext m_customers;
};
