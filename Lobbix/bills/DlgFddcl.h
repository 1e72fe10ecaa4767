#pragma once
// "反打单" of a number-mode bill (venue kinds 2 to 6): the bill's numbers,
// its lines and the payment split of its header. A double click on a line
// corrects its unit price and quantity (stored at once, logged); "结   账(F2)"
// stores the split when it balances and ends with IDOK; "打印账单(F4)"
// reprints the bill on the receipt printer. Both writes post through the
// dialog's press series: after a press whose outcome is not known the next
// one looks it up first, and a write found standing is what the dialog
// then holds as loaded.
//
// Opened by CDlgFdd: construct, set m_strKdh, RunModal. The bill shows once
// read off the window's thread; its buttons wait for it, and a bill that
// could not be read is told so at 结账.

#include <bills/ClosedBill.h>
#include <Varnik/PressSeries.h>

#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;
class QPushButton;
class QTreeWidget;

class CDlgFddcl : public QDialog {
    Q_OBJECT
public:
    explicit CDlgFddcl(QWidget* parent = nullptr);

    // true: controls to members through the amount parser; false (told
    // already, nothing changed) at the first refused amount.
    bool UpdateData(bool save = true);

    double m_fFkje = 0; // 1178 "付款金额"
    double m_fXszr = 0; // 1145 "销售折让"
    QString m_strBz;    // 1076 "备注"
    double m_fXj = 0;   // 1140 "现金支付"
    double m_fDjq = 0;  // 1141 "代金券支付"
    double m_fHyk = 0;  // 1143 "储值卡支付"
    double m_fYhk = 0;  // 1142 "信用卡支付"
    QString m_strKdh;   // the bill, set by the caller
    QString m_strKdsj;  // dtkdsj

    const bills::ClosedBill& Bill() const { return m_bill; }
    QTreeWidget* List() const { return m_list; }
    QTreeWidget* Tree() const { return m_tree; }

public slots:
    // Loads the bill; runs on first show unless called before.
    void OnInitDialog();
    void LoadBill();
    void OnSettle();
    void OnPrint();
    // Edits the line of the list's selected row.
    void OnDblclkList();
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The bill is read off the window's thread as the dialog opens; what
    // acts on it is enabled once it is shown.
    void EnableBillButtons(bool enable);
    QPushButton* Button(int id) const;
    void ShowBill(bills::ClosedBill bill);
    void ShowLine(int row);
    // What the press series answered, told; true when this press posted
    // (its own result to be told next). A write of this dialog found
    // standing becomes what the dialog holds as loaded.
    bool Answered(const PressAnswer& answer);

    bills::ClosedBill m_bill;
    // One series per button that posts: 结账 and a line's edit.
    PressSeries m_presses{QStringLiteral("resettle")};
    PressSeries m_linePresses{QStringLiteral("resettleline")};
    // The write of the press whose outcome is not known.
    std::optional<bills::ResettleInput> m_pressedSplit;
    std::optional<bills::LineEditInput> m_pressedLine;
    QLineEdit* m_editFkje = nullptr;
    QLineEdit* m_editXszr = nullptr;
    QLineEdit* m_editBz = nullptr;
    QLineEdit* m_editXj = nullptr;
    QLineEdit* m_editDjq = nullptr;
    QLineEdit* m_editHyk = nullptr;
    QLineEdit* m_editYhk = nullptr;
    QTreeWidget* m_list = nullptr;
    QTreeWidget* m_tree = nullptr;
    bool m_initialised = false;
};
