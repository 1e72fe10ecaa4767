#pragma once
// Registration of guests on hand tags of the earlier model, without
// widgets: a new bill (or more tags on an open one), one tag row per tag
// with its bath-fee type, the tags put in use; and the two changes of a
// registered tag (the BOSS mark and the bath-fee type).
//
// Each posting makes its checks first and writes in one transaction, so a
// tag taken at another desk in the meantime, or a second BOSS, leaves
// nothing written. Each records the key its press gives (the dialog's
// press series, made of what it writes) in its transaction.

#include <money/MemberMoney.h>
#include <Varnik/PressSeries.h>

#include <QDateTime>
#include <QString>

#include <vector>

class CADODatabase;

namespace oldtags {

// One tag on the registration list.
struct RegistrationRow {
    int rowKey = 0;        // ikdspsyID of a saved row; 0 for a row added now
    int tagId = 0;         // ishoupaiid
    int bathFeeType = 0;   // nmenpiaoid
    bool boss = false;     // nbossbz
};

struct RegistrationInput {
    QString billId;        // the open bill shown; empty for a new bill
    QString newBillId;     // the id a new bill takes
    QString remark;        // "备注"
    std::vector<RegistrationRow> rows;
    int account = 0;       // nRecordUserID
    QDateTime now;         // server time
    QString key;           // the press's key (PressSeries); empty: none kept
};

enum class RegistrationOutcome {
    Saved,
    Empty,        // "请选择需要登记的牌号"
    TagTaken,     // "该牌号不可使用": a tag is no longer free
    TwoBosses,    // "一个账单不能有两个BOSS"
    BillClosed,   // the bill shown was checked out meanwhile
    Failed,       // a database error; `message` holds its text
};

struct RegistrationResult {
    RegistrationOutcome outcome = RegistrationOutcome::Failed;
    QString billId;        // the bill written
    QString message;
    // How the press ended, for its press series.
    PressEnd press = {};
};

// Saves the registration: the header (inserted, or its remark updated) and
// every row added now.
RegistrationResult SaveRegistration(CADODatabase& main, const RegistrationInput& input);

enum class TagChangeOutcome {
    Changed,
    Left,         // "该消费者已走": the tag is not (or no longer) in on the bill
    Failed,
};

// Makes `tagId` the BOSS of the bill (and no other tag), under `key`
// (empty: none kept); `press` receives how the press ended.
TagChangeOutcome SetBossTag(CADODatabase& main, const QString& billId, int tagId, QString* message = nullptr,
                            const QString& key = QString(), PressEnd* press = nullptr);

// Gives the tag's row of the bill the bath-fee type `bathFeeType`, as SetBossTag.
TagChangeOutcome SetTagBathFee(CADODatabase& main, const QString& billId, int tagId, int bathFeeType,
                               QString* message = nullptr, const QString& key = QString(),
                               PressEnd* press = nullptr);

// What a registration, a BOSS mark or a bath-fee type posts, for its
// press's key.
PressContent RegistrationContent(const RegistrationInput& input);
PressContent BossContent(const QString& billId, int tagId);
PressContent BathFeeContent(const QString& billId, int tagId, int bathFeeType);

} // namespace oldtags
