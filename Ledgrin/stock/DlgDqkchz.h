#pragma once
// The page 当前库存汇总: every consumption item (optionally of one venue
// kind and consumption type) with its stock, settlement price and their
// product, then 汇总 with the value of the stock on hand. No period: it
// reads the counts as they are at 查询. Chart, export and portrait print.

#include <reports/ReportPage.h>

class QComboBox;

class CDlgDqkchz : public reports::CReportPage {
    Q_OBJECT
public:
    explicit CDlgDqkchz(const reports::ReportContext& context, QWidget* parent = nullptr);
    QComboBox* m_cmbSystem = nullptr;
    QComboBox* m_cmbType = nullptr;

public slots:
    void OnSystemChanged();

protected:
    // Table and footer in 12 pt, text lines in 10 pt (the frame's are 8 and 12).
    void OnReportBeginPrint(QPainter* painter, CPrintInfo* info) override;
    reports::RowsRead QueryRead() override;
    // The stock of every item now: its rows follow no period.
    CGlobal::ReadSize QuerySize() const override { return CGlobal::ReadSize::Long; }
    QString ChartTitle() const override;
};
