#pragma once
// The back office's application object: the settings of global.dll and of
// the installation that the pages read, and the two database contexts that
// live as long as the program. Start-up and exit (InitInstance,
// ExitInstance) belong to the shell (app/Startup.cpp), the one part that
// knows the frame; everything else here is what a page may reach.

#include "PageRegistry.h"

#include <QString>
#include <QStringList>

#include <memory>

class CGlobal;
class CMainFrame;
namespace platform {
class SingleInstance;
}

// The main database (section jdgl of global.dll): login, rights, log.
extern CGlobal g_mainGlobal;
// The member-card database (section hygl); also the start-up clock.
extern CGlobal g_memberGlobal;

class CLedgrinApp {
public:
    CLedgrinApp();
    virtual ~CLedgrinApp();
    CLedgrinApp(const CLedgrinApp&) = delete;
    CLedgrinApp& operator=(const CLedgrinApp&) = delete;

    // ---- Start-up and exit (app/Startup.cpp) ----------------------------

    // Single instance, both contexts, login, workstation clock, Systemset
    // keys, the SMS library, today's birthdays, then the frame shown
    // maximised. False ends the program. `arguments` are the command line
    // without the program name.
    bool InitInstance(const QStringList& arguments = {});
    // Releases the SMS library; returns the program's exit code (0).
    int ExitInstance();
    // The main window once start-up made it.
    CMainFrame* GetMainWnd() const { return m_pMainWnd.get(); }
    // Closes the main window (exit command 57665).
    void OnAppExit();

    // ---- Settings --------------------------------------------------------

    // m_strAppDir + "/global.dll".
    QString SettingsPath() const;
    // The connection string of database section `section` (jdgl, hygl).
    QString ConnectionStringOf(const QString& section) const;
    // Section Install: VenueName, VenueKind.
    void ReadInstallSettings();
    // Systemset JIAOBAN, jiezhang, KCXSW.
    void ReadSystemSettings();
    // Systemset oldygsr: the month and day on which no birthday box shows.
    QString BirthdayReminderSkipDay() const;

    QString m_strVenueName;
    int m_nVenueKind = 0;
    QString m_strAppDir;
    QString m_strShiftStart;      // JIAOBAN, "09:00:00"
    QString m_strCheckoutTime;    // jiezhang, "12:00:00"
    int m_nKcxsw = 2;             // KCXSW: 0 whole stock quantities
    // Orientation of the next print: a printing page sets it right before
    // it asks for the preview; 0 portrait, nonzero landscape.
    int m_bPrintLandscape = 0;

    // ---- Run state -------------------------------------------------------
    // Name of the single-instance mark; empty: "Ledgrin".
    QString m_strInstanceMark;
    // Where the SMS library is loaded from; empty: libPelmora.so in the
    // executable's folder.
    QString m_strSmsLibraryPath;
    // The pages the launcher can host; start-up registers the built ones.
    CPageRegistry m_pageRegistry;

private:
    std::unique_ptr<platform::SingleInstance> m_pInstance;
    // Shared so that this core needs no frame class: the shell makes it.
    std::shared_ptr<CMainFrame> m_pMainWnd;
};

// The application object of this run; null before one is made current.
CLedgrinApp* AfxGetLedgrinApp();
// Makes `app` the current application object (start-up, tests); null clears.
void SetCurrentLedgrinApp(CLedgrinApp* app);
