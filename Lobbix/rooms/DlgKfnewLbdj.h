#pragma once
// Check-in of guest rooms (venue kind 1): one guest party into one or more
// vacant rooms on one new bill. Each room is added with its rate mode,
// price, expected departure and guest to the registration list; the save
// writes the bill with every room occupied, the advance taken in cash, by
// bank card, as a pre-authorisation and from a member's stored value, and
// the member's movement. The dialog moves values; the stay times
// (RoomStayTimes) and the posting (RoomCheckInPosting) do the work.
//
// Opened by the board: construct on the stack, set m_strRoomNo to the
// selected room, RunModal. IDOK after a save, IDCANCEL otherwise. What it
// reads as it opens (the desk's clock for the check-in and departure, the
// room types, then the room handed in), and the room again as its number
// is typed, is read off the window's thread; 加入 takes a room once all of
// it is read for the number typed.
//
// 保存 posts through the dialog's press series: after a save whose outcome
// is not known the next one looks it up first, before any room is judged;
// found saved, the dialog closes as saved, or, when rooms were added since,
// those rooms stay listed for a bill of their own.

#include <Varnik/PressSeries.h>
#include <rooms/RoomRegItem.h>
#include <rooms/RoomStayTimes.h>

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class CComCtrlEx;
class CIc4442Card;
class QButtonGroup;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CDlgKfnewLbdj : public QDialog {
    Q_OBJECT
public:
    explicit CDlgKfnewLbdj(QWidget* parent = nullptr);
    ~CDlgKfnewLbdj() override;

    // true: controls to members; every amount goes through the amount
    // parser and the two counts must be whole numbers, else the refusal is
    // shown, that edit gets the focus and the result is false (no member
    // changed). false: members to controls.
    bool UpdateData(bool save = true);

    // Values, bound to their controls.
    QString m_strRoomNo;        // 1014 "房号"; preset by the board
    QDateTime m_dtCheckIn;      // 1125 "入住", shown only
    QDateTime m_dtDeparture;    // 1126 "预离", shown only
    double m_fPrice = 0;        // 1172 "房价"
    int m_nDays = 1;            // 1361 "入住天数"
    QString m_strGuestName;     // 1103 "姓名"
    QString m_strIdType;        // 1245 document kind, "身份证" unless chosen or typed
    QString m_strIdNumber;      // 1118
    QString m_strAddress;       // 1124 "住址"
    QString m_strPhone;         // 1289 "联系电话"
    int m_nPersons = 1;         // 1224 "人数"
    QString m_strRemark;        // 1076 "备注"
    int m_nGuestKind = 0;       // radios 1247 ... 1266: GuestKind
    double m_fTotal = 0;        // 1184 "合计"
    double m_fAdvance = 0;      // 1117 "预收"
    double m_fCash = 0;         // 1140 "现金"
    double m_fBankCard = 0;     // 1123 "POS"
    double m_fPreAuth = 0;      // 1141 "预授权"
    double m_fMemberCard = 0;   // 1077 "会员卡"
    QString m_strMemberNo;      // 1336 "会员编号："
    QString m_strMemberName;    // 1067 "会员姓名："
    double m_fCardBalance = 0;  // 1068 "卡上余额："
    double m_fPoints = 0;       // 1069 "当前积分："
    QString m_strCompany;       // 1282 "协议单位"
    QString m_strCompanyPrices; // 1283 "协议房价"

    QString m_strBillNo;        // taken at the first save attempt that passes its checks
    int m_nCompanyId = 0;       // nxydwsy of the chosen company

