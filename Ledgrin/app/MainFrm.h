#pragma once
// The back office's main window: the menu that mirrors the launcher bar
// (entries enabled by the account's rights and greyed while their page is
// not built), the launcher view, and a status bar with who logged in when,
// a running clock and a progress bar that shows on request.

#include <QMainWindow>
#include <QTimer>

class CLedgrinView;
class CPageRegistry;
class QAction;
class QLabel;
class QProgressBar;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // The registry must outlive the frame.
    explicit CMainFrame(const CPageRegistry& registry, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CLedgrinView* View() const { return m_pView; }
    // The menu entry of a launcher command (32773 to 32816), the print
    // command (57607) or exit (57665); null for another number.
    QAction* Action(int command) const;

    QLabel* UserPane() const { return m_paneUser; }
    QLabel* ClockPane() const { return m_paneClock; }
    QProgressBar* Progress() const { return m_pProgress; }
    QTimer& ClockTimer() { return m_timer; }

    // Enables every menu command as the rights and the built pages allow
    // (ON_UPDATE_COMMAND_UI), and the print command for a printing page.
    void UpdateCommands();

public slots:
    // Timer 1 (1000 ms): the clock pane, and one step of the progress bar.
    void OnTimer();
    // WM_STATUS_PROGRESS: 0 show at 0, 1 fill and hide, 2 position lParam,
    // 3 one step, 4 range LOWORD..HIWORD of lParam; other actions nothing.
    void OnStatusProgress(int wParam, int lParam);

signals:
    // The exit command (57665).
    void exitRequested();

private:
    void BuildMenus();
    void BuildStatusBar();

    CLedgrinView* m_pView = nullptr;
    QLabel* m_paneUser = nullptr;
    QLabel* m_paneClock = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QTimer m_timer;
    QAction* m_actionPrint = nullptr;
    QAction* m_actionExit = nullptr;
    std::vector<std::pair<int, QAction*>> m_moduleActions;
};
