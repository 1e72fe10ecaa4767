#pragma once
// The analysis page 商品消耗: for each consumption item the manager checks,
// the quantity and the sales amount (price × quantity, any line kind) of
// each chosen period, side by side on a bar chart.

#include <reports/AnalysisPage.h>

class QTreeWidget;

class CDlgSjfxSpxh : public reports::CAnalysisPage {
    Q_OBJECT
public:
    explicit CDlgSjfxSpxh(const reports::ReportContext& context, QWidget* parent = nullptr);

    QTreeWidget* m_List = nullptr;

public slots:
    void OnAnalyse() override;
};
