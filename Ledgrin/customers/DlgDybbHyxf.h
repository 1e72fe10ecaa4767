#pragma once
// 会员消费: the member-card movements (top-ups and spendings) of a period,
// by grade and venue (分店), grouped by venue and recorded member name, with
// 汇总; export and portrait print.

#include <customers/CustomerContext.h>

#include <reports/ReportPage.h>

class QComboBox;

class CDlgDybbHyxf : public reports::CReportPage {
    Q_OBJECT
public:
    explicit CDlgDybbHyxf(const customers::CustomerContext& context, QWidget* parent = nullptr);

    QComboBox* GradeCombo() const { return m_cmbGrade; }
    QComboBox* VenueCombo() const { return m_cmbVenue; }

protected:
    reports::RowsRead QueryRead() override;
    CGlobal* RowsGlobal() const override { return m_customers.memberGlobal; }

private:
    customers::CustomerContext m_customers;
    QComboBox* m_cmbGrade = nullptr; // 1043
    QComboBox* m_cmbVenue = nullptr; // 1044
};
