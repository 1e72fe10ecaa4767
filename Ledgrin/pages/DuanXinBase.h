#pragma once
// The binding of the SMS gateway client Pelmora: loaded once at start-up
// from an absolute path, its functions found by name, released at exit. A
// missing library is no reason to stop the program: every send then finds
// no function and does nothing.

#include <Pelmora/Pelmora.h>

#include <QString>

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
