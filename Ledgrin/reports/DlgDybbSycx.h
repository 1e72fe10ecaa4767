#pragma once
// The page 收银查询: the payment records of the previous business day (or
// any period), optionally of one cashier and one venue kind, by venue kind
// and cashier with a 单项汇总 after every cashier's run and 合计 at the end;
// export and printing through the page's print layout (pset1.dat). The
// administrator (account 1) can delete a single payment record from the
// list's context menu: the record is logged with what it held and the
// list is queried again, so the totals follow.

#include <reports/ReportPage.h>

class QComboBox;
class QLineEdit;

class CDlgDybbSycx : public reports::CReportPage {
    Q_OBJECT
public:
    explicit CDlgDybbSycx(const reports::ReportContext& context, QWidget* parent = nullptr);

    QString m_strLogin;
    QLineEdit* m_editLogin = nullptr;
    QComboBox* m_cmbSystem = nullptr;

    void UpdateData(bool save) override;
    // The list row the context menu and the delete work on; -1 for none.
    int SelectionMark() const;

public slots:
    // Shows the delete menu at `position` (list coordinates) when account 1
    // right-clicks a record row.
    void OnContextMenu(const QPoint& position);
    // Deletes the record of the selected row (account 1, record rows only).
    void OnDeletePayment();

protected:
    reports::RowPagesMaker RowPages() override;
};
