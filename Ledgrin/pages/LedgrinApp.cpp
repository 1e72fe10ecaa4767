/*
 * Reads the program's settings from one profile file and keeps the pointer by which other code
 * finds the application object. The application folder must be set before any read, since every
 * path is built from it. Install and shift settings are copied into members; connection strings
 * and the birthday skip day are looked up at each call.
 */
#include "LedgrinApp.h"

#include <Tablor/DatabaseSettings.h>
#include <Varnik/Global.h>

#include <platform/AppDir.h>
#include <platform/Profile.h>
#include <platform/SingleInstance.h>

CGlobal g_mainGlobal;
CGlobal g_memberGlobal;

namespace {

// Not owned; null until SetCurrentLedgrinApp is called and again once the registered object is
// destroyed.
CLedgrinApp* g_currentApp = nullptr;

const QString kSystemset = QStringLiteral("Systemset");

} // namespace

CLedgrinApp* AfxGetLedgrinApp()
{
    return g_currentApp;
}

void SetCurrentLedgrinApp(CLedgrinApp* app)
{
    g_currentApp = app;
}

// The same times are the fallbacks in ReadSystemSettings, so change both places together.
CLedgrinApp::CLedgrinApp()
    : m_strShiftStart(QStringLiteral("09:00:00"))
    , m_strCheckoutTime(QStringLiteral("12:00:00"))
{
}

CLedgrinApp::~CLedgrinApp()
{
    // Destroying an object that is not the registered one leaves the pointer alone.
    if (g_currentApp == this)
        g_currentApp = nullptr;
}

QString CLedgrinApp::SettingsPath() const
{
    // With an empty folder this gives "/global.dll", at the file system's root.
    return m_strAppDir + QStringLiteral("/global.dll");
}

QString CLedgrinApp::ConnectionStringOf(const QString& section) const
{
    return tablor::DatabaseSettings::Read(SettingsPath(), section).ConnectionString();
}

void CLedgrinApp::ReadInstallSettings()
{
    const QString install = QStringLiteral("Install");
    m_strVenueName = GetPrivateProfileString(install, QStringLiteral("VenueName"), {}, SettingsPath());
    m_nVenueKind = GetPrivateProfileInt(install, QStringLiteral("VenueKind"), 0, SettingsPath());
}

void CLedgrinApp::ReadSystemSettings()
{
    m_strShiftStart = GetPrivateProfileString(kSystemset, QStringLiteral("JIAOBAN"), QStringLiteral("09:00:00"),
                                              SettingsPath());
    m_strCheckoutTime = GetPrivateProfileString(kSystemset, QStringLiteral("jiezhang"), QStringLiteral("12:00:00"),
                                                SettingsPath());
    m_nKcxsw = GetPrivateProfileInt(kSystemset, QStringLiteral("KCXSW"), 2, SettingsPath());
}

QString CLedgrinApp::BirthdayReminderSkipDay() const
{
    return GetPrivateProfileString(kSystemset, QStringLiteral("oldygsr"), {}, SettingsPath());
}
