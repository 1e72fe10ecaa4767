#pragma once
// "超市来宾登记": the shop's sale entry. Each scanned or typed item code,
// completed by Return, adds one line with the quantity typed before it;
// 结账 opens the checkout, after which the entry is empty for the next
// customer. Lines live only here until a checkout succeeds.

#include <consumption/ShopSale.h>

#include <QDialog>
#include <QString>

#include <vector>

class CCoolHeaderCtrl;
class CDragDropListCtrl;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CDlgCsLbdj : public QDialog {
    Q_OBJECT
public:
    explicit CDlgCsLbdj(QWidget* parent = nullptr);
    void UpdateData(bool save = true);

    QString m_strItemCode;     // 1109 "商品代码" (Return ends a code)
    double m_fQuantity = 1.0;  // 1111 "商品数量"
    double m_fTotal = 0.0;     // 1112 "总金额"

    const std::vector<CShopLine>& Lines() const { return m_lines; }
    CDragDropListCtrl* List() const { return m_list; }
    QPlainTextEdit* CodeEdit() const { return m_editCode; }

public slots:
    void OnInitDialog();
    // Every change of the code: a code ended by Return adds its item.
    void OnChangeItemCode();
    // "删  除": the marked line leaves the sale.
    void OnDelete();
    // "结   账": the checkout of the lines.
    void OnCheckout();
    // Enter does nothing.
    void OnOK() {}

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowTotal();
    void ResetEntry();

    QPlainTextEdit* m_editCode = nullptr;
    QLineEdit* m_editQuantity = nullptr;
    QLineEdit* m_editTotal = nullptr;
    CDragDropListCtrl* m_list = nullptr;
    CCoolHeaderCtrl* m_header = nullptr;
    QPushButton* m_btnCheckout = nullptr;
    QPushButton* m_btnDelete = nullptr;
    std::vector<CShopLine> m_lines;
    // The bill number of the lines' checkout, kept from one checkout to the
    // next until one settles them: a checkout whose answer was lost is
    // found again under it, never settled twice under a new one.
    QString m_strBillNo;
    bool m_initialised = false;
    bool m_resetting = false;
};
