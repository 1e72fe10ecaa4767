#pragma once
// What the guest-room dialogs share: the application and clock they read,
// the guest-kind radios, the rate-mode list, the read-only and time fields,
// whole-number fields, and the texts of a posting that failed.

#include <QDateTime>
#include <QEvent>
#include <QString>

#include <functional>

class CLobbixApp;
class QButtonGroup;
class QComboBox;
class QDateTimeEdit;
class QHBoxLayout;
class QLineEdit;
class QWidget;

namespace roomdialogs {

inline const QString kPrompt = QStringLiteral("提示");

// A vacant (or occupied, by the state given) room of a venue kind by name.
inline const QString kVacantRoomQuery =
    QStringLiteral("select * from tbl_base_bhsz where strbhname=? and nbhzt=? and nxtlbIndex=?");

// The longest stay and the most persons a registration takes.
constexpr int kMaxDays = 999;
constexpr int kMaxPersons = 999;

CLobbixApp* App();
int VenueKind();
// True when the account at the desk holds the right.
bool HasRight(int right);
// The server time through the member context; the workstation's time
// until the contexts are open. A read that fails throws CAdoError (a step
// reads it through ReadStepTime or ReadPrintTime).
QDateTime ServerTime();
// The name of a rate mode (GetRoomTypeName).
QString RoomTypeName(int rateMode);

// The six guest-kind radios "散客" (1247), "团队" (1129), "协议" (1267),
// "常住" (1268), "签单" (1265), "自用" (1266), ids 0 to 5, added to `row`.
QButtonGroup* MakeGuestKindRadios(QWidget* parent, QHBoxLayout* row);
// Checks the radio of `kind`; a kind outside 0 to 5 leaves none checked.
void CheckGuestKind(QButtonGroup* group, int kind);
// The checked radio's kind; 5 ("自用") when none is checked.
int CheckedGuestKind(const QButtonGroup* group);

// "24小时房" (-2), "钟点房" (-1) at once, then the room types of the venue
// kind in the order of their numbers once read off the window's thread (a
// read that failed says so in the list); the item data is the rate mode.
// `filled` (none: nothing) runs once the types are in.
void FillRateModes(QComboBox* combo, std::function<void()> filled = {});
// "全部类型" (-1) at once, then the room types of the venue kind as the
// board's type filter lists them, once read off the window's thread (a read
// that failed says so in the list); the item data is the type.
void FillTypeFilter(QComboBox* combo);

// A read-only edit numbered `id`.
QLineEdit* ReadOnlyEdit(QWidget* parent, int id);
// A disabled date-time field numbered `id` showing "yyyy-MM-dd HH:mm:ss".
QDateTimeEdit* MakeTimeShow(QWidget* parent, int id);

// A whole number from `edit` within [minimum, maximum]; otherwise the
// refusal is shown, the edit gets the focus and the result is false.
bool ReadCount(QWidget* owner, QLineEdit* edit, int minimum, int maximum, int& value);

// True for a focus loss that the operator caused (not a message box or a
// popup taking the focus), so a refusal shown on leaving an edit does not
// call itself again.
bool IsKillFocus(const QEvent* event);

// Tells the operator that a posting failed with the engine's `message`
// ("保存失败，没有记账" first when it is known that nothing was kept);
// with `memberSidePending` also that the member's side will be finished
// or undone by the next attempt.
void ShowPostingFailure(QWidget* owner, const QString& message, bool memberSidePending);
// Tells the operator a posting's refusal `text`; with `memberSidePending`
// (refused after the member had paid, the give-up failed) also that the
// member's side will be finished or undone by the next attempt.
void ShowPostingRefusal(QWidget* owner, const QString& text, bool memberSidePending);

} // namespace roomdialogs