    // The rooms listed so far, in list order.
    const std::vector<CRoomRegItem>& Rooms() const { return m_rooms; }
    int HistoryCount() const;
    QString HistoryText(int row, int column) const;
    QString RoomListText(int row, int column) const;
    // The rate mode of the selected entry of "类型".
    int SelectedRateMode() const;
    // Selects the first rate-mode entry of `rateMode` (nothing when none).
    void SelectRateMode(int rateMode);
    // Selects the price kind: 0 "普通", 1 "VIP".
    void SelectPriceKind(int kind);
    CIc4442Card* IcCard() const { return m_pIcCard.get(); }

public slots:
    void OnInitDialog();
    // The room number changed: price and rate mode of a vacant room, once
    // read (a read that failed empties the price, saying so).
    void OnRoomNoChange();
    // The identity number changed: region, the guest's latest stay and history.
    void OnIdNumberChange();
    // A rate mode chosen or "入住天数" left: check-in now, departure again.
    void OnRateModeChange();
    // "加入(Ctrl+A)".
    void OnAddRoom();
    // "保存(Ctrl+S)".
    void OnSave();
    // "选择": the contract company through CDlgXzxydw.
    void OnSelectCompany();
    // An amount edit left: "预收" again.
    void OnPaymentKillFocus();
    // "手动录入": the member through CDlgHyjzsr.
    void OnManualMember();
    // WM_CARDNO_READ: a number from the serial card reader.
    void OnCardNoRead();
    // Enter does nothing.
    void OnOK();
    // "放弃(Esc)": IDCANCEL, nothing written.
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDateTime ServerTime() const;
    bool DayTimesReadable();
    // Fills the member fields from `memberNo`; false when there is no such member.
    bool ShowMember(const QString& memberNo);
    void ShowRoomRow(const CRoomRegItem& room);
    // 加入 is enabled once the clock, the room types and the room typed are read.
    void EnableAdd();

    QLineEdit* m_editRoomNo = nullptr;
    QDateTimeEdit* m_editCheckIn = nullptr;
    QDateTimeEdit* m_editDeparture = nullptr;
    QComboBox* m_comboPriceKind = nullptr;
    QLineEdit* m_editPrice = nullptr;
    QComboBox* m_comboRateMode = nullptr;
    QLineEdit* m_editDays = nullptr;
    QLineEdit* m_editGuestName = nullptr;
    QComboBox* m_comboIdType = nullptr;
    QLineEdit* m_editIdNumber = nullptr;
    QLineEdit* m_editAddress = nullptr;
    QLineEdit* m_editPhone = nullptr;
    QLineEdit* m_editPersons = nullptr;
    QLineEdit* m_editRemark = nullptr;
    QButtonGroup* m_guestKinds = nullptr;
    QLineEdit* m_editTotal = nullptr;
    QLineEdit* m_editAdvance = nullptr;
    QLineEdit* m_editCash = nullptr;
    QLineEdit* m_editBankCard = nullptr;
    QLineEdit* m_editPreAuth = nullptr;
    QLineEdit* m_editMemberCard = nullptr;
    QLineEdit* m_editMemberNo = nullptr;
    QLineEdit* m_editMemberName = nullptr;
    QLineEdit* m_editCardBalance = nullptr;
    QLineEdit* m_editPoints = nullptr;
    QLineEdit* m_editCompany = nullptr;
    QLineEdit* m_editCompanyPrices = nullptr;
    QPushButton* m_btnAdd = nullptr;
    QPushButton* m_btnManual = nullptr;
    QTreeWidget* m_listRooms = nullptr;
    QTreeWidget* m_listHistory = nullptr;

    std::vector<CRoomRegItem> m_rooms;
    PressSeries m_presses{QStringLiteral("roomcheckin")};
    // The rooms (their indexes) of the save whose outcome is not known.
    std::vector<int> m_pressedRooms;
    std::unique_ptr<CComCtrlEx> m_comReader;
    std::unique_ptr<CIc4442Card> m_pIcCard;
    roomstay::DayTimes m_dayTimes;
    bool m_initialised = false;
    bool m_bTimeRead = false; // the desk's clock gave the check-in and departure
    bool m_bTypesRead = false; // the room types are in "类型"
    bool m_showing = false; // members are being shown: change handlers wait
};
