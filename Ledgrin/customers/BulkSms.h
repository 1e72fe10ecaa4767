#pragma once
// Bulk SMS to members: the checked mobile numbers go out in batches of at
// most 800, each batch over a gateway session of its own (CDuanXinBase:
// login, one multi-number send, disconnect). Nothing is reported to the
// operator; the outcomes are returned for the callers that want them. Each
// member is sent to at the one mobile number its 手机 field holds, never at
// the field as it stands; the members left out are counted and named.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class CADODatabase;

namespace customers {

inline constexpr int kSmsBatchSize = 800;

// The non-empty numbers joined by commas, at most `batchSize` to a batch,
// in the order given. Numbers are neither checked nor made unique.
std::vector<QString> SmsBatches(const QStringList& numbers, int batchSize = kSmsBatchSize);

// One batch in one gateway session, with the settings of `memberDb` (null:
// g_memberGlobal). True when the gateway accepted the send.
bool SendSmsBatch(const QString& numbers, const QString& text, CADODatabase* memberDb = nullptr);

// The one mobile number a member's 手机 field holds, as the gateway is
// given it: the 11 digits of a mainland mobile number (1, then 3 to 9,
// then nine digits). Blanks (spaces, ideographic spaces) and dashes between
// the digits are dropped, and a leading "+86", or "86" before such 11
// digits, is taken off. Anything else gives none: two numbers, a number of
// another length or prefix, letters, full-width digits, other marks. A
// field is never sent as it stands.
std::optional<QString> MobileNumber(const QString& field);

// Every batch of the mobile numbers of `numbers` (MobileNumber; a field
// that holds none is left out); the number of batches the gateway accepted.
int SendBulkSms(const QStringList& numbers, const QString& text, CADODatabase* memberDb = nullptr);

// The same for fields handed one by one to the function `numbers` is
// given, so a long list is never held at once.
using NumberSource = std::function<void(const std::function<void(const QString&)>& take)>;
int SendBulkSms(const NumberSource& numbers, const QString& text, CADODatabase* memberDb = nullptr);

// A member a send left out: its name and its 手机 field as they stand.
struct LeftOutMember {
    QString name;
    QString field;
};

// What a send to members did: the batches the gateway accepted, and the
// members whose field holds no mobile number (MobileNumber), counted, the
// first kLeftOutListed of them kept.
struct MemberSmsOutcome {
    static constexpr int kLeftOutListed = 20;
    int acceptedBatches = 0;
    qint64 leftOutCount = 0;
    std::vector<LeftOutMember> leftOut;
};

// Members handed one by one, each with its name and 手机 field.
using MemberSource =
    std::function<void(const std::function<void(const QString& name, const QString& field)>& take)>;
// The text to the mobile number of each member `members` gives, in batches
// as SendBulkSms sends them; a member whose field holds none is left out
// and counted.
MemberSmsOutcome SendMemberSms(const MemberSource& members, const QString& text, CADODatabase* memberDb = nullptr);

// What the sender is told of the members a send left out, by name and
// field, a screenful of them (kLeftOutListed) and how many more; empty when
// none was. Outside texts are shown on one line each, cut.
QString LeftOutText(const MemberSmsOutcome& outcome);

} // namespace customers
