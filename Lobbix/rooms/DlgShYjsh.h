#pragma once
// The night audit (dialog 280 "夜间审核"): posts the room rent that has
// fallen due on the open bills of the occupied guest rooms as it opens and
// lists per room the days due, those already posted and those posted now.
// Its 截止日期 follows the desk's clock (the member database's server),
// read off the window's thread as it opens: the dialog is there at once,
// the date shown once read, a read that failed said in the field.
// The posting is NightAudit's, run off the window's thread
// (NightAuditRun.h): the dialog shows at once with the audit's progress
// (rooms done of rooms), and its list and 确定 once the audit has ended,
// the list a view over the audit's rows, so a venue of thousands of rooms
// costs the window what is on screen. What the audit's press told of an
// earlier audit is told first, then what kept rent back.
// Closed while the audit runs (关闭, Escape, the close box, the program
// ending), it stops the audit between rooms and closes once it has
// stopped; the next audit posts what it left.
//
// Opened modally from the frame's menu, or by the frame's timer once a day,
// which creates it unseen and lets it go once its audit has ended.

#include <rooms/NightAudit.h>

#include <QDateTime>
#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QDateTimeEdit;
class QLabel;
class QPushButton;
class QTimer;

namespace platform {
class RowListView;
}

namespace nightaudit {
class AuditRun;
}

class CDlgShYjsh : public QDialog {
    Q_OBJECT
public:
    explicit CDlgShYjsh(QWidget* parent = nullptr);
    // Mid-audit, stops the audit between rooms and waits a while for that.
    ~CDlgShYjsh() override;

    QDateTime m_dtCutoffDate; // 1293 "截止日期", shown only; invalid until read
    // Set by the frame's timer, which runs the audit with no one at the desk:
    // a failure is then not shown in a box that waits for an answer but
    // handed to m_auditEnded (none: reported, platform::Report).
    bool m_bUnattended = false;
    // Unattended: called once the audit has ended (or could not start),
    // with what it would have told the desk (empty when there was nothing
    // to tell) and whether it posted all that was due.
    std::function<void(const QStringList& told, bool completed)> m_auditEnded;

    int RowCount() const;
    QString RowText(int row, int column) const;
    const NightAuditResult& Result() const { return m_result; }
    // True from the audit's start until its end is shown.
    bool AuditRunning() const;
    // What the dialog says of the audit while it runs; empty once it has ended.
    QString ProgressText() const;

public slots:
    // Sets up the list, then starts the posting.
    void OnInitDialog();
    // Starts the audit, unless one runs; its list is shown when it ends.
    void PostRoomRent();
    // Closing while the audit runs stops it first; 确定 waits for its end.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ReadCutoff();
    void ShowCutoff(const QDateTime& now);
    void ShowProgress();
    // The audit has ended: its list, and what it tells.
    void ShowAudit();
    // Tells the operator `texts`; `completed`: the audit posted all that was due.
    void Tell(const QStringList& texts, bool completed);

    QDateTimeEdit* m_editCutoff = nullptr;
    platform::RowListView* m_list = nullptr;
    QLabel* m_progress = nullptr;
    QPushButton* m_ok = nullptr;
    QTimer* m_progressTimer = nullptr;
    NightAuditResult m_result;
    std::shared_ptr<nightaudit::AuditRun> m_run;
    bool m_initialised = false;
    bool m_closeWhenStopped = false;
    int m_closeResult = QDialog::Rejected;
};
