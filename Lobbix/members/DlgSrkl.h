#pragma once
// The password prompt (dialog 256 "输入口令") of the member dialogs that
// take a member by card: the caller sets m_strExpected to the member's
// stored password hash and opens the prompt only when one is stored; IDOK
// means the typed password matched it.

#include <QDialog>
#include <QString>

class QLineEdit;

class CDlgSrkl : public QDialog {
    Q_OBJECT
public:
    explicit CDlgSrkl(QWidget* parent = nullptr);

    bool UpdateData(bool save = true);

    QString m_strPassword; // 1241 "口令", as typed; never shown
    QString m_strExpected; // the stored hash to match

    // Runs the prompt for a member whose stored password is `storedHash`:
    // true at once for a member without a password, else true when the
    // prompt was answered with the password (false: cancelled).
    static bool Confirm(QWidget* parent, const QString& storedHash);

public slots:
    void OnInitDialog();
    // "确定" and Enter: "验证口令不正确" keeps the prompt open; IDOK on a match.
    void OnOK();
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editPassword = nullptr;
    bool m_initialised = false;
};
