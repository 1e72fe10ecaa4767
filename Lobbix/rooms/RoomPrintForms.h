#pragma once
// The two page forms of the deposit dialog, drawn for the print frame: the
// registration form (a table of the bill's rooms, eleven to a page) and the
// deposit slip in its four layouts (printType 0, 1, 2 and the compact one).
// Widget-free: the forms draw from a copy of the dialog's values, in the
// frame's logical units (y downward), so a page can be drawn again at any
// time without the dialog.

#include <rooms/RoomRegItem.h>

#include <QDateTime>
#include <QString>

#include <vector>

class QPainter;
struct CPrintInfo;

struct RoomPrintData {
    QString venueName;     // m_strVenueName
    QString billNo;
    QString serialNo;      // the receipt serial of the deposit slip
    std::vector<CRoomRegItem> rooms;   // in list order
    std::vector<QString> rateModeNames; // GetRoomTypeName of each room's rate mode
    QString guestKindName; // GetGuestTypeName of the guest kind
    QString companyName;   // the bill's contract company; empty for none
    double total = 0.0;    // "合计"
    double paid = 0.0;     // "已交"
    double advance = 0.0;  // "预收"
    double cash = 0.0;     // "现金"
    double bankCard = 0.0; // "POS"
    double preAuth = 0.0;  // "预授权"
    QString remark;        // "备注"
    QString checkoutTime;  // jiezhang as set
    int halfDayMinutes = 180; // Cssj2: overtime after which half a day is charged
    int fullDayMinutes = 300; // Cssj3: overtime after which a whole day is charged
    QString footer1;       // Jz1
    QString operatorName;  // login name of the account at the desk
    int printType = 0;     // [SYSTEM] printType of kflbdjprint.ini
    QDateTime printedAt;   // the server time the footer shows
};

namespace roomprint {

// Rooms on one page of the registration form.
constexpr int kRegistrationRowsPerPage = 11;

// Pages of the registration form for `rooms` rooms (11 to a page).
int RegistrationPageCount(int rooms);

// How many table rows of 50 fit between a first row at `firstRowTop` and
// 150 above the page's bottom: between 1 and 11.
int RegistrationRowsThatFit(int firstRowTop, int pageBottom);

// The rooms "8101;8102;" and the prices of layout 0 "380.00;280.00;".
QString RoomsText(const RoomPrintData& data);
QString PricesText(const RoomPrintData& data);
// The guest kind as layouts 0 to 2 print it: "散客", or "协议(某公司)".
QString GuestKindText(const RoomPrintData& data);
// The deposit balance "预收" + "已交" - "合计".
double DepositBalance(const RoomPrintData& data);
// The first notice line of layout 2, built from the checkout time and the
// overtime settings: "    本酒店采用12:00结账制,请按时结账,超过15:00退房加收半天房费;超过17:00退房按全天计费。"
QString Layout2Notice(const RoomPrintData& data);

// Draws page info->m_nCurPage of the registration form; asks the frame for
// one more page (m_bContinuePrinting) while rooms are left, so a page that
// holds fewer than eleven rows carries the rest over instead of dropping them.
void DrawRegistrationPage(QPainter& painter, CPrintInfo& info, const RoomPrintData& data);
// Draws the deposit slip (one page) in the layout of data.printType.
void DrawDepositSlipPage(QPainter& painter, CPrintInfo& info, const RoomPrintData& data);

} // namespace roomprint
