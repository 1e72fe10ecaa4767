#pragma once
// The front desk's main window: the menu of management and query dialogs,
// each item enabled by the operator's rights, the status bar with user,
// login time, clock and progress bar, the once-a-day automatic night audit,
// and the room-status board as its client area.

#include <QDateTime>
#include <QMainWindow>

#include <functional>
#include <map>

class CLobbixView;
class FrameDialogs;
class QAction;
class QLabel;
class QProgressBar;
class QTimer;

// Status-bar panes by indicator id.
enum StatusPane : int {
    kPaneMessage = 0,
    kPaneUser = 129,  // "用户:%s 登录时间:%s"
    kPaneClock = 130, // "%H:%M:%S"
};

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // Builds menu, accelerators, status bar, progress bar and board for the
    // current application's venue kind, removes the menu items that kind
    // does without, and starts the 1000 ms timer.
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    CLobbixView* View() const { return m_pView; }

    // The registry the commands open their dialogs through; the standard one
    // unless set. Not owned. Setting it recomputes the enabled states.
    void SetDialogs(FrameDialogs* dialogs);
    FrameDialogs& Dialogs() const { return *m_dialogs; }

    // The action of a command (object name the id, data the id); null for an
    // unknown command or an item removed for the venue kind.
    QAction* Action(int command) const;
    // Whether the command's update handler enables it now: its right and
    // venue kind allow it and its dialog has an opener.
    bool IsCommandEnabled(int command) const;
    // The dialog a command opens in this venue kind and with the current
    // settings; empty when it opens none.
    QString CommandDialog(int command) const;

    QLabel* Pane(int indicator) const;
    QProgressBar* Progress() const { return m_pProgress; }
    QTimer* FrameTimer() const { return m_timer; }
    int ProgressStep() const { return m_nProgressStep; }
    // Server time of the last automatic night audit; a day before the
    // workstation's time at construction.
    QDateTime LastAutoAudit() const { return m_dtLastAutoAudit; }

signals:
    // WM_STATUS_PROGRESS: any window that wants the progress bar emits it.
    void StatusProgress(int operation, qint64 value);

public slots:
    // The update handlers: sets every action's enabled state (each menu runs
    // it when it is about to show).
    void UpdateCommandStates();
    // Runs a menu or accelerator command; nothing when it is disabled.
    void OnCommand(int command);
    // Timer 1 (every 1000 ms): clock pane, progress step, automatic audit.
    void OnTimer();
    // 0 show at position 0, 1 to the upper bound and hide, 2 step size =
    // value, 3 one step, 4 range from the low to the high word of value.
    void OnStatusProgress(int operation, qint64 value);

private:
    void CreateMenus();
    void CreateStatusBar();
    void RemoveMenuItems(const QStringList& captions);
    // Why the command is disabled (its item's tool tip); empty while enabled.
    QString DisabledReason(int command, const std::function<bool(int)>& hasRight) const;
    bool CommandEnabled(int command, const std::function<bool(int)>& hasRight) const;
    void StepProgress();
    void RunAutoNightAudit();

    CLobbixView* m_pView = nullptr;
    FrameDialogs* m_dialogs = nullptr;
    int m_nVenueKind = 0;
    std::map<int, QAction*> m_actions;
    std::map<int, QLabel*> m_panes;
    QProgressBar* m_pProgress = nullptr;
    int m_nProgressStep = 10;
    QTimer* m_timer = nullptr;
    QDateTime m_dtLastAutoAudit;
};
