#pragma once
// The binding of the SMS gateway client Pelmora: loaded once at start-up
// from an absolute path, its functions found by name, released at exit. A
// missing library is no reason to stop the program: every send then finds
// no function and does nothing.
//
// CDuanXinBase is one gateway session for one batch of numbers: it reads
// the gateway settings (the one row of tbl_MemberGrade_dxzhsz in the member
// database), logs in, sends and disconnects.

#include <Pelmora/Pelmora.h>

#include <QString>

class CADODatabase;

// The functions of the loaded library; null when it is not loaded or lacks
// the function.
struct SmsLibraryFunctions {
    decltype(&TelvaneConnect) connect = nullptr;
    decltype(&TelvaneDisConnect) disConnect = nullptr;
    decltype(&TelvaneSendSms) sendSms = nullptr;
    decltype(&TelvaneGetSms) getSms = nullptr;
    decltype(&TelvaneGetStatus) getStatus = nullptr;
    decltype(&TelvaneQueryBalance) queryBalance = nullptr;
    decltype(&TelvaneQueryUsed) queryUsed = nullptr;
    decltype(&TelvaneReinforce) reinforce = nullptr;
    decltype(&TelvaneChangePassword) changePassword = nullptr;
};

// Loads the library at `path` (an absolute path) and resolves its
// functions. When it cannot be loaded: "装载动态连接库Pelmora.dll错误"
// (caption "提示") and false; the functions stay null.
bool LoadSmsLibrary(const QString& path);
// Releases the library; the functions become null.
void FreeSmsLibrary();
bool IsSmsLibraryLoaded();
const SmsLibraryFunctions& SmsLibrary();
// Where start-up loads it from: libPelmora.so in the executable's folder.
QString DefaultSmsLibraryPath();

// One gateway session. Calling order per batch: Connect, SendSms (whatever
// Connect returned: it tests the handle itself), DisConnect.
class CDuanXinBase {
public:
    // `memberDb`: where the gateway settings are read; null reads them from
    // g_memberGlobal.
    explicit CDuanXinBase(CADODatabase* memberDb = nullptr);
    virtual ~CDuanXinBase() = default;
    CDuanXinBase(const CDuanXinBase&) = delete;
    CDuanXinBase& operator=(const CDuanXinBase&) = delete;

    // Logs in with the gateway settings. False when the library is not
    // loaded, there is no settings row, or the gateway refused; nothing is
    // shown. m_nHandle keeps TelvaneConnect's result (negative on failure).
    bool Connect();
    // Sends `text` to the comma-separated `numbers`; on acceptance the
    // gateway's message id goes to `messageId`. False without a session or
    // when the gateway did not accept.
    bool SendSms(const QString& numbers, const QString& text, QString& messageId);
    // Closes the session when there is one; m_nHandle becomes 0.
    void DisConnect();

    // The session handle: 0 before Connect and after DisConnect, negative
    // after a failed Connect, 1 or more while connected.
    int m_nHandle = 0;

private:
    CADODatabase* m_memberDb;
};
