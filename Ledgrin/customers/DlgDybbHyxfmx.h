#pragma once
// 会员消费明细: every spending record of a period grouped by member
// number, each member closed by 单项汇总, then 汇总; export and portrait print.

#include <customers/CustomerContext.h>

#include <reports/ReportPage.h>

class CDlgDybbHyxfmx : public reports::CReportPage {
    Q_OBJECT
public:
    explicit CDlgDybbHyxfmx(const customers::CustomerContext& context, QWidget* parent = nullptr);

protected:
    reports::RowsRead QueryRead() override;
    CGlobal* RowsGlobal() const override { return m_customers.memberGlobal; }

private:
    customers::CustomerContext m_customers;
};
