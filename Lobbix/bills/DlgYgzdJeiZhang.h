#pragma once
// "已挂帐单结账": settles one bill that a checkout put on account. Shows the
// bill's numbers and lines, computes the list total, the minimum charge,
// the amount due and the change as the checkout does, identifies a member
// by the card reader or "手动录入", prints the voucher ("打印账单") and settles
// ("结   账"), which closes the dialog. 结账 posts through the dialog's
// press series: after a press whose outcome is not known the next one looks
// it up first, and a bill found settled by it closes the dialog.
//
// Opened by CDlgGuaZhangZhangDan: construct, set m_strBillNoArg, RunModal.
// The bill shows once read off the window's thread; its buttons wait for it.

#include <bills/OnAccountSettlement.h>
#include <Varnik/PressSeries.h>
#include <money/StoredValueBack.h>

#include <QDialog>
#include <QString>

#include <memory>

class CComCtrlEx;
class CIc4442Card;
class CPaymentPanel;
class QLineEdit;
class QTreeWidget;
namespace platform {
class InputDuringRead;
}

class CDlgYgzdJeiZhang : public QDialog {
    Q_OBJECT
public:
    explicit CDlgYgzdJeiZhang(QWidget* parent = nullptr);
    ~CDlgYgzdJeiZhang() override;

    // true: the typed amounts and the rate through the amount parser; false
    // (told already, nothing changed) at the first refused one.
    bool UpdateData(bool save = true);

    QString m_strMemberNo;       // 1061 "会员编号："
    QString m_strMemberName;     // 1066 "会员姓名："
    double m_fCardBalance = 0;   // 1067 "卡上余额："
    double m_fPoints = 0;        // 1068 "当前积分：" (hidden)
    double m_fListTotal = 0;     // 1062 "合计"
    double m_fAmountDue = 0;     // 1059 "结算金额"
    double m_fPaidBefore = 0;    // 1069 "已交"
    double m_fRate = 0;          // 1116 "折扣"
    double m_fAllowance = 0;     // 1065 "折让"
    double m_fCash = 0;          // 1140 "现金支付"
    double m_fVoucher = 0;       // 1141 "代金券支付"
    double m_fStoredValue = 0;   // 1143 "储值卡支付"
    double m_fBankCard = 0;      // 1142 "信用卡支付"
    QString m_strDocNo;          // 1144 "单据号"
    double m_fChange = 0;        // 1136 "找零": cash only
    double m_fStoredValueBack = 0; // 1137 "退回储值卡": what goes back to stored value, not cash
    QString m_strBillNo;         // 1167 "账单"
    double m_fMinCharge = 0;     // 1063 "最低消费额"
    double m_fMinAdjust = 0;     // 1064 "最低消费调整"
    QString m_strBillNoArg;      // set by the caller
    int m_bAllItemsDiscount = 0; // nQbzk of the member's grade
    double m_fMinimum = 0;       // the minimum charge the totals use

    const bills::OnAccountBill& Bill() const { return m_bill; }
    // The bill's stored value and whose it is, as loaded.
    const lobbix::BillStoredValue& StoredOnBill() const { return m_storedOnBill; }
    QTreeWidget* List() const { return m_list; }

public slots:
    void OnInitDialog();
    void ComputeListTotal();
    // Each reads the typed values first; false when one was refused.
    bool ComputeTotals();
    // Reads m_storedOnBill as the bill now stands; a read error is told.
    void ReadStoredOnBill();
    bool ComputeChange();
    // Loads a member by card number: its balance, points and the grade's rate.
    bool LoadMember(const QString& cardNo);
    void OnManualEntry();
    void OnCardNoRead();
    void OnPrintBill();
    void OnSettle();
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The bill and its stored value are read off the window's thread as the
    // dialog opens, the stored value's member after them on the member
    // database; the buttons and the card readers act once all is shown.
    // What the clerk typed meanwhile (`typed`) stays.
    void EnableBillButtons(bool enable);
    bool BillShown() const;
    void ShowBill(bills::OnAccountBill bill);
    void ReadStoredMember(std::shared_ptr<platform::InputDuringRead> typed);
    void ShowStoredOnBill(const std::shared_ptr<platform::InputDuringRead>& typed);
    std::vector<const CBillItem*> Lines() const;
    bills::OnAccountInput SettlementInput() const;

    bills::OnAccountBill m_bill;
    lobbix::BillStoredValue m_storedOnBill;
    PressSeries m_presses{QStringLiteral("onaccount")};
    // The member's IC card, while the venue uses IC cards.
    std::unique_ptr<CIc4442Card> m_icCard;
    // The bill's amounts, the payments and the document number.
    CPaymentPanel* m_payment = nullptr;
    QLineEdit* m_editMemberNo = nullptr;
    QLineEdit* m_editMemberName = nullptr;
    QLineEdit* m_editCardBalance = nullptr;
    QLineEdit* m_editPoints = nullptr;
    QLineEdit* m_editListTotal = nullptr;
    QLineEdit* m_editAmountDue = nullptr;
    QLineEdit* m_editPaidBefore = nullptr;
    QLineEdit* m_editRate = nullptr;
    QLineEdit* m_editAllowance = nullptr;
    QLineEdit* m_editCash = nullptr;
    QLineEdit* m_editVoucher = nullptr;
    QLineEdit* m_editStoredValue = nullptr;
    QLineEdit* m_editBankCard = nullptr;
    QLineEdit* m_editDocNo = nullptr;
    QLineEdit* m_editChange = nullptr;
    QLineEdit* m_editStoredValueBack = nullptr;
    QLineEdit* m_editBillNo = nullptr;
    QLineEdit* m_editMinCharge = nullptr;
    QLineEdit* m_editMinAdjust = nullptr;
    QTreeWidget* m_list = nullptr;
    QTreeWidget* m_tree = nullptr;
    std::unique_ptr<CComCtrlEx> m_cardReader;
    bool m_initialised = false;
};
