#pragma once
// "超市来宾登记": the shop's sale entry. Each scanned or typed item code,
// completed by Return, adds one line with the quantity typed before it;
// 结账 opens the checkout, after which the entry is empty for the next
// customer. Lines live only here until a checkout succeeds.
//
// Every checkout of the sale settles through the sale's one press series
// (Varnik/PressSeries.h): after a checkout whose outcome is not known the
// next one looks it up first; found settled, the lines it settled leave
// the sale and what was scanned or deleted since is a sale of its own,
// settled by a later checkout on a bill of its own.

#include <consumption/ShopSale.h>

#include <Varnik/PressSeries.h>

#include <QDialog>
#include <QString>

#include <memory>
#include <set>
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
    // The series every checkout of the sale presses through.
    PressSeries& Presses() { return m_presses; }
    // The bill numbers its checkouts take as they open, a new one at each
    // opening; what a bill settles is known by the key of its press, never
    // by the number.
    const std::shared_ptr<shop::BillNumbering>& BillNumbers() const { return m_billNumbers; }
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
    int m_nLastEntry = 0;
    PressSeries m_presses{QStringLiteral("shopsale")};
    std::shared_ptr<shop::BillNumbering> m_billNumbers = std::make_shared<shop::BillNumbering>();
    // The lines (their entries) of the checkout whose outcome is not known.
    std::set<int> m_pressedEntries;
    bool m_initialised = false;
    bool m_resetting = false;
};
