#pragma once
// The page 入库汇总: per item with stock-in moves in the period (optionally
// of one venue kind and consumption type) the net quantity bought, its value
// at the prices of the moves and at the present settlement price, then
// 汇总; chart of the checked rows, export and portrait print.

#include <reports/ReportPage.h>

class QComboBox;

class CDlgDybbRkhz : public reports::CReportPage {
    Q_OBJECT
public:
    explicit CDlgDybbRkhz(const reports::ReportContext& context, QWidget* parent = nullptr);
    QComboBox* m_cmbSystem = nullptr;
    QComboBox* m_cmbType = nullptr;

public slots:
    void OnSystemChanged();

protected:
    // Table and footer in 12 pt, text lines in 10 pt (the frame's are 8 and 12).
    void OnReportBeginPrint(QPainter* painter, CPrintInfo* info) override;
    reports::RowsRead QueryRead() override;
};
