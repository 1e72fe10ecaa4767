#pragma once
// The front desk's application object: the settings of global.dll and the
// installation, the shared bill, receipt and door-card numbers, and the
// name look-ups. Screens read the settings members directly.

#include <Tablor/DatabaseSettings.h>

#include <QDateTime>
#include <QString>

#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class CADODatabase;
class CLockAdel;
class CMainFrame;
namespace platform {
class SingleInstance;
}

// The connection settings of one database section (jdgl, hygl, VOD).
using DatabaseSettings = tablor::DatabaseSettings;

class CLobbixApp {
public:
    CLobbixApp();
    virtual ~CLobbixApp();
    CLobbixApp(const CLobbixApp&) = delete;
    CLobbixApp& operator=(const CLobbixApp&) = delete;

    // ---- Start-up and exit ---------------------------------------------
    // Defined by the shell (app/Startup.cpp), the one part that knows the
    // frame, the board and the devices; the rest of the class is the core.

    // The start-up sequence: single instance, settings, both database
    // contexts, login, workstation clock, encoder test, main frame shown
    // maximised. False ends the program; nothing is written to a database
    // or to global.dll then. `arguments` are the command line without the
    // program name.
    bool InitInstance(const QStringList& arguments = {});
    // Exit command (57665): drops a lock encoder left open, closes the frame.
    void OnAppExit();
    // The main window once start-up made it.
    CMainFrame* GetMainWnd() const { return m_pMainWnd.get(); }

    // ---- Settings file -------------------------------------------------

    // m_strAppDir + "/global.dll".
    QString SettingsPath() const;
    // Sets m_strAppDir to the program folder.
    void InitAppDir();

    // Section Install: VenueName, VenueKind, MemberDbLocal.
    void ReadInstallSettings();
    // The keys of a database section (tablor::DatabaseSettings).
    DatabaseSettings ReadDatabaseSettings(const QString& section) const;
    // Section CTRL, then Systemset JIAOBAN and jiezhang.
    void ReadControlSettings();
    // Section mensuo as the lock kind needs it; only for venue kind 1.
    void ReadLockSettings();
    // The other Systemset keys (writing Xhlb back) and section VOD.
    void ReadSystemSettings();
    // The whole start-up read after the installation settings: CTRL,
    // mensuo, Systemset, VOD, in start-up order.
    void ReadSettings();

    // Writers: each writes the members it names to the file. The caller
    // sets the members first. False when the file could not be written.
    // CTRL ComEx, Printxp (empty), LPTEx, Bt1, Bt2, Jz1, Jz2, Dbbh, Symrbm,
    // SyZdfsc, Zdxfabmjs; Systemset JZONEH, CSSJ, zdys, ystime.
    bool SaveSystemSettings();
    // Systemset JZWSCL.
    bool SaveCheckoutRounding();
    // Systemset YDlb, YDsc.
    bool SaveReservationSettings();

    // ---- Numbers and names ---------------------------------------------

    // The next bill number of the current business day; every call
    // consumes a number. Throws CAdoError when the counter cannot be taken
    // (no main database, the server's clock not read, or a database error);
    // never hands out a guess.
    QString GetNextBillNo();
    // The next receipt serial of the current year; throws as GetNextBillNo.
    QString GetNextSerialNo();
    // The sequence number 0 to 63 of the next door card of the current
    // hour, counted in the main database for every workstation; throws as
    // GetNextBillNo.
    int GetNextDoorCardSerial();
    // Guest-kind name of a bill's nlblx.
    QString GetGuestTypeName(int code);
    // Name of a rate mode nfs (room type number or one of the two special
    // modes); empty without a main database.
    QString GetRoomTypeName(int mode);

    // The lock server every kind-1 encoder opens, start-up's test and the
    // card screens alike: `server` of section mensuo, "(local)" when empty.
    QString DoorLockServer() const;

    // The front desk's clock: the workstation clock, replaced by the member
    // database's server time once m_serverDate is set. A read of the server
    // that fails throws its CAdoError: no other time stands in for it.
    QDateTime ServerNow() const;
    // Reads the member database's server time and keeps its offset as the
    // workstation clock (platform::SetWorkstationClock); false, and the
    // offset unchanged, when the time cannot be read. The machine's clock is
    // never set.
    bool SynchroniseWorkstationClock() const;

