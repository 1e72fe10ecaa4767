#pragma once
// The page 商品消耗汇总: one row per item name of the period, optionally of
// one venue kind and consumption type, with quantity, price, amount and
// its split into paid, discount, gift and free, then 汇总; chart, export
// and portrait print.

#include <reports/ReportPage.h>

class QComboBox;

class CDlgDybbSpxhhz : public reports::CReportPage {
    Q_OBJECT
public:
    explicit CDlgDybbSpxhhz(const reports::ReportContext& context, QWidget* parent = nullptr);
    QComboBox* m_cmbSystem = nullptr;
    QComboBox* m_cmbType = nullptr;

public slots:
    void OnSelchangeSystem();

protected:
    reports::RowsRead QueryRead() override;
};
