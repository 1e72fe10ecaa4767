/*
 * Loads the settings file into public members, writes some of them back, and supplies the time,
 * numbers and names that depend on them. The venue kind steers much of this, so
 * ReadInstallSettings() has to run before the lock settings are read and before a number or name
 * is requested. Number requests combine ServerNow(), the venue kind and the main database, and
 * leave the counting to the lobbix functions. The database pointer and the server clock are
 * plugged in from outside; without them numbers throw and the clock is the workstation's.
 */
#include "LobbixApp.h"

#include "AppContext.h"
#include "Codes.h"
#include "NameLookups.h"
#include "Numbering.h"

#include <platform/SingleInstance.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>

#include <platform/AppDir.h>
#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/Profile.h>

namespace {

const char* const kCtrl = "CTRL";
const char* const kSystemset = "Systemset";
const char* const kMensuo = "mensuo";
const char* const kVod = "VOD";
const char* const kInstall = "Install";

} // namespace

// These times equal the fallbacks of the settings readers, so the shift start is already usable by
// GetNextBillNo() before the file has been read.
CLobbixApp::CLobbixApp()
    : m_strShiftStart(QStringLiteral("09:00:00"))
    , m_strCheckoutTime(QStringLiteral("12:00:00"))
    , m_strNightAuditTime(QStringLiteral("02:00:00"))
    , m_dtDoorCardHour(platform::WorkstationNow())
{
}

CLobbixApp::~CLobbixApp()
{
    // The global pointer is cleared only while it still refers to this object; otherwise
    // destroying one instance would unregister another that had taken its place.
    if (AfxGetLobbixApp() == this)
        SetCurrentLobbixApp(nullptr);
}

QString CLobbixApp::SettingsPath() const
{
    // InitAppDir() must have run: with an empty m_strAppDir the path would be "/global.dll" in the
    // root folder.
    return m_strAppDir + QStringLiteral("/global.dll");
}

void CLobbixApp::InitAppDir()
{
    m_strAppDir = platform::AppDir();
}

QString CLobbixApp::ReadText(const char* section, const char* key, const QString& defaultValue) const
{
    return GetPrivateProfileString(QLatin1String(section), QLatin1String(key), defaultValue, SettingsPath());
}

int CLobbixApp::ReadInt(const char* section, const char* key, int defaultValue) const
{
    return GetPrivateProfileInt(QLatin1String(section), QLatin1String(key), defaultValue, SettingsPath());
}

bool CLobbixApp::WriteText(const char* section, const char* key, const QString& value) const
{
    return WritePrivateProfileString(QLatin1String(section), QLatin1String(key), value, SettingsPath());
}

bool CLobbixApp::WriteInt(const char* section, const char* key, int value) const
{
    return WriteText(section, key, QString::number(value));
}

void CLobbixApp::ReadInstallSettings()
{
    m_strVenueName = ReadText(kInstall, "VenueName", QString());
    m_nVenueKind = ReadInt(kInstall, "VenueKind", 0);
    m_bMemberDbLocal = ReadInt(kInstall, "MemberDbLocal", 0) != 0;
    m_strBroadcastAddress = ReadText(kInstall, "BroadcastAddress", QStringLiteral("255.255.255.255"));
    m_strBroadcastListenAddress = ReadText(kInstall, "BroadcastListenAddress", QStringLiteral("0.0.0.0"));
    m_nBroadcastPort = ReadInt(kInstall, "BroadcastPort", 5000);
}

DatabaseSettings CLobbixApp::ReadDatabaseSettings(const QString& section) const
{
    return DatabaseSettings::Read(SettingsPath(), section);
}

void CLobbixApp::ReadControlSettings()
{
    m_strCardReaderPort = ReadText(kCtrl, "ComEx", QStringLiteral("COM1"));
    m_strReceiptPort = ReadText(kCtrl, "LPTEx", QStringLiteral("LPT1"));
    m_strReceiptTitle1 = ReadText(kCtrl, "Bt1", QString());
    m_strReceiptTitle2 = ReadText(kCtrl, "Bt2", QString());
    m_strReceiptFooter1 = ReadText(kCtrl, "Jz1", QString());
    m_strReceiptFooter2 = ReadText(kCtrl, "Jz2", QString());
    m_nDbbh = ReadInt(kCtrl, "Dbbh", 0);
    m_nSymrbm = ReadInt(kCtrl, "Symrbm", 0);
    m_nZdxfabmjs = ReadInt(kCtrl, "Zdxfabmjs", 0);
    m_nHourlyRoomHours = ReadInt(kCtrl, "SyZdfsc", 1);
    m_nTbpyl = ReadInt(kCtrl, "tbpyl", 0);
    m_strShiftStart = ReadText(kSystemset, "JIAOBAN", QStringLiteral("09:00:00"));
    m_strCheckoutTime = ReadText(kSystemset, "jiezhang", QStringLiteral("12:00:00"));
}

