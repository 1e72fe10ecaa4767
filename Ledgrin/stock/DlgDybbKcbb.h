#pragma once
// The page 库存报表: the stock moves of one class (商品入库, 商品出库 or
// 标量出库) in a period, optionally of one venue kind and consumption type,
// item by item at the items' present settlement prices, with a subtotal
// per item and a total; export and portrait print, no chart.

#include <reports/ReportPage.h>

class QComboBox;

class CDlgDybbKcbb : public reports::CReportPage {
    Q_OBJECT
public:
    // `wholeQuantities`: KCXSW is 0, quantities show without decimals.
    CDlgDybbKcbb(const reports::ReportContext& context, bool wholeQuantities, QWidget* parent = nullptr);
    QComboBox* m_cmbSystem = nullptr;
    QComboBox* m_cmbType = nullptr;
    QComboBox* m_cmbKind = nullptr; // 1112 操作: item data is the move class

public slots:
    void OnSystemChanged();

protected:
    reports::RowPagesMaker RowPages() override;

private:
    bool m_bWholeQuantities;
};
