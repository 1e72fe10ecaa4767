#pragma once
// "冲值挂帐结帐": settles one member recharge put on account, in cash and by
// credit card; records the takings, marks the record settled and prints the
// receipt (OnAccountRecharge.h). The opener sets m_nRecordId. The record
// is read as the dialog opens, and a settlement of it a stopped desk left
// completed, off the window's thread (varnik::LoadOnOpening): the dialog
// shows at once, "读取中…" until the record is shown, 确定 and the payment
// off until then. 确定 posts through the dialog's press series: after a
// press whose outcome is not known the next one looks it up first.

#include <Varnik/PressSeries.h>

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace platform {
class OpeningLoadNotice;
}

class CDlgCzgzjz : public QDialog {
    Q_OBJECT
public:
    explicit CDlgCzgzjz(QWidget* parent = nullptr);

    QString m_strMemberName; // 1003 会员, read-only
    double m_fAmount = 0.0;  // 1002 冲值金额, read-only
    double m_fCash = 0.0;    // 1087 现金
    double m_fCredit = 0.0;  // 1036 信用卡
    int m_nRecordId = 0;     // nMCR_RecordID, set by the opener
    // Set when the dialog closed because the record vanished or was settled
    // elsewhere: the opener's list no longer holds.
    bool m_bRecordGone = false;

    // Empty texts when there is no such row.
    QString GetMemberName(int memberId);
    QString GetMemberNumber(int memberId);
    QString GetLoginName(int userId);

    // Values to the edits (false) or from them, through the amount parser
    // (true: false after a refusal was shown).
    bool UpdateData(bool save);

public slots:
    // Reads the record off the window's thread; once read, a record gone
    // ends the dialog as cancelled, one settled elsewhere after saying so,
    // and a read that failed after saying why.
    void OnInitDialog();
    // 确定: settles and prints the receipt; nothing before the record is shown.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    PressSeries m_presses{QStringLiteral("onaccountcharge")};
    // Ends with `code` now, or once exec() runs when called while showing.
    void EndDialog(int code);

    bool m_initialised = false;
    bool m_loaded = false;
    platform::OpeningLoadNotice* m_notice = nullptr;
    QPushButton* m_btnOk = nullptr;
    QLineEdit* m_editMember = nullptr; // 1003
    QLineEdit* m_editAmount = nullptr; // 1002
    QLineEdit* m_editCash = nullptr;   // 1087
    QLineEdit* m_editCredit = nullptr; // 1036
};
