#pragma once
// The checkout of a guest-room bill ("来宾结账"): the cashier types or reads
// a room, the dialog loads the whole open bill it belongs to (every room
// with the room charges still due now, the stored lines, what was paid),
// keeps the totals and the balance in step with what is typed, prints the
// bill, the room-charge sheet or chosen lines, cancels or reads a door key
// card, and settles the whole bill or lets one room of it leave.
//
// Opened by the board: construct on the stack, set m_strRoom to the
// selected room (or leave it empty), RunModal. The dialog loads that room's
// bill when it starts, and a room typed once it is whole, off the window's
// thread (varnik::LoadOnOpening): it shows at once, "读取中…" while the bill
// is read, its payment and presses off until the bill is shown; the room
// charges are worked out once it is read, the overtime question asked then. It ends with IDOK after 结账 or 单个退房, IDCANCEL
// after Esc or the close box, having written nothing. 结账 posts through the
// dialog's press series: after a press whose outcome is not known the next
// one looks the bill up first, and a bill found settled ends the dialog.

#include <rooms/RoomCheckoutBill.h>
#include <rooms/RoomCheckoutPrint.h>
#include <rooms/RoomCheckoutSettlement.h>

#include <Varnik/PressSeries.h>
#include <money/StoredValueBack.h>

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class CComCtrlEx;
class CPaymentPanel;
class CIc4442Card;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPainter;
class QPushButton;
class QTreeWidget;
struct CPrintInfo;

namespace platform {
class OpeningLoadNotice;
}

class CDlgKfMulbjz : public QDialog {
    Q_OBJECT
public:
    explicit CDlgKfMulbjz(QWidget* parent = nullptr);
    ~CDlgKfMulbjz() override;

    // true: controls to members; every typed amount goes through the amount
    // parser, and at the first text it refuses the refusal is shown, that
    // edit gets the focus, no member changes and the result is false: the
    // caller stops. false: members to controls.
    bool UpdateData(bool save = true);

    // Values, bound to their controls.
    QString m_strRoom;            // 1033 "请输入结账房号"
    int m_nGuestKind = 0;         // radios 1247 散客 ... 1266 自用: GuestKind
    QString m_strGuestName;       // 1103 姓名
    QString m_strIdNumber;        // 1118 证件号码
    QString m_strRemark;          // 1076 备注
    double m_fTotal = 0;          // 1062 合计
    double m_fRoomCharge = 0;     // 1258 房间费
    double m_fConsumption = 0;    // 1259 消费
    double m_fDiscount = 0;       // 1065 折让
    double m_fPaidTotal = 0;      // 1261 已交 合计
    double m_fPaidCash = 0;       // 1144 已交 现金
    double m_fPaidCard = 0;       // 1262 已交 POS
    double m_fPaidPreAuth = 0;    // 1145 已交 预授权
    double m_fCash = 0;           // 1263 结算支付 现金
    double m_fCard = 0;           // 1124 结算支付 POS
    double m_fPreAuth = 0;        // 1146 结算支付 预授权
    double m_fBalance = 0;        // 1264 平衡
    int m_bNeedClean = 0;         // 1208 需要清洁
    int m_bInvoice = 0;           // 1260 提供发票
    QString m_strIdKind;          // 1245 证件类型
    QString m_strMemberNo;        // 1336 会员编号
    double m_fPoints = 0;         // 1069 当前积分
    QString m_strMemberName;      // 1067 会员姓名
    double m_fCardBalance = 0;    // 1068 卡上余额
    double m_fPaidMember = 0;     // 1181 已交 会员卡
    double m_fMemberPay = 0;      // 1269 结算支付 会员卡
    double m_fStoredValueBack = 0; // 1271 退回储值卡: unused stored value going back, no cash
    double m_fDepositKept = 0;    // 1272 押金未退: the deposit kept for the guest, no cash handed out now
    int m_bDepositKept = 0;       // 1270 未退押金

    // State of the loaded bill.
    QString m_strBillNo;          // strkdh; empty until a bill is loaded
    lobbix::LinesStamp m_lineStamp;         // tbl_jz_bkxfb rows loaded
    int m_nChargedRooms = 0;      // usage rows whose room charge is computed
    // The bill's stored value and whose it is, as loaded.
    lobbix::BillStoredValue m_storedOnBill;
    PressSeries m_presses{QStringLiteral("roomcheckout")};
    int m_nPrintKind = RoomPrintBill;
    double m_fSelectedTotal = 0;  // the lines chosen for 选择打印
    CIc4442Card* m_pIcCard = nullptr; // owned while the venue uses IC cards

    bool BillLoaded() const { return !m_strBillNo.isEmpty(); }
    // Rows of the list and their lines, in list order.
    int RowCount() const;
    const RoomCheckoutLine* LineAt(int row) const;
    // What the last print command handed to the print frame.
    const RoomCheckoutPrintData& PrintData() const { return m_printData; }

