#pragma once
// What every front-desk screen reaches: the application object and the two
// database contexts that live as long as the program.

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class CADODatabase;
class CGlobal;
class CLobbixApp;
class QWidget;

// The main database (section jdgl of global.dll).
extern CGlobal g_mainGlobal;
// The member-card database (section hygl); also the front desk's clock.
extern CGlobal g_memberGlobal;

// The application object of this run; null before one is made current.
CLobbixApp* AfxGetLobbixApp();
// Makes `app` the current application object (start-up, tests); null clears.
void SetCurrentLobbixApp(CLobbixApp* app);

// The venue kind of the current application object; 0 before there is one.
int CurrentVenueKind();
// True when the account at the desk holds `right` (the main database's
// rights of g_mainGlobal.m_nzhindex).
bool CurrentAccountHasRight(int right);
// The member context while its database is open, else null: what the work
// of an opening reaches of it (varnik::LoadOnOpening), as the window's
// own reads use it only while it is open.
CGlobal* MemberContextIfOpen();
// Whether `account` holds `right` as CGlobal::GetUserPodedom answers it,
// read through `db` (the work of an opening, off the window's thread):
// account 1 holds every right unread, and a read that fails holds none,
// nothing shown.
bool AccountHasRightOn(CADODatabase& db, int account, int right);

// The login name of the account at the desk, read for a print that shows
// it (收银员, 操作员): part of the print's read, so when it cannot be read, or
// the account is gone (CGlobal::OperatorGoneText), the print fails with one
// box over `owner` (PrintReadFailedText, "错误") and nullopt comes back:
// nothing is to be printed or counted.
std::optional<QString> PrintOperatorName(QWidget* owner);
// The box of a print whose read failed: "打印失败：读取数据时出错。" and `reason`.
QString PrintReadFailedText(const QString& reason);
// The box of a query whose read failed: "查询失败：读取数据时出错。" and `reason`.
QString QueryReadFailedText(const QString& reason);

// The server's time of the member database (the front desk's clock) and
// of the main database, each the workstation's while its context is closed.
// A read that fails throws CAdoError.
QDateTime MemberServerTime();
QDateTime MainServerTime();

// The desk's clock (the member database's) read as `window` opens, off the
// window's thread through a read connection of the member context
// (varnik::ReadOnOpening): `shown` gets the server's time once read, at
// once the workstation's while that context is closed. `controls` (the
// fields and presses that take a time from it) are disabled until then. A
// read that fails is told in one box over `window` (the read's failure,
// "错误"), then to `failed` (none: nothing), and `controls` stay disabled:
// no time stands in for the server's.
void ReadOpeningTime(QWidget* window, const std::vector<QWidget*>& controls,
                     std::function<void(const QDateTime& now)> shown,
                     std::function<void(const QString& failure)> failed = {});

// One of the desk's reads of the server's clock (CLobbixApp::ServerNow,
// bills::ServerTime and the like): the member database's time, or
// CAdoError when the server could not tell it.
using ServerClockRead = std::function<QDateTime()>;
// The time of a step that stops without it (a posting, a number, a change
// of state), read by `read` before the step writes anything: true with
// `now` the server's time. False when the read failed: `now` is then no
// time at all (invalid), and why was told in one box over `owner` (the
// data layer's own text, "错误"), whose "没有保存任何内容" holds since nothing
// was written; the step stops.
[[nodiscard]] bool ReadStepTime(QWidget* owner, QDateTime& now, const ServerClockRead& read);
// The same for the time a print shows (打印时间), read before it prints: a
// read that fails is told as a print whose read failed (PrintReadFailedText)
// and nothing is to be printed or counted.
[[nodiscard]] bool ReadPrintTime(QWidget* owner, QDateTime& now, const ServerClockRead& read);
