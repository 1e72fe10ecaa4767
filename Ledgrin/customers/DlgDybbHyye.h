#pragma once
// 会员余额: the stored value and points of every member, or of one
// grade, with the grade's name and the total of the balances; export only.
// The page has no period and does not print. A million members are listed
// a page at a time; export takes them all.

#include <customers/CustomerContext.h>

#include <reports/ReportPage.h>

class QComboBox;

class CDlgDybbHyye : public reports::CReportPage {
    Q_OBJECT
public:
    explicit CDlgDybbHyye(const customers::CustomerContext& context, QWidget* parent = nullptr);

    QComboBox* GradeCombo() const { return m_cmbGrade; }

protected:
    reports::RowPagesMaker RowPages() override;
    // Every member of the grade, whatever the period shows.
    CGlobal::ReadSize QuerySize() const override { return CGlobal::ReadSize::Long; }
    CGlobal* RowsGlobal() const override { return m_customers.memberGlobal; }

private:
    customers::CustomerContext m_customers;
    QComboBox* m_cmbGrade = nullptr; // 1043
};
