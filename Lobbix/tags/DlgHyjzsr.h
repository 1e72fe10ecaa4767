#pragma once
// Member authentication: a member number and its password, checked against
// the member table (the stored Argon2id hash). After IDOK m_strCardNo holds
// the number exactly as typed; the caller loads the member itself.

#include <QDialog>
#include <QString>

class QLineEdit;

class CDlgHyjzsr : public QDialog {
    Q_OBJECT
public:
    explicit CDlgHyjzsr(QWidget* parent = nullptr);

    // true: controls to members; false: members to controls.
    bool UpdateData(bool save = true);

    QString m_strCardNo;   // edit "会员卡号" (1102)
    QString m_strPassword; // edit "会员密码" (1028), never shown

    // True when a member with this number has this password. A member
    // without a stored password matches only an empty password.
    static bool Authenticate(const QString& cardNo, const QString& password);

public slots:
    // Focus on the number edit.
    void OnInitDialog();
    // "确认" and Enter: refuses an empty number ("请输入卡号") or a number
    // and password that match no member ("认证信息不正确"); else IDOK.
    void OnOK();
    // "放弃" and Escape: IDCANCEL.
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editCardNo = nullptr;
    QLineEdit* m_editPassword = nullptr;
    bool m_initialised = false;
};
