#pragma once
// 会员销售明细: every spending record of a period grouped by
// salesperson, each closed by 单项汇总, then 汇总; export and portrait print.

#include <customers/CustomerContext.h>

#include <reports/ReportPage.h>

class CDlgDybbHyxsmx : public reports::CReportPage {
    Q_OBJECT
public:
    explicit CDlgDybbHyxsmx(const customers::CustomerContext& context, QWidget* parent = nullptr);

protected:
    reports::RowsRead QueryRead() override;
    CGlobal* RowsGlobal() const override { return m_customers.memberGlobal; }

private:
    customers::CustomerContext m_customers;
};
