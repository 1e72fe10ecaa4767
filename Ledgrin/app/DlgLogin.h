#pragma once
// The back office's login: a login name and password checked against the
// accounts of the main database. OK only after a successful login, which
// has made that account the main context's user. The last login name is
// kept in the back office's own profile (section "system", "lastuser").

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QShowEvent;

class CDlgLogin : public QDialog {
    Q_OBJECT
public:
    explicit CDlgLogin(QWidget* parent = nullptr);

    // true: controls to members; false: members to controls.
    bool UpdateData(bool save = true);

    QString m_strUser;     // edit 1003
    QString m_strPassword; // edit 1004

public slots:
    // 登录 (1001) and Enter: closes with OK once g_mainGlobal accepted the user.
    void OnLogin();
    // 放弃 (1002), Escape and the close box: closes with Cancel.
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editUser = nullptr;
    QLineEdit* m_editPassword = nullptr;
    bool m_shown = false;
};
