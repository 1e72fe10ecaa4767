#pragma once
// Further advance payments on the open bill of an occupied guest room, and
// what the desk does for that bill besides: the key card of a room, the
// registration form and the deposit slip. The dialog loads the bill's rooms
// and lines, estimates the stay and posts the deposit through
// RoomDepositPosting; the cards go through RoomKeyCard and the forms are
// drawn by RoomPrintForms from a copy of the dialog's values.
//
// Opened by the board's command 1014 for venue kind 1: construct on the
// stack, set m_strRoomNo when the board passes the selected room, RunModal.
// The bill (its rooms and lines) and then its member are read off the
// window's thread; the payment is enabled once the bill is shown, the
// member's card once the member is read.
// A printed deposit slip is never left unposted: leaving the dialog after
// printing one posts the deposit first, and the dialog stays open when that
// posting is refused. The deposit posts through the dialog's press series:
// after a deposit whose outcome is not known the next one looks it up
// first, and a deposit found standing ends the dialog, as a deposit taken
// does.

#include <rooms/RoomPrintForms.h>
#include <rooms/RoomRegItem.h>
#include <rooms/RoomRegistration.h>

#include <Varnik/PressSeries.h>

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class CComCtrlEx;
class CIc4442Card;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPainter;
class QPushButton;
class QTreeWidget;
struct CPrintInfo;
struct CheckoutMember;

class CDlgKfysyj : public QDialog {
    Q_OBJECT
public:
    explicit CDlgKfysyj(QWidget* parent = nullptr);
    ~CDlgKfysyj() override;

    // true: controls to members, the four amounts through the amount parser
    // (false after a refusal, nothing changed); false: members to controls.
    bool UpdateData(bool save = true);

    QString m_strRoomNo;        // 1273 "交款房号"
    int m_nGuestKind = 0;       // radios: the bill's guest kind
    double m_fTotal = 0;        // 1184 "合计": the estimate
    double m_fPaid = 0;         // 1276 "已交"
    double m_fAdvance = 0;      // 1117 "预收"
    double m_fCash = 0;         // 1140 "现金"
    double m_fBankCard = 0;     // 1123 "POS"
    double m_fPreAuth = 0;      // 1141 "预授权"
    double m_fMemberCard = 0;   // 1142 "会员卡"
    QString m_strRemark;        // 1016 "备注"
    QString m_strMemberNo;      // 1061 "会员编号"
    QString m_strMemberName;    // 1066 "会员姓名"
    double m_fCardBalance = 0;  // 1067 "卡上余额"
    double m_fPoints = 0;       // 1068 "当前积分"
    bool m_bLoss = false;       // 1364 "挂失"

    QString m_strBillNo;        // the loaded bill
    int m_nPrintKind = 0;       // 0 registration form, 1 deposit slip
    RoomPrintData m_printData;  // what the form being printed is drawn from
    QString m_strSerialNo;      // the receipt serial of the latest slip
    int m_nDepositSlipsPrinted = 0;

    bool BillLoaded() const { return !m_strBillNo.isEmpty(); }
    const std::vector<CRoomRegItem>& Rooms() const { return m_rooms; }
    const std::vector<CConsumeLineItem>& Lines() const { return m_lines; }
    QString LineListText(int row, int column) const;
    void SelectRoom(int row);
    bool PaymentEnabled() const;
    CIc4442Card* IcCard() const { return m_pIcCard.get(); }
    // The values the forms are drawn from, as the dialog holds them now and
    // the bill names its company. A read that fails throws CAdoError, so no
    // form is printed without the company its bill names.
    RoomPrintData PrintData() const;

    // The print frame's draw routine; `owner` is the dialog.
    static void PrintPageCallback(QPainter* painter, CPrintInfo* info, int reserved, void* owner);

public slots:
    void OnInitDialog();
    // Loads the open bill of the room typed; from then on the room stays.
    void LoadRoomBill();
    // "保存(Ctrl+S)": posts the deposit and closes with IDOK; an advance of 0
    // closes without writing; a refusal leaves the dialog open.
    void OnSave();
    // "打印登记表".
    void OnPrintRegistration();
    // "打印押金单": draws a receipt serial, logs it and prints the slip.
    void OnPrintDeposit();
    // "制卡": the key card of the selected room.
    void OnMakeCard();
    void OnPaymentKillFocus();
    void OnManualMember();
    void OnCardNoRead();
    void OnOK();
    // "放弃(Esc)": posts first when a slip was printed and an advance is
    // typed, and stays open when that posting is refused.
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The close box leaves as "放弃" does.
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void EnablePayment(bool enable);
    void EstimateCharges();
    bool ShowMember(const QString& memberNo);
    void ShowMemberRow(const CheckoutMember& row);
    // The bill read as the dialog opens (or its number is typed), shown.
    void ShowRoomBill(roomreg::OpenRoomBill bill);
    // The bill's member read off the window's thread, then shown; its card
    // pays once read.
    void ReadBillMember();
    // The four amounts and "预收" from what is typed; false after a refusal.
    bool TakeAmounts();
    // Posts what is typed; true when written, or when there was nothing to write.
    bool SaveDeposit();
    // PrintData, or nullopt after one box when its read failed: nothing is printed.
    std::optional<RoomPrintData> ReadPrintData();
    // Prints the form of `kind` drawn from `data` (its operator read for it, by PrintOperatorName).
    void Print(int kind, int pages, const QString& title, RoomPrintData data);

    QLineEdit* m_editRoomNo = nullptr;
    QButtonGroup* m_guestKinds = nullptr;
    QLineEdit* m_editTotal = nullptr;
    QLineEdit* m_editPaid = nullptr;
    QLineEdit* m_editAdvance = nullptr;
    QLineEdit* m_editCash = nullptr;
    QLineEdit* m_editBankCard = nullptr;
    QLineEdit* m_editPreAuth = nullptr;
    QLineEdit* m_editMemberCard = nullptr;
    QLineEdit* m_editRemark = nullptr;
    QLineEdit* m_editMemberNo = nullptr;
    QLineEdit* m_editMemberName = nullptr;
    QLineEdit* m_editCardBalance = nullptr;
    QLineEdit* m_editPoints = nullptr;
    QCheckBox* m_checkLoss = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnPrintRegistration = nullptr;
    QPushButton* m_btnPrintDeposit = nullptr;
    QPushButton* m_btnMakeCard = nullptr;
    QPushButton* m_btnManual = nullptr;
    QTreeWidget* m_listRooms = nullptr;
    QTreeWidget* m_listLines = nullptr;

    std::vector<CRoomRegItem> m_rooms;
    std::vector<CConsumeLineItem> m_lines;
    int m_nCompanyId = 0;
    PressSeries m_presses{QStringLiteral("roomdeposit")};
    std::unique_ptr<CComCtrlEx> m_comReader;
    std::unique_ptr<CIc4442Card> m_pIcCard;
    bool m_initialised = false;
    bool m_bEnded = false; // accepted or rejected
};
