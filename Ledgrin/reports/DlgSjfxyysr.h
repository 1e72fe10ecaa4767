#pragma once
// The analysis page 营业收入: for each chosen period, the revenue of the bills
// settled in it (whatever their state) for all venue kinds together and
// for each venue kind, side by side on a bar chart.

#include <reports/AnalysisPage.h>

class CDlgSjfxyysr : public reports::CAnalysisPage {
    Q_OBJECT
public:
    explicit CDlgSjfxyysr(const reports::ReportContext& context, QWidget* parent = nullptr);

public slots:
    void OnAnalyse() override;
};
