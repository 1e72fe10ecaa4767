#pragma once
// The page 营业收入: the bills of the previous business day (or any period),
// optionally of one venue kind and one state, one row per bill with its
// numbers, payment split, state, deposit and settlement, then 汇总; the
// period applies to the open time for 全部 and 开单 and to the settle time
// otherwise. A double click opens the bill's detail; the administrator
// (account 1) can delete a bill after confirming, which removes its lines
// in one transaction, logs its number and queries the list again. Prints
// through the page's print layout (pset2.dat).

#include <reports/ReportPage.h>

class QComboBox;

class CDlgDybbYysr : public reports::CReportPage {
    Q_OBJECT
public:
    explicit CDlgDybbYysr(const reports::ReportContext& context, QWidget* parent = nullptr);

    QComboBox* m_cmbSystem = nullptr;
    QComboBox* m_cmbState = nullptr;
    int SelectionMark() const;

public slots:
    void OnDblclkList();
    void OnContextMenu(const QPoint& position);
    void OnDeleteBill();

protected:
    reports::RowPagesMaker RowPages() override;
};
