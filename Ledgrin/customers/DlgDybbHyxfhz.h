#pragma once
// 会员消费汇总: each member's spending in a period with the grand total;
// export, portrait print and a chart of the checked members by name.

#include <customers/CustomerContext.h>

#include <reports/ReportPage.h>

class CDlgDybbHyxfhz : public reports::CReportPage {
    Q_OBJECT
public:
    explicit CDlgDybbHyxfhz(const customers::CustomerContext& context, QWidget* parent = nullptr);

public slots:
    void OnMakeChart() override;

protected:
    reports::RowsRead QueryRead() override;
    CGlobal* RowsGlobal() const override { return m_customers.memberGlobal; }

private:
    customers::CustomerContext m_customers;
};
