#pragma once
// The page 出库汇总: per item with stock-out or recipe moves in the period
// (optionally of one venue kind and consumption type) the net issue and the
// recipe consumption, each valued at the present settlement price, then
// 汇总; chart of the checked rows, export and portrait print.

#include <reports/ReportPage.h>

class QComboBox;

class CDlgDybbSpckhz : public reports::CReportPage {
    Q_OBJECT
public:
    explicit CDlgDybbSpckhz(const reports::ReportContext& context, QWidget* parent = nullptr);
    QComboBox* m_cmbSystem = nullptr;
    QComboBox* m_cmbType = nullptr;

public slots:
    void OnSystemChanged();

protected:
    // Table and footer in 12 pt, text lines in 10 pt (the frame's are 8 and 12).
    void OnReportBeginPrint(QPainter* painter, CPrintInfo* info) override;
    reports::RowsRead QueryRead() override;
};
