#pragma once
// The page 商品消耗: every bought, gift and free line of the period,
// optionally of one venue kind and consumption type, each kind in runs of
// one item closed by 单项汇总, then 汇总; export and landscape print.

#include <reports/ReportPage.h>

class QComboBox;

class CDlgDybbSpxh : public reports::CReportPage {
    Q_OBJECT
public:
    explicit CDlgDybbSpxh(const reports::ReportContext& context, QWidget* parent = nullptr);
    QComboBox* m_cmbSystem = nullptr;
    QComboBox* m_cmbType = nullptr;

public slots:
    void OnSelchangeSystem();

protected:
    reports::RowsRead QueryRead() override;
};