void CLobbixApp::ReadLockSettings()
{
    // m_nVenueKind is 0 until ReadInstallSettings() has run, so calling this too early returns
    // here and leaves every lock member at its initial value.
    if (!Is(m_nVenueKind, lobbix::VenueKind::GuestRooms))
        return;
    m_nLockKind = ReadInt(kMensuo, "ldms", 0);
    switch (static_cast<lobbix::LockKind>(m_nLockKind)) {
    case lobbix::LockKind::Lock9200T:
        m_strLockServer = ReadText(kMensuo, "server", QStringLiteral("(local)"));
        break;
    case lobbix::LockKind::Rfwrcom: {
        m_nLockPort = ReadInt(kMensuo, "iCom", 0);
        const QString hour = ReadText(kMensuo, "mensuosj", QString());
        if (!hour.isEmpty()) {
            // A text that is no date-time keeps the start-up time; the
            // serial still continues, so no number of the hour repeats.
            const QDateTime stored = platform::ParseDateTime(hour);
            if (stored.isValid())
                m_dtDoorCardHour = stored;
        }
        m_nDoorCardSerial = ReadInt(kMensuo, "mensuoxh", 0);
        break;
    }
    case lobbix::LockKind::HotelLock:
        // The same key as for Rfwrcom, but a missing entry means 1 here and 0 there.
        m_nLockPort = ReadInt(kMensuo, "iCom", 1);
        m_nDoorType = ReadInt(kMensuo, "DoorType", 0);
        for (int i = 0; i < 8; ++i) {
            // The key text is kept in a named variable because constData() points into it and must
            // stay valid during the read. The keys run from Password0 to Password7, matching the
            // eight elements of the array.
            const QByteArray key = "Password" + QByteArray::number(i);
            // The cast keeps the low 16 bits, so 65537 in the file would be stored as 1.
            m_wLockPasswords[i] = static_cast<quint16>(ReadInt(kMensuo, key.constData(), 0));
        }
        break;
    default:
        break;
    }
}

void CLobbixApp::ReadSystemSettings()
{
    m_nDefaultDept = ReadInt(kSystemset, "MORENBUMEN", 0);
    m_nMemberCardKind = ReadInt(kSystemset, "HYKLB", 0);
    m_nMemberCardCode = ReadInt(kSystemset, "HYXTLB", 0);
    m_nJzwscl = ReadInt(kSystemset, "JZWSCL", 0);
    m_nJzoneh = ReadInt(kSystemset, "JZONEH", 0);
    m_nCssj = ReadInt(kSystemset, "CSSJ", 5);
    m_nJzmrzt = ReadInt(kSystemset, "JZMRZT", 1);
    m_nCssj1 = ReadInt(kSystemset, "Cssj1", 60);
    m_nCssj2 = ReadInt(kSystemset, "Cssj2", 180);
    m_nCssj3 = ReadInt(kSystemset, "Cssj3", 300);
    // The member is a double but is read as an integer, so the file can only supply whole values.
    m_fCsjg = ReadInt(kSystemset, "Csjg", 40);
    m_nNextMin = ReadInt(kSystemset, "NextMin", 240);
    m_nNoXwjz = ReadInt(kSystemset, "NoXwjz", 0);
    m_nCstxgn = ReadInt(kSystemset, "cstxgn", 0);
    m_nXhlb = ReadInt(kSystemset, "Xhlb", 0);
    // Writing the value back gives a file without this key an entry of 0. The result is ignored,
    // so a file that cannot be written does not stop the loading.
    WriteInt(kSystemset, "Xhlb", m_nXhlb);
    m_bAutoNightAudit = ReadInt(kSystemset, "zdys", 0) != 0;
    m_strNightAuditTime = ReadText(kSystemset, "ystime", QStringLiteral("02:00:00"));
    m_nYdlb = ReadInt(kSystemset, "YDlb", 0);
    m_nYdsc = ReadInt(kSystemset, "YDsc", 30);

    m_nVodType = ReadInt(kVod, "VODTYPE", 0);
    m_strVodServer = ReadText(kVod, "DATASERVER", QString());
    m_strVodDatabase = ReadText(kVod, "DATA", QString());
    m_strVodUser = ReadText(kVod, "USER", QString());
    m_strVodPassword = ReadText(kVod, "PASSWORD", QString());
}

