/*
 * Keeps one library handle and one table of function pointers for the whole process. Loading frees
 * what was held, then looks up each function by name; freeing empties the table again. Callers
 * must test a pointer for null before calling it, and must not keep a copy across a load or free.
 */
#include "DuanXinBase.h"

#include <platform/AppDir.h>
#include <platform/MessageBox.h>
#include <platform/VendorLibrary.h>

namespace {

platform::VendorLibrary& Library()
{
    static platform::VendorLibrary library;
    return library;
}

SmsLibraryFunctions g_functions;

} // namespace

bool LoadSmsLibrary(const QString& path)
{
    // Freed first, so a failed load leaves an empty table even where an earlier load had
    // succeeded.
    FreeSmsLibrary();
    // Only an absolute path: the library is never looked for elsewhere.
    if (!path.startsWith(QLatin1Char('/')) || !Library().Load(path)) {
        MessageBox(nullptr, QStringLiteral("装载动态连接库Pelmora.dll错误"), QStringLiteral("提示"), MB_OK);
        return false;
    }
    const platform::VendorLibrary& library = Library();
    // A name the library lacks leaves its pointer null without failing the load, so true does not
    // promise every function.
    g_functions.connect = library.Get<decltype(&TelvaneConnect)>("TelvaneConnect");
    g_functions.disConnect = library.Get<decltype(&TelvaneDisConnect)>("TelvaneDisConnect");
    g_functions.sendSms = library.Get<decltype(&TelvaneSendSms)>("TelvaneSendSms");
    g_functions.getSms = library.Get<decltype(&TelvaneGetSms)>("TelvaneGetSms");
    g_functions.getStatus = library.Get<decltype(&TelvaneGetStatus)>("TelvaneGetStatus");
    g_functions.queryBalance = library.Get<decltype(&TelvaneQueryBalance)>("TelvaneQueryBalance");
    g_functions.queryUsed = library.Get<decltype(&TelvaneQueryUsed)>("TelvaneQueryUsed");
    g_functions.reinforce = library.Get<decltype(&TelvaneReinforce)>("TelvaneReinforce");
    g_functions.changePassword = library.Get<decltype(&TelvaneChangePassword)>("TelvaneChangePassword");
    return true;
}

void FreeSmsLibrary()
{
    // Cleared before the unload, so the table never points into code already released.
    g_functions = {};
    Library().Unload();
}

bool IsSmsLibraryLoaded()
{
    return Library().IsLoaded();
}

const SmsLibraryFunctions& SmsLibrary()
{
    return g_functions;
}

QString DefaultSmsLibraryPath()
{
    return platform::ExecutableDir() + QStringLiteral("/libPelmora.so");
}
