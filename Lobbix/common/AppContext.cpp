/*
 * Holds the two database contexts and the current application pointer, and answers screens'
 * questions about rights, operator name and time through them. Time is read either directly, or
 * through ReadTimeOrTell, which turns a failed read into a box and a false result, or off the
 * window's thread by ReadOnOpening, whose callbacks then continue the screen's work.
 */
#include "AppContext.h"

#include "LobbixApp.h"

#include <Tablor/ADODatabase.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <QPointer>
#include <QWidget>

#include <platform/Clock.h>
#include <platform/MessageBox.h>

CGlobal g_mainGlobal;
CGlobal g_memberGlobal;

namespace {
CLobbixApp* g_currentApp = nullptr;
}

CLobbixApp* AfxGetLobbixApp()
{
    return g_currentApp;
}

void SetCurrentLobbixApp(CLobbixApp* app)
{
    g_currentApp = app;
}

int CurrentVenueKind()
{
    const CLobbixApp* app = AfxGetLobbixApp();
    return app ? app->m_nVenueKind : 0;
}

bool CurrentAccountHasRight(int right)
{
    // Only the answer 1 grants the right; any other value counts as not held.
    return g_mainGlobal.GetUserPodedom(g_mainGlobal.m_nzhindex, right) == 1;
}

CGlobal* MemberContextIfOpen()
{
    const CADODatabase* member = g_memberGlobal.GetConnection();
    return member && member->IsOpen() ? &g_memberGlobal : nullptr;
}

bool AccountHasRightOn(CADODatabase& db, int account, int right)
{
    // Tested before the range check, so account 1 gets true even for a right below 1, while other
    // accounts get false for it without a read.
    if (account == 1)
        return true;
    if (right < 1)
        return false;
    try {
        return CGlobal::ReadUserPodedom(db, account, right);
    } catch (const CAdoError&) {
        return false;
    }
}

std::optional<QString> PrintOperatorName(QWidget* owner)
{
    try {
        return g_mainGlobal.ReadSystemUserName(g_mainGlobal.m_nzhindex);
    } catch (const CAdoError& error) {
        MessageBox(owner, PrintReadFailedText(error.Description()), QStringLiteral("错误"), MB_OK | MB_ICONERROR);
        return std::nullopt;
    }
}

QDateTime MemberServerTime()
{
    QDateTime now = platform::WorkstationNow();
    g_memberGlobal.GetServerDate(now);
    return now;
}

QDateTime MainServerTime()
{
    QDateTime now = platform::WorkstationNow();
    g_mainGlobal.GetServerDate(now);
    return now;
}

void ReadOpeningTime(QWidget* window, const std::vector<QWidget*>& controls,
                     std::function<void(const QDateTime& now)> shown, std::function<void(const QString& failure)> failed)
{
    // On this path `shown` runs before ReadOpeningTime returns, and the controls are never
    // disabled.
    if (!g_memberGlobal.GetConnection()->IsOpen()) {
        shown(platform::WorkstationNow());
        return;
    }
    // The answer comes later, when a control may already be destroyed; QPointer then turns null
    // and the loop below skips it.
    std::vector<QPointer<QWidget>> waiting;
    for (QWidget* control : controls) {
        control->setEnabled(false);
        waiting.emplace_back(control);
    }
    // A target of its own, so no other read of the window replaces this one.
    auto* target = new QObject(window);
    varnik::ReadOnOpening<QDateTime>(
        target, &g_memberGlobal, [](CADODatabase& db) { return CGlobal::ReadServerDate(db); },
        [waiting, shown = std::move(shown)](QDateTime now) {
            // The controls are enabled before `shown` runs, so a `shown` that disables one of them
            // again has the last word.
            for (const QPointer<QWidget>& control : waiting)
                if (control)
                    control->setEnabled(true);
            shown(now);
        },
        [window, failed = std::move(failed)](const QString& failure) {
            MessageBox(window, failure, ReadFailureCaption(), MB_OK);
            if (failed)
                failed(failure);
        });
}

namespace {

// Reads the server's time into `now`; a failed read is told with `told`
// made of its reason, `now` left invalid.
bool ReadTimeOrTell(QWidget* owner, QDateTime& now, const ServerClockRead& read,
                    QString (*told)(const QString& reason))
{
    // Cleared first, so a time the caller's variable held from an earlier step cannot pass for the
    // server's after a failed read.
    now = QDateTime();
    try {
        now = read();
    } catch (const CAdoError& error) {
        MessageBox(owner, told(error.Description()), QStringLiteral("错误"), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

QString AsItIs(const QString& reason)
{
    return reason;
}

} // namespace

bool ReadStepTime(QWidget* owner, QDateTime& now, const ServerClockRead& read)
{
    return ReadTimeOrTell(owner, now, read, AsItIs);
}

bool ReadPrintTime(QWidget* owner, QDateTime& now, const ServerClockRead& read)
{
    return ReadTimeOrTell(owner, now, read, PrintReadFailedText);
}

QString PrintReadFailedText(const QString& reason)
{
    return QStringLiteral("打印失败：读取数据时出错。\n%1").arg(reason);
}

QString QueryReadFailedText(const QString& reason)
{
    return QStringLiteral("查询失败：读取数据时出错。\n%1").arg(reason);
}
