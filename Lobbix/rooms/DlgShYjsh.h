#pragma once
// The night audit (dialog 280 "夜间审核"): posts the room rent that has
// fallen due on the open bills of the occupied guest rooms while it
// initialises and lists per room the days due, those already posted and
// those posted now. The posting is NightAudit's.
//
// Opened modally from the frame's menu, or by the frame's timer once a day,
// which creates it modeless, lets it initialise and deletes it at once.

#include <Varnik/PressSeries.h>
#include <rooms/NightAudit.h>

#include <QDateTime>
#include <QDialog>

class QDateTimeEdit;
class QTreeWidget;

class CDlgShYjsh : public QDialog {
    Q_OBJECT
public:
    explicit CDlgShYjsh(QWidget* parent = nullptr);

    QDateTime m_dtCutoffDate; // 1293 "截止日期", shown only
    // Set by the frame's timer, which runs the audit with no one at the desk:
    // a failure is then reported (platform::Report) for the frame to collect
    // and leave on screen, instead of a box that waits for an answer.
    bool m_bUnattended = false;

    int RowCount() const;
    QString RowText(int row, int column) const;
    const NightAuditResult& Result() const { return m_result; }

public slots:
    // Sets up the list, then runs the posting.
    void OnInitDialog();
    void PostRoomRent();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Tells the operator why the audit posted nothing.
    void TellFailure(const QString& text);

    QDateTimeEdit* m_editCutoff = nullptr;
    QTreeWidget* m_list = nullptr;
    NightAuditResult m_result;
    PressSeries m_presses{QStringLiteral("nightaudit")};
    bool m_initialised = false;
};
