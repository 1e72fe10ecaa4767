#pragma once
// Checkout of hand tags, boxes and tables (venue kinds 2 to 5): the cashier
// types a number, the dialog loads the whole open bill it belongs to (every
// number with its time charges, the consumption and gift lines), keeps the
// totals and change in step with what is typed, prints the voucher and
// settles the bill as paid, on account, free or void.
//
// Opened by the board: construct on the stack, set m_strNumber to the
// selected number when the preselect setting Dbbh is 1 (else leave it
// empty), RunModal. The dialog loads that number's bill when it starts,
// and a number typed once it is whole, off the window's thread
// (varnik::LoadOnOpening): it shows at once, "读取中…" while the bill is
// read, its payment and presses off until the bill is shown.
// It ends with IDOK after "单个结账(F3)", IDCANCEL after a settlement, a
// deposit ("预收押金(F7)"), Esc or the close box.
//
// 预收押金 and 结账 post through the dialog's press series: after a press
// whose outcome is not known the next one looks it up first, and a deposit
// or settlement found standing closes the dialog, so the bill is opened
// again as it now stands.

#include <tags/CheckoutSettlement.h>

#include <Varnik/PressSeries.h>
#include <money/StoredValueBack.h>

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class CBillItem;
class CComCtrlEx;
class CPaymentPanel;
class CIc4442Card;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace platform {
class OpeningLoadNotice;
}

class CDlgCflbjz : public QDialog {
    Q_OBJECT
public:
    explicit CDlgCflbjz(QWidget* parent = nullptr);
    ~CDlgCflbjz() override;

    // true: controls to members. Every amount and the rate go through the
    // amount parser; at the first text it refuses, the refusal is shown,
    // that edit gets the focus, no member changes and the result is false:
    // the caller stops. false: members to controls.
    bool UpdateData(bool save = true);

    // Values, bound to their controls.
    QString m_strNumber;        // 1033 "请输入结账牌号"
    QString m_strMemberNo;      // 1061 "会员编号："
    QString m_strMemberName;    // 1066 "会员姓名："
    double m_fCardBalance = 0;  // 1067 "卡上余额："
    double m_fPoints = 0;       // 1068 "当前积分：" (hidden)
    double m_fTotal = 0;        // 1062 "合计"
    double m_fToSettle = 0;     // 1059 "结算金额"
    double m_fPaid = 0;         // 1069 "已交"
    double m_fDiscountRate = 0; // 1116 "折扣"
    double m_fAllowance = 0;    // 1065 "折让"
    double m_fCash = 0;         // 1140 "现金支付"
    double m_fVoucher = 0;      // 1141 "代金券支付"
    double m_fStoredValue = 0;  // 1143 "储值卡支付"
    double m_fCreditCard = 0;   // 1142 "信用卡支付"
    QString m_strDocNo;         // 1144 "单据号"
    double m_fChange = 0;       // 1136 "找零": cash only
    double m_fStoredValueBack = 0; // 1137 "退回储值卡": what goes back to stored value, not cash
    int m_nCheckoutKind = 0;    // radios 1126..1129: CheckoutKind
    int m_bNeedsCleaning = 0;   // 1208 "需要清洁"
    int m_nPrintCount = 0;      // 1228, read-only
    double m_fMinCharge = 0;    // 1063 "最低消费额"
    double m_fMinAdjust = 0;    // 1064 "最低消费调整"
    double m_fRoomFee = 0;      // 1070 "包间费"
    QString m_strRemark;        // 1076 "备注"
    QString m_strMemberGrade;   // 1071 "会员等级："

    // State of the loaded bill.
    QString m_strBillNo;        // strkdh; empty until a bill is loaded
    lobbix::LinesStamp m_lineStamp;       // tbl_jz_bkxfb rows loaded
    lobbix::BillStoredValue m_storedOnBill; // the bill's stored value and whose it is, as loaded
    int m_nGradeAllDiscount = 0; // nQbzk of the member's grade
    double m_fMinChargeSum = 0; // M
    QString m_strOpenTime;      // dtkdsj, "%Y-%m-%d %H:%M:%S"
    CIc4442Card* m_pIcCard = nullptr; // owned
    // One series per button that posts: 结账 and 预收押金.
    PressSeries m_presses{QStringLiteral("numbercheckout")};
    PressSeries m_depositPresses{QStringLiteral("numberdeposit")};
    // A usage record of the bill loaded (nkdbhsysy), 0 when none: a bill
    // merged away is found in the bill it became part of.
    int m_nUsageKey = 0;

    // The bill line of row `row`, or null. The dialog owns the lines; a
    // row of the list only names its line.
    CBillItem* ItemAt(int row) const;
    int RowCount() const;
    bool BillLoaded() const { return !m_strBillNo.isEmpty(); }
    // The bill that holds the loaded bill's numbers now (after a merge, the
    // bill it became part of); empty when that cannot be read.
    QString MergedInto() const;