    // ---- Database contexts ---------------------------------------------
    // Start-up points these at the main context's connection and the
    // member context's clock; until then numbers cannot be taken and the
    // clock is the workstation's.
    CADODatabase* m_pMainDatabase = nullptr;
    std::function<void(QDateTime&)> m_serverDate;

    // ---- Installation --------------------------------------------------
    QString m_strVenueName;
    int m_nVenueKind = 0;
    bool m_bMemberDbLocal = false;
    QString m_strAppDir;
    // The message panel's network (Install BroadcastAddress,
    // BroadcastListenAddress, BroadcastPort): where messages are sent and
    // where they are heard.
    QString m_strBroadcastAddress = QStringLiteral("255.255.255.255");
    QString m_strBroadcastListenAddress = QStringLiteral("0.0.0.0");
    int m_nBroadcastPort = 5000;

    // ---- CTRL ----------------------------------------------------------
    QString m_strCardReaderPort;   // ComEx
    QString m_strReceiptPort;      // LPTEx
    QString m_strReceiptTitle1;    // Bt1
    QString m_strReceiptTitle2;    // Bt2
    QString m_strReceiptFooter1;   // Jz1
    QString m_strReceiptFooter2;   // Jz2
    int m_nDbbh = 0;
    int m_nSymrbm = 0;
    int m_nZdxfabmjs = 0;
    int m_nHourlyRoomHours = 0;    // SyZdfsc
    int m_nTbpyl = 0;

    // ---- Systemset -----------------------------------------------------
    QString m_strShiftStart;       // JIAOBAN
    QString m_strCheckoutTime;     // jiezhang
    int m_nDefaultDept = 0;        // MORENBUMEN
    int m_nMemberCardKind = 0;     // HYKLB
    int m_nMemberCardCode = 0;     // HYXTLB
    int m_nJzwscl = 0;
    int m_nJzoneh = 0;
    int m_nCssj = 5;
    int m_nJzmrzt = 0;
    int m_nCssj1 = 60;
    int m_nCssj2 = 180;
    int m_nCssj3 = 300;
    double m_fCsjg = 40.0;
    int m_nNextMin = 240;
    int m_nNoXwjz = 0;
    int m_nCstxgn = 0;
    int m_nXhlb = 0;
    bool m_bAutoNightAudit = false; // zdys
    QString m_strNightAuditTime;    // ystime
    int m_nYdlb = 0;
    int m_nYdsc = 0;

    // ---- mensuo (venue kind 1) -----------------------------------------
    int m_nLockKind = 0;             // ldms
    QString m_strLockServer;         // server; read DoorLockServer()
    int m_nLockPort = 0;             // iCom
    int m_nDoorType = 0;             // DoorType
    std::array<quint16, 8> m_wLockPasswords{}; // Password0 ... Password7
    // mensuosj and mensuoxh as an older installation left them; the
    // serials themselves are counted in the main database.
    QDateTime m_dtDoorCardHour;      // mensuosj
    int m_nDoorCardSerial = 0;       // mensuoxh

    // ---- VOD -----------------------------------------------------------
    int m_nVodType = 0;
    QString m_strVodServer;
    QString m_strVodDatabase;
    QString m_strVodUser;
    QString m_strVodPassword;

    // ---- Run state -----------------------------------------------------
    bool m_bReminderDlgOpen = false;
    // Start-up hosts the message and notes panels (with the broadcast
    // socket and the announcer); tests of start-up leave them out.
    bool m_bWithPanels = true;
    // Name of the single-instance mark; empty: the executable's name.
    QString m_strInstanceMark;
    // Door-lock encoder of kind 1 still held (start-up leaves none).
    // Held through shared_ptr so the core needs neither the device nor the
    // frame class: both are made and released by the shell.
    std::shared_ptr<CLockAdel> m_pDoorLock;

private:
    QString ReadText(const char* section, const char* key, const QString& defaultValue) const;
    int ReadInt(const char* section, const char* key, int defaultValue) const;
    bool WriteText(const char* section, const char* key, const QString& value) const;
    bool WriteInt(const char* section, const char* key, int value) const;
    CADODatabase& MainDatabase() const;
    bool TestDoorLock();

    std::unique_ptr<platform::SingleInstance> m_pInstance;
    std::shared_ptr<CMainFrame> m_pMainWnd;
};
