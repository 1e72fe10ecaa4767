#pragma once
// "来宾结账": the checkout of a shop sale. Each opening takes a new bill
// number (one cancelled stays used), off the window's thread and keyed as a
// press is (shop::TakeBillNumberOnce, varnik::LoadOnOpening): the dialog
// shows at once, "读取中…" until the number is shown, 结账 and 打印账单 off
// until then. Identifies a member by the serial card reader (or, with right
// 69, by number and password), keeps the change in step with the payment,
// prints the receipt on request and settles the sale through the sale's
// press series (CDlgCsLbdj::Presses; its own without a sale dialog).

#include <consumption/ShopSale.h>

#include <Varnik/PressSeries.h>

#include <QDialog>
#include <QString>

#include <memory>

class CComCtrlEx;
class CDlgCsLbdj;
class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {
class OpeningLoadNotice;
}

class CDlgCsLbjz : public QDialog {
    Q_OBJECT
public:
    explicit CDlgCsLbjz(QWidget* parent = nullptr);
    ~CDlgCsLbjz() override;

    // true: controls to members, each amount through the amount parser
    // (false after a refusal, shown); false: members to controls.
    bool UpdateData(bool save = true);

    double m_fTotal = 0.0;        // 1115 "总金额"
    double m_fDiscount = 1.0;     // 1116 "折扣"
    QString m_strDiscountReason;  // 1118 "折扣原因"
    double m_fSettle = 0.0;       // 1059 "结算金额"
    QString m_strRemark;          // 1076 "备注"
    double m_fAllowance = 0.0;    // 1145 "销售折让"
    double m_fCash = 0.0;         // 1140 "现金支付"
    double m_fVoucher = 0.0;      // 1141 "代金券支付"
    double m_fCredit = 0.0;       // 1142 "信用卡支付"
    double m_fStored = 0.0;       // 1143 "储值卡支付"
    QString m_strDocNo;           // 1144 "单据号"
    QString m_strMemberNo;        // 1061 "会员编号："
    CDlgCsLbdj* m_pSaleDlg = nullptr;
    QString m_strBillNo;

    // What the checkout's last press left of the sale, for the sale dialog.
    enum class SaleEnd {
        None,           // nothing settled, nothing left unknown
        Settled,        // the sale's lines are settled on m_strBillNo
        EarlierSettled, // an earlier checkout whose outcome was not known settled its lines; nothing now
        NotKnown,       // whether the lines were settled is not known: the next checkout looks it up
    };
    SaleEnd m_saleEnd = SaleEnd::None;

    // The change as shown in 1124.
    QString ChangeText() const;

    // Loads the member of `number` with its grade's discount; false when
    // there is no such member (an earlier member stays).
    bool LoadMember(const QString& number);

public slots:
    // Sets up the dialog; without a bill number given it takes one off the
    // window's thread, 结账 and 打印账单 enabled once it is shown.
    void OnInitDialog();
    // WM_CARDNO_READ: the member of the card read.
    void OnCardNoRead();
    // "手动录入": the member by number and password.
    void OnManualEntry();
    // The change of what is typed; with `report` a refused amount is shown
    // and false returned.
    bool UpdateChange(bool report = false);
    // "打印账单": the receipt, before settling.
    void OnPrint();
    // "结   账": settles the sale and closes with IDOK.
    void OnCheckout();
    // Enter does nothing.
    void OnOK() {}

    // Closing after a settlement whose member side could not be undone
    // gives that member side up, so nobody stays charged for a sale that
    // did not happen.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    ShopSaleInput SaleInput() const;
    PressSeries& Presses();
    // The bill number is shown: the presses that need it are live.
    void NumberShown();

    QLineEdit* m_editTotal = nullptr;
    QLineEdit* m_editDiscount = nullptr;
    QLineEdit* m_editReason = nullptr;
    QLineEdit* m_editSettle = nullptr;
    QLineEdit* m_editRemark = nullptr;
    QLineEdit* m_editAllowance = nullptr;
    QLineEdit* m_editCash = nullptr;
    QLineEdit* m_editVoucher = nullptr;
    QLineEdit* m_editCredit = nullptr;
    QLineEdit* m_editStored = nullptr;
    QLineEdit* m_editDocNo = nullptr;
    QLineEdit* m_editMemberNo = nullptr;
    QLabel* m_labelName = nullptr;
    QLabel* m_labelBalance = nullptr;
    QLabel* m_labelPoints = nullptr;
    QLabel* m_labelChange = nullptr;
    QPushButton* m_btnCheckout = nullptr;
    QPushButton* m_btnPrint = nullptr;
    QPushButton* m_btnManualEntry = nullptr;
    std::unique_ptr<CComCtrlEx> m_reader;
    double m_fChange = 0.0;
    bool m_bMemberSidePending = false;
    // The key of the last press, whose member side closing gives up when left pending.
    QString m_strPressedKey;
    std::unique_ptr<PressSeries> m_ownPresses;
    // The bill numbers of a checkout without a sale dialog.
    std::shared_ptr<shop::BillNumbering> m_ownBillNumbers;
    platform::OpeningLoadNotice* m_notice = nullptr;
    bool m_initialised = false;
};
