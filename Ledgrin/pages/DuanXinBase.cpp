#include "DuanXinBase.h"

#include "LedgrinApp.h"

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/AppDir.h>
#include <platform/Gbk.h>
#include <platform/MessageBox.h>
#include <platform/VendorLibrary.h>

#include <QByteArray>

#include <array>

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
    FreeSmsLibrary();
    // Only an absolute path: the library is never looked for elsewhere.
    if (!path.startsWith(QLatin1Char('/')) || !Library().Load(path)) {
        MessageBox(nullptr, QStringLiteral("装载动态连接库Pelmora.dll错误"), QStringLiteral("提示"), MB_OK);
        return false;
    }
    const platform::VendorLibrary& library = Library();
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

CDuanXinBase::CDuanXinBase(CADODatabase* memberDb)
    : m_memberDb(memberDb)
{
}

bool CDuanXinBase::Connect()
{
    if (!IsSmsLibraryLoaded() || !g_functions.connect)
        return false;
    CADORecordset rs(m_memberDb ? m_memberDb : g_memberGlobal.GetConnection());
    if (!rs.Open(QStringLiteral("select * from tbl_MemberGrade_dxzhsz order by ndxzhsy")) || rs.IsEOF())
        return false;
    const QByteArray host = platform::ToGbk(rs.FieldString(QStringLiteral("strfwqip")));
    const int port = rs.FieldInt(QStringLiteral("ndk"));
    const QByteArray account = platform::ToGbk(rs.FieldString(QStringLiteral("strzh")));
    const QByteArray password = platform::ToGbk(rs.FieldString(QStringLiteral("strkl")));
    m_nHandle = g_functions.connect(host.constData(), port, account.constData(), password.constData());
    return m_nHandle >= 1;
}

bool CDuanXinBase::SendSms(const QString& numbers, const QString& text, QString& messageId)
{
    if (!IsSmsLibraryLoaded() || !g_functions.sendSms || m_nHandle < 1)
        return false;
    // The library may take one trailing comma off the list in place, so it
    // gets a copy of its own; the reply buffer holds any reply it writes.
    QByteArray list = platform::ToGbk(numbers);
    const QByteArray message = platform::ToGbk(text);
    std::array<char, PELMORA_REPLY_BUFFER + 1> reply{};
    if (g_functions.sendSms(m_nHandle, list.data(), message.constData(), reply.data()) < 1)
        return false;
    reply.back() = '\0';
    messageId = platform::FromGbk(QByteArray(reply.data()));
    return true;
}

void CDuanXinBase::DisConnect()
{
    if (IsSmsLibraryLoaded() && g_functions.disConnect && m_nHandle > 0) {
        g_functions.disConnect(m_nHandle);
        m_nHandle = 0;
    }
}