    // The draw routine of the print frame: page info->m_nCurPage of the
    // form the last print command chose, from the dialog given as owner.
    static void DrawPageCallback(QPainter* painter, CPrintInfo* info, int reserved, void* owner);

public slots:
    // Sets up the list, the member card reader and the key-card buttons and
    // loads the bill of the preset room. Runs on first show unless called before.
    void OnInitDialog();
    // Loads the open bill of the room typed, when it is an occupied room of
    // this venue kind, off the window's thread; once shown, the room edit
    // is disabled. A read that fails is told, and nothing of it shown.
    void LoadBill();
    // The room edit changed: loads as soon as the text is a whole occupied
    // room that no longer room of the venue kind begins with (looked up off
    // the window's thread with the bill; Enter loads the text as typed).
    void OnChangeRoom();
    // Enter does nothing, except in the room edit, where it loads.
    void OnOK();
    void EnableBillControls(int enable);
    // 房间费, 消费 and 合计 from the list; false when a typed amount was refused.
    bool ComputeTotals();
    // 平衡 from the amounts; false when a typed amount was refused.
    bool UpdateBalance();
    // "结账(F2)": settles the bill; closes with IDOK when written. A typed
    // refund of which part goes back to stored value, or one typed with the
    // deposit kept, first becomes its cash part (KeepCashPart), and the
    // cashier settles what the screen shows.
    void OnCheckout();
    // "未退押金" ticked or cleared: the cash owed back moves between "现金"
    // (handed out now) and "押金未退" (kept for the guest).
    void OnDepositKept();
    // "单个退房(F3)": the room of the room edit leaves; closes with IDOK.
    void OnSingleCheckout();
    // "打印账单(F4)", "打印房费(F6)", "选择打印(F5)".
    void OnPrintBill();
    void OnPrintRoomSheet();
    void OnPrintSelected();
    void OnSelectAll();
    void OnSelectNone();
    // "注销房卡", "读卡".
    void OnCancelCard();
    void OnReadCard();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Where the clerk starts typing: the payment once a bill is loaded.
    QWidget* FirstField() const;
    void ClearBill();
    RoomCheckoutInput SettlementInput(const QDateTime& now) const;
    // The amounts of SettlementInput alone: what the balance and the printed
    // bill are worked out from, without reading anything.
    RoomCheckoutInput AmountsInput() const;
    void ShowRefusal(const RoomCheckoutResult& result);
    // True when "现金" holds the cash part of the refund. Else it is set to
    // it (roomcheckout::CashPart), the cashier is told the parts (the cash,
    // or the deposit kept, and the stored value) and the result is false:
    // the command stops before it writes or prints.
    bool KeepCashPart();
    // The bill's stored value as it stands now, and the amounts shown again.
    void ReadStoredOnBill();
    // Reads the bill of the room typed off the window's thread; with
    // `whole`, only once the text is a whole occupied room no longer room
    // begins with, and nothing told when it is not.
    void StartLoad(bool whole);
    QDateTime ServerTime() const;
    int PrintType() const;
    // What every print of the bill shows; nullopt, the print refused with
    // its box told, when the operator's name cannot be read.
    std::optional<RoomCheckoutPrintData> BasePrintData();
    void PrintPages(int pages);
    void DrawPage(QPainter& painter, const CPrintInfo& info);
    QStringList PrintRow(int row, int sequence, bool withRemark) const;

    // The payments and the balance, the allowance read with them.
    CPaymentPanel* m_payment = nullptr;
    QLineEdit* m_editRoom = nullptr;
    QLineEdit* m_editGuestName = nullptr;
    QLineEdit* m_editIdNumber = nullptr;
    QLineEdit* m_editRemark = nullptr;
    QLineEdit* m_editTotal = nullptr;
    QLineEdit* m_editRoomCharge = nullptr;
    QLineEdit* m_editConsumption = nullptr;
    QLineEdit* m_editDiscount = nullptr;
    QLineEdit* m_editPaidTotal = nullptr;
    QLineEdit* m_editPaidCash = nullptr;
    QLineEdit* m_editPaidCard = nullptr;
    QLineEdit* m_editPaidPreAuth = nullptr;
    QLineEdit* m_editCash = nullptr;
    QLineEdit* m_editCard = nullptr;
    QLineEdit* m_editPreAuth = nullptr;
    QLineEdit* m_editBalance = nullptr;
    QLineEdit* m_editMemberNo = nullptr;
    QLineEdit* m_editPoints = nullptr;
    QLineEdit* m_editMemberName = nullptr;
    QLineEdit* m_editCardBalance = nullptr;
    QLineEdit* m_editPaidMember = nullptr;
    QLineEdit* m_editMemberPay = nullptr;
    QLineEdit* m_editStoredValueBack = nullptr;
    QLineEdit* m_editDepositKept = nullptr;
    QComboBox* m_comboIdKind = nullptr;
    QButtonGroup* m_guestKinds = nullptr;
    QCheckBox* m_checkNeedClean = nullptr;
    QCheckBox* m_checkInvoice = nullptr;
    QCheckBox* m_checkDepositKept = nullptr;
    QPushButton* m_btnReadCard = nullptr;
    QPushButton* m_btnCancelCard = nullptr;
    QPushButton* m_btnSelectNone = nullptr;
    QPushButton* m_btnSelectAll = nullptr;
    QPushButton* m_btnPrintSelected = nullptr;
    QPushButton* m_btnPrintRoomSheet = nullptr;
    QPushButton* m_btnPrintBill = nullptr;
    QPushButton* m_btnCheckout = nullptr;
    QPushButton* m_btnSingleCheckout = nullptr;
    QTreeWidget* m_list = nullptr;
    QTreeWidget* m_tree = nullptr;
    // The bill's lines in list order; row i of m_list shows line i.
    std::vector<RoomCheckoutLine> m_lines;
    std::unique_ptr<CComCtrlEx> m_comReader;
    RoomCheckoutPrintData m_printData;
    platform::OpeningLoadNotice* m_notice = nullptr;
    bool m_initialised = false;
    bool m_loading = false;
};
