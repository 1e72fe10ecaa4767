#pragma once
// The page 库存汇总: per item with moves in the period (optionally of one
// venue kind and consumption type) the quantity that came in, went out and
// was consumed by recipe. Chart of the checked rows; the export adds the
// opening balance 0 and each row's closing balance. The page shows no
// print button but prints when the host prints it.

#include <reports/ReportPage.h>

class QComboBox;

class CDlgDybbKchz : public reports::CReportPage {
    Q_OBJECT
public:
    explicit CDlgDybbKchz(const reports::ReportContext& context, QWidget* parent = nullptr);
    QComboBox* m_cmbSystem = nullptr;
    QComboBox* m_cmbType = nullptr; // 全部类型 carries 0 here

public slots:
    void OnSystemChanged();

protected:
    reports::RowsRead QueryRead() override;
};
