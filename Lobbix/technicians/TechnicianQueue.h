#pragma once
// The technician rotation without widgets: check-in and check-out, the
// start, stop and change of a service, the board's queue and the time a
// service has left. Each change runs in one transaction, and a state
// change only happens while the technician is still in the state it was
// found in, so two workstations never start the same technician twice or
// lose a counter step.
//
// The queue counter: whoever becomes idle (check-in, stop, replaced in a
// running service) gets 0, then every technician's counter grows by 1;
// among idle technicians the largest counter has waited longest.

#include <money/MemberMoney.h>
#include <Varnik/PressSeries.h>

#include <QDateTime>
#include <QString>

#include <vector>

class CADODatabase;

// TechnicianState: njszt of tbl_base_jsgl.
enum class TechnicianState : int {
    OffDuty = 0,
    Idle = 1,
    Serving = 2,
};

// ServiceRowState: nszzt of tbl_js_jssz.
enum class ServiceRowState : int {
    Ended = 0,
    Running = 1,
};

enum class TechnicianOutcome {
    Done,
    EmptyNumber,        // "请输入技师编号"
    NotFoundOrOnDuty,   // check-in: "该技师不存在或已经报到"
    NotOnDuty,          // check-out: "该技师没有报到"
    NotServing,         // stop, change: "该技师并没有上钟"
    NewNotIdle,         // change: "该技师并不是空闲状态"
    NotService,         // start: "该消费类型不是服务类"
    NotIdle,            // start: "该技师不是处于闲状态"
    NumberNotOccupied,  // start: "该编号已经结帐"
    ItemMissing,        // start: the picked item is gone (no message)
    AlreadyPosted,      // start: an earlier press of the same start stands (`message` tells it)
    Failed,             // a database error; see message
};

struct TechnicianResult {
    TechnicianOutcome outcome = TechnicianOutcome::Failed;
    QString message;
    int lineId = 0;     // start: the bill line of the service
    int serviceId = 0;  // start: the service row
    PressEnd press = {}; // start: how the press ended, for its press series
};

// One row of the board.
struct QueueRow {
    int id = 0;           // njsIndex
    QString number;       // strjsbh
    int state = 0;        // njszt
    QString place;        // 房间: the number of the running service
    QString remaining;    // 剩余
};

struct ServiceStart {
    QString number;       // 牌号
    QString techNo;       // 技师
    int callKind = 0;     // nDz: 0 轮钟, 1 点钟
    int kind = 0;         // nzs: 0 购买, 1 赠送
    QString department;   // the chosen department; unused when `ownDepartment`
    bool ownDepartment = false; // Symrbm 1: the item's own department
    int itemId = 0;
    int venueKind = 0;
    int account = 0;
    QString login;        // empty: the account's login name, read by the start
    QDateTime now;
    QString key;          // the press's key (PressSeries); empty: none kept
    PostingThatStands stands;
};

namespace technicians {

// The message of an outcome; empty for Done and ItemMissing.
QString OutcomeText(const TechnicianResult& result);

TechnicianResult CheckIn(CADODatabase& db, const QString& techNo);
TechnicianResult CheckOut(CADODatabase& db, const QString& techNo);
// The service's bill line, its running service row and the technician
// serving, as one posting of the main database alone under start.key.
TechnicianResult StartService(CADODatabase& db, const ServiceStart& start);
// What a start posts, for its press's key, and what stands once it is posted.
PressContent StartContent(const ServiceStart& start);
PostingThatStands StartThatStands(const ServiceStart& start);
TechnicianResult StopService(CADODatabase& db, const QString& techNo);
// The running service of `currentNo` and its bill line handed to `newNo`,
// as one posting of the main database alone under `key` (none kept when empty).
TechnicianResult ChangeTechnician(CADODatabase& db, const QString& currentNo, const QString& newNo,
                                  const QString& key = QString(), const PostingThatStands& stands = {});
PressContent ChangeContent(const QString& currentNo, const QString& newNo);
PostingThatStands ChangeThatStands(const QString& currentNo, const QString& newNo);

// "超时" past the end, "即将结束h:m:s" within its last 5 minutes, else
// "h:m:s" (hours within the day, no leading zeros).
QString RemainingText(const QDateTime& now, const QDateTime& end);
// The board: technicians on duty, idle first, each group by counter
// (highest first), then by identity.
std::vector<QueueRow> Queue(CADODatabase& db, const QDateTime& now);

} // namespace technicians