void CLobbixApp::ReadSettings()
{
    ReadControlSettings();
    ReadLockSettings();
    ReadSystemSettings();
}

bool CLobbixApp::SaveSystemSettings()
{
    // The results are joined with &= and not with &&, because && would skip every write after the
    // first failure. This way each key is attempted and one failure still makes the result false.
    bool written = WriteText(kCtrl, "ComEx", m_strCardReaderPort);
    written &= WriteText(kCtrl, "Printxp", QString());
    written &= WriteText(kCtrl, "LPTEx", m_strReceiptPort);
    written &= WriteText(kCtrl, "Bt1", m_strReceiptTitle1);
    written &= WriteText(kCtrl, "Bt2", m_strReceiptTitle2);
    written &= WriteText(kCtrl, "Jz1", m_strReceiptFooter1);
    written &= WriteText(kCtrl, "Jz2", m_strReceiptFooter2);
    written &= WriteInt(kCtrl, "Dbbh", m_nDbbh);
    written &= WriteInt(kCtrl, "Symrbm", m_nSymrbm);
    written &= WriteInt(kCtrl, "SyZdfsc", m_nHourlyRoomHours);
    written &= WriteInt(kCtrl, "Zdxfabmjs", m_nZdxfabmjs);
    written &= WriteInt(kSystemset, "JZONEH", m_nJzoneh);
    written &= WriteInt(kSystemset, "CSSJ", m_nCssj);
    written &= WriteInt(kSystemset, "zdys", m_bAutoNightAudit ? 1 : 0);
    written &= WriteText(kSystemset, "ystime", m_strNightAuditTime);
    return written;
}

bool CLobbixApp::SaveCheckoutRounding()
{
    // SaveSystemSettings() leaves this key alone, so a changed rounding reaches the file only
    // through this call.
    return WriteInt(kSystemset, "JZWSCL", m_nJzwscl);
}

bool CLobbixApp::SaveReservationSettings()
{
    bool written = WriteInt(kSystemset, "YDlb", m_nYdlb);
    written &= WriteInt(kSystemset, "YDsc", m_nYdsc);
    return written;
}

QString CLobbixApp::DoorLockServer() const
{
    // A text of blanks counts as empty, while any other text is returned exactly as read, with
    // blanks around it kept.
    return m_strLockServer.trimmed().isEmpty() ? QStringLiteral("(local)") : m_strLockServer;
}

QDateTime CLobbixApp::ServerNow() const
{
    // The workstation time is the starting value, and the callback overwrites it through the
    // reference. An exception from the callback passes straight to the caller, so the workstation
    // time is not returned in its place.
    QDateTime now = platform::WorkstationNow();
    if (m_serverDate)
        m_serverDate(now);
    return now;
}

bool CLobbixApp::SynchroniseWorkstationClock() const
{
    if (!m_serverDate)
        return false;
    // Left invalid on purpose, unlike in ServerNow(): a callback that returns without setting a
    // time is then caught by the isValid() test and cannot shift the clock.
    QDateTime server;
    try {
        m_serverDate(server);
    } catch (const CAdoError&) {
        // The offset stays what the last read made it; the next tick reads again.
        return false;
    }
    if (!server.isValid())
        return false;
    platform::SetWorkstationClock(server);
    return true;
}

CADODatabase& CLobbixApp::MainDatabase() const
{
    // A missing connection is raised as the same exception type as a database error, so callers of
    // the number methods need only one handler.
    if (!m_pMainDatabase)
        throw CAdoError(tablor::ObjectClosedText());
    return *m_pMainDatabase;
}

QString CLobbixApp::GetNextBillNo()
{
    // The period is chosen by ServerNow(), so once m_serverDate is set, workstations whose own
    // clocks differ still draw from the counter of the same business day.
    return lobbix::TakeBillNumber(MainDatabase(), ServerNow(), m_strShiftStart, m_nVenueKind);
}

QString CLobbixApp::GetNextSerialNo()
{
    return lobbix::TakeReceiptSerial(MainDatabase(), ServerNow(), m_nVenueKind);
}

int CLobbixApp::GetNextDoorCardSerial()
{
    return lobbix::TakeDoorCardSerial(MainDatabase(), ServerNow(), m_nVenueKind);
}

QString CLobbixApp::GetGuestTypeName(int code)
{
    return lobbix::GuestTypeName(m_nVenueKind, code);
}

QString CLobbixApp::GetRoomTypeName(int mode)
{
    // The pointer is handed on as it is and not through MainDatabase(), because a missing database
    // should give an empty name here and not an exception.
    return lobbix::RoomTypeName(m_pMainDatabase, m_nVenueKind, mode);
}
