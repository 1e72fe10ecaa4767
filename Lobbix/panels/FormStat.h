#pragma once
// The message panel, left of the room-status board under its tab "状态": the
// board's statistics text, the venue's logo, and the front desk's chat. A
// text confirmed with Enter goes to the network as two datagrams; every
// datagram that arrives is listed and announced. The panel also runs the
// reminders: it loads them, lists those that fall due every second, and
// starts and ends the speech announcer.

#include "BroadSock.h"
#include "Reminders.h"
#include "SpeechAnnouncer.h"

#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// What the panel is built with; the defaults are the program's.
struct FormStatSetup {
    // Where messages go and are heard; the program takes it from its
    // settings (CLobbixApp's broadcast addresses).
    BroadcastEndpoint endpoint = DefaultBroadcastEndpoint();
    // Empty: the program's voice (CurrentSpeechVoiceFactory).
    SpeechVoiceFactory voice;
    std::chrono::milliseconds speakPeriod{1000};
    // Null: the program's list (AppReminders).
    CReminderList* reminders = nullptr;
    // The workstation time of the due check; empty: the machine's clock.
    WorkstationClock now;
};

class CFormStat : public QWidget {
    Q_OBJECT
public:
    // The most rows the message list keeps; the oldest go first.
    static constexpr int kMaxMessageRows = 200;
    // The most GBK bytes the entry line takes: one datagram with its end.
    static constexpr int kMaxSendBytes = kBroadcastDatagramSize - 1;

    // Builds the controls and runs the panel's initialisation (OnInitDialog).
    explicit CFormStat(QWidget* parent = nullptr, FormStatSetup setup = {});
    // Runs OnDestroy when it has not run yet.
    ~CFormStat() override;

    // true: controls to members; false: members to controls.
    bool UpdateData(bool save = true);
    // Shows the board's statistics text, cut to a window's display length
    // (platform::DisplayText); m_strStat keeps it whole.
    void SetStatText(const QString& text);

    QString m_strStat; // edit 1190
    QString m_strSend; // edit 1243
    CBroadSock m_sock;

    // Controls (ids as object names too).
    QTreeWidget* MessageList() const { return m_listMsg; }
    QLineEdit* SendEdit() const { return m_editSend; }
    QPlainTextEdit* StatEdit() const { return m_editStat; }
    QLabel* Logo() const { return m_logo; }
    QTimer* ReminderTimer() const { return m_timer; }
    CSpeechAnnouncer& Announcer() const { return *m_announcer; }
    CReminderList& Reminders() const { return *m_reminders; }
    // The rows of the message list, in order.
    QStringList MessageRows() const;

    // Menu 258, sub-menu "信息": 32804 "删除当前" (greyed without a selected
    // row) and 32805 "全部清空", sending their commands to the panel.
    QMenu* MakeContextMenu(QWidget* parent);

public slots:
    void OnInitDialog();
    // Enter in any of the panel's controls: sends the entry line.
    void OnSendEnter();
    // WM_BROADSOCK_NOTIFY: lists every datagram that waits and may be shown
    // (ReceivedDatagramText); any other is dropped with a trace.
    void OnBroadSockNotify();
    // Double-click on a row: its text in a box, as plain text.
    void OnDblclkListMsg(QTreeWidgetItem* item);
    // 32804 删除当前
    void OnDeleteCurrent();
    // 32805 全部清空
    void OnClearAll();
    // Timer 10001, every 1000 ms: the reminders that fall due.
    void OnTimer();
    // The panel's end: the announcer's exit flag, then the reminders are
    // saved and released.
    void OnDestroy();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Appends a row and drops the oldest beyond kMaxMessageRows.
    void AppendRow(const QString& text);
    void ShowContextMenu(const QPoint& pos);
    void LoadLogo();
    // Shows m_strStat in the statistics box.
    void ShowStat();

    FormStatSetup m_setup;
    CReminderList* m_reminders;
    std::unique_ptr<CSpeechAnnouncer> m_announcer;
    bool m_destroyed = false;

    QPlainTextEdit* m_editStat = nullptr;
    QLabel* m_logo = nullptr;
    QTreeWidget* m_listMsg = nullptr;
    QLineEdit* m_editSend = nullptr;
    QTimer* m_timer = nullptr;
};
