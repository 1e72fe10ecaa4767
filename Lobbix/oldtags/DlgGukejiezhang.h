#pragma once
// "顾客结账": the checkout of the earlier hand-tag model. The cashier types
// one tag; the dialog shows every tag of its open bill and the bill's
// lines, reads a member card (the member's discounts are written to the
// bill's rows), shows the total (bath fees, minimum charges, the global
// discount, whole units) and settles, puts on account, frees or voids the
// bill through OldTagCheckout, then prints the shoe ticket. A checkout
// posts through the dialog's press series: after one whose outcome is not
// known the next looks it up first, and one found standing ends the dialog.
//
// The bill of the tag typed (or of the bill an opener names) is read off
// the window's thread as the dialog opens and as a tag is typed
// (varnik::LoadOnOpening): the dialog shows at once, "读取中…" while it is
// read, the payment and presses off until the bill is shown.
//
// No menu, key or board action opens it; the picker of bills on account
// (CDlgYgzdjz) runs it for the bill chosen there.

#include <Varnik/PressSeries.h>

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

class CComCtrlEx;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace platform {
class OpeningLoadNotice;
}

class CDlgGukejiezhang : public QDialog {
    Q_OBJECT
public:
    explicit CDlgGukejiezhang(QWidget* parent = nullptr);
    ~CDlgGukejiezhang() override;

    // true: controls to members (false when a typed amount is refused);
    // false: members to controls.
    bool UpdateData(bool save = true);

    QString m_strTag;          // 1033 "请输入结账牌号"
    // The open bill of the tag; an opener may set a bill put on account
    // before the run, which is then shown without a tag.
    QString m_strBillId;
    QString m_strMemberNumber; // 1061 "会员编号"
    int m_nMemberId = 0;
    int m_nSettleMode = 0;     // 1126..1129
    double m_fSettleAmount = 0; // 1059 "结算金额"
    QString m_strRemark;       // 1076 "备注"
    double m_fCash = 0;        // 1140
    double m_fVoucher = 0;     // 1141
    double m_fStoredValue = 0; // 1143
    double m_fCreditCard = 0;  // 1142
    QString m_strDocNo;        // 1144 "单据号"
    double m_fTotal = 0;       // 1188 "共计金额"

public slots:
    void OnInitDialog();
    void OnChangeTag();
    void OnSelchangedTree();
    // A card number read by the serial reader.
    void OnCardRead(const QString& cardNo);
    void OnChangeMemberNumber();
    void UpdateChange();
    void OnCheckout();
    void OnSingleCheckout();
    // Enter does nothing.
    void OnOK();

protected:
    // Runs OnInitDialog the first time the dialog shows.
    void showEvent(QShowEvent* event) override;

private:
    // What reads the bill: the dialog opening (a bill its opener names is
    // settled whole), or a tag typed (结账 for its BOSS tag, or for a bill
    // without one).
    enum class Trigger { Opening, Typing };
    PressSeries m_presses{QStringLiteral("oldcheckout")};
    // Reads the bill off the window's thread, the fields emptied meanwhile.
    void LoadBill(Trigger trigger);
    void EnableControls(bool enable);
    void FillList(int tagId);
    void LoadMember();
    void ComputeTotal();
    // The total and 浴资 shown: none while `computed` is false (another tag
    // pays), `error` told when it could not be worked out.
    void ShowTotal(bool computed, double bathFees, double total, const QString& error);
    // 1 written, 0 refused (the message shown).
    int Settle(int leavingTag, bool settle, QStringList& leftTags);
    int TypedTagId(QString* billId = nullptr) const;
    bool AnotherTagPays(int tagId) const;
    void PrintShoeTicket(const QStringList& tags);
    QDateTime Now() const;

    QLineEdit* m_editTag = nullptr;
    QLineEdit* m_editMember = nullptr;
    QLineEdit* m_editSettle = nullptr;
    QLineEdit* m_editRemark = nullptr;
    QLineEdit* m_editCash = nullptr;
    QLineEdit* m_editVoucher = nullptr;
    QLineEdit* m_editStoredValue = nullptr;
    QLineEdit* m_editCreditCard = nullptr;
    QLineEdit* m_editDocNo = nullptr;
    QLabel* m_staticName = nullptr;     // 1117
    QLabel* m_staticBalance = nullptr;  // 1161
    QLabel* m_staticPoints = nullptr;   // 1119
    QLabel* m_staticChange = nullptr;   // 1124
    QLabel* m_staticBathFees = nullptr; // 1190
    QLabel* m_staticTotal = nullptr;    // 1188
    QTreeWidget* m_tree = nullptr;      // 1099
    QTreeWidget* m_list = nullptr;      // 1189
    QButtonGroup* m_modeGroup = nullptr;
    QPushButton* m_btnCheckout = nullptr;
    QPushButton* m_btnSingle = nullptr;
    QPushButton* m_btnPrint = nullptr;
    std::unique_ptr<CComCtrlEx> m_reader;
    platform::OpeningLoadNotice* m_notice = nullptr;
    // The rights the payment's controls need, read with the bill.
    bool m_bSettleAmountRight = false;
    bool m_bOnAccountRight = false;
    bool m_bFreeRight = false;
    bool m_bVoidRight = false;
    bool m_initialised = false;
    bool m_loading = false;
    // The bill is being read.
    bool m_opening = false;
    QString m_strPresetBillId;
};