    // Loads `memberNo` from the member database into the member fields and
    // the grade's discount, recomputes and enables "储值卡支付". False when
    // there is no such member or a typed amount was refused. Every member
    // source (card reader, IC card, manual entry) ends here.
    bool LoadMember(const QString& memberNo);

public slots:
    // Sets up the controls by the venue's card medium and loads the bill of
    // the number passed in. Runs on first show unless called before.
    void OnInitDialog();
    // Loads the bill of the number typed when it is an occupied number of
    // this venue kind, off the window's thread; once shown, the number edit
    // is disabled. A read that fails is told, and nothing of it shown.
    void LoadBill();
    // The number edit changed: loads as soon as the text is a whole
    // occupied number that no longer number begins with (looked up off the
    // window's thread with the bill).
    void OnChangeNumber();
    // Enter does nothing, except in the number edit, where it loads.
    void OnOK();
    void OnCancel();

    void EnableBillControls(bool bLoaded);
    // Each takes the typed values first; false (nothing computed) when one
    // was refused.
    bool ComputeGrossTotal();
    bool ComputeTotals();
    // Reads m_storedOnBill as the bill now stands; a read error is told.
    void ReadStoredOnBill();
    bool ComputeChange();
    void OnKillFocusDiscount();

    // "打印账单(F4)": the voucher of the chosen kind; counted only when the
    // printer took it whole.
    void OnPrintBill();
    // "结   账(F2)": settles the bill; closes with IDCANCEL when written.
    void OnSettle();
    // "单个结账(F3)": the typed number leaves the bill; closes with IDOK.
    void OnSingleCheckout();
    // "全选", "全不选".
    void OnSelectAll();
    void OnSelectNone();
    // "设置折扣": the rate of CDlgCfjzSzzkl becomes the factor of every
    // ticked line of kind 0, 1, 2 or 5 (gifts keep theirs), then the totals
    // and the change are computed again. Nothing is written here.
    void OnSetDiscount();
    // "手动录入": member number and password through CDlgHyjzsr.
    void OnManualEntry();
    // "读取": the IC member card.
    void OnReadCard();
    // WM_CARDNO_READ: a number from the serial card reader.
    void OnCardNoRead();
    // "预收押金(F7)": the amounts typed are taken as a part payment on the
    // open bill (CheckoutDeposit), then the deposit receipt is printed and
    // the dialog closes with IDCANCEL. A refusal takes nothing and the
    // dialog stays.
    void OnDeposit();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Where the clerk starts typing: the payment once a bill is loaded.
    QWidget* FirstField() const;
    CheckoutSettlementInput SettlementInput(const QDateTime& now) const;
    void ShowSettlementRefusal(const SettlementResult& result);
    // Why the loaded bill takes no `action` ("收取押金", "结账") now: merged
    // into another bill (named), gone, or settled.
    QString NotOpenText(const QString& action) const;
    QDateTime ServerTime() const;
    // Reads the bill of the number typed off the window's thread; with
    // `whole`, only once the text is a whole occupied number no longer
    // number begins with, and nothing told when it is not.
    void StartLoad(bool whole);
    void FreeBillItems();
    void ShowLine(int row);

    // The amounts, the document number and the remark.
    CPaymentPanel* m_payment = nullptr;
    QLineEdit* m_editNumber = nullptr;
    QLineEdit* m_editMemberNo = nullptr;
    QLineEdit* m_editMemberName = nullptr;
    QLineEdit* m_editCardBalance = nullptr;
    QLineEdit* m_editPoints = nullptr;
    QLineEdit* m_editTotal = nullptr;
    QLineEdit* m_editToSettle = nullptr;
    QLineEdit* m_editPaid = nullptr;
    QLineEdit* m_editDiscount = nullptr;
    QLineEdit* m_editAllowance = nullptr;
    QLineEdit* m_editCash = nullptr;
    QLineEdit* m_editVoucher = nullptr;
    QLineEdit* m_editStoredValue = nullptr;
    QLineEdit* m_editCreditCard = nullptr;
    QLineEdit* m_editDocNo = nullptr;
    QLineEdit* m_editChange = nullptr;
    QLineEdit* m_editStoredValueBack = nullptr;
    QLineEdit* m_editPrintCount = nullptr;
    QLineEdit* m_editMinCharge = nullptr;
    QLineEdit* m_editMinAdjust = nullptr;
    QLineEdit* m_editRoomFee = nullptr;
    QLineEdit* m_editRemark = nullptr;
    QLineEdit* m_editGrade = nullptr;
    QCheckBox* m_checkCleaning = nullptr;
    QButtonGroup* m_kindGroup = nullptr;

    QPushButton* m_btnDeposit = nullptr;
    QPushButton* m_btnRead = nullptr;
    QPushButton* m_btnManualEntry = nullptr;
    QPushButton* m_btnSetDiscount = nullptr;
    QPushButton* m_btnSelectNone = nullptr;
    QPushButton* m_btnSelectAll = nullptr;
    QPushButton* m_btnPrintBill = nullptr;
    QPushButton* m_btnCheckout = nullptr;
    QPushButton* m_btnSingleCheckout = nullptr;
    QTreeWidget* m_listBill = nullptr;
    // The bill's lines in list order; row i of m_listBill shows line i.
    std::vector<std::unique_ptr<CBillItem>> m_billItems;
    QTreeWidget* m_treeNumbers = nullptr;
    std::unique_ptr<CComCtrlEx> m_comReader;
    platform::OpeningLoadNotice* m_notice = nullptr;
    // The rights the bill's controls need, read with the bill.
    bool m_bDiscountRight = false;
    bool m_bLineDiscountRight = false;
    bool m_bManualCardRight = false;
    bool m_initialised = false;
    bool m_loading = false;
};
