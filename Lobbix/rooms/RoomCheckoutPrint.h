#pragma once
// The page forms the room checkout prints through the print frame: the bill
// (打印账单), the room-charge sheet (打印房费) and a sheet of chosen lines
// (选择打印). Widget-free: the dialog collects what the pages show into a
// RoomCheckoutPrintData when the command runs, and the frame's draw routine
// paints each page from it with DrawRoomCheckoutPage.
//
// Pages are planned from the quotas of the form: a first page of f rows and
// further pages of k rows. Every row of the source is printed once, on the
// page of its quota; a quota always fits a sheet of paper taller than about
// four inches (11 rows of 50 units under the title), so no row is carried.

#include <QString>
#include <QStringList>

#include <vector>

class QPainter;
struct CPrintInfo;

enum RoomPrintKind {
    RoomPrintBill = 0,
    RoomPrintRoomSheet = 1,
    RoomPrintChosenLines = 2,
    // The lines of a re-opened room bill (反打单): every line or the ticked ones.
    RoomPrintResettle = 3,
};

// Rows of the first page and of every further page.
struct RoomPrintQuota {
    int first = 0;
    int further = 0;
    bool operator==(const RoomPrintQuota&) const = default;
};

// The rows one page prints: [first, first + count).
struct RoomPrintRows {
    int first = 0;
    int count = 0;
    bool operator==(const RoomPrintRows&) const = default;
};

struct RoomCheckoutPrintData {
    int kind = RoomPrintBill;  // RoomPrintKind
    int printType = 0;         // printType of kflbdjprint.ini
    QString venueName;
    QString billNo;
    // The summary of the first page.
    QString guestKind;         // the guest-kind name, "%s(%s)" with a contract company
    QString remark;
    double total = 0.0;
    double paidTotal = 0.0;
    double discount = 0.0;
    double cash = 0.0;
    double card = 0.0;
    double preAuthCompleted = 0.0; // 已交 预授权 + 预授权 now
    double memberPay = 0.0;
    // Unused stored value going back to `storedValueMember`'s stored value.
    double storedValueBack = 0.0;
    QString storedValueMember;
    // The deposit kept for the guest (未退押金): no cash now, paid at 退押金.
    double depositKept = 0.0;
    QString memberNo;
    double memberRemain = 0.0; // the card's balance; after the refund when one goes back
    double roomCharge = 0.0;
    double selectedTotal = 0.0;
    // The line table: seven texts per row (序号, 项目, 价格, 数量, 小计, 房号,
    // 时间), an eighth (备注) for the bill with printType other than 3 and 4.
    std::vector<QStringList> rows;
    QString operatorName;  // login name of the current account
    QString footer;        // the first receipt footer (Jz1)
    QString printTime;     // "%Y-%m-%d %H:%M:%S"
};

namespace roomprint {

// The quota of a form: the bill by printType (4: 9/11, 3: 14/18, else
// 7/11); the room-charge sheet and the chosen lines 10/11; the lines of a
// re-opened bill 13/14.
RoomPrintQuota QuotaOf(int kind, int printType);

// Pages for `rows` rows: 1 + (rows - f) / k, one more for a remainder;
// one page for rows <= f.
int PageCount(int rows, const RoomPrintQuota& quota);

// The rows of page `page` (from 1), never beyond `rows`.
RoomPrintRows PageRows(int page, int rows, const RoomPrintQuota& quota);

// The title of the form: "%s[结帐单]", "%s[房费单]", "%s[消费单]" or
// "%s[消费单][反打]".
QString Title(const RoomCheckoutPrintData& data);

// Whether the line table has the eighth column 备注.
bool HasRemarkColumn(const RoomCheckoutPrintData& data);

} // namespace roomprint

// Draws page info.m_nCurPage of the form.
void DrawRoomCheckoutPage(QPainter& painter, const CPrintInfo& info, const RoomCheckoutPrintData& data);
