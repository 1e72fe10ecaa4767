#pragma once
// The start-up login: a login name and password checked against the
// accounts of the main database. OK only after a successful login, which
// has made that account the main context's user.

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

class CDlgLogin : public QDialog {
    Q_OBJECT
public:
    explicit CDlgLogin(QWidget* parent = nullptr);

    // true: controls to members; false: members to controls.
    bool UpdateData(bool save = true);

    QString m_strUser;     // edit 1003
    QString m_strPassword; // edit 1004

public slots:
    // Enter: moves the focus to 登录, then logs in.
    void OnOK();
    // 登录 (1001): closes with OK once g_mainGlobal accepted the user.
    void OnLogin();
    // 放弃 (1002), Escape and the close box: closes with Cancel.
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    // The edit the clerk types first: the user name when none is proposed.
    QLineEdit* FirstField() const;

    QLineEdit* m_editUser = nullptr;
    QLineEdit* m_editPassword = nullptr;
    QPushButton* m_btnLogin = nullptr;
    QPushButton* m_btnCancel = nullptr;
    bool m_initialised = false;
};
