#pragma once
// 网关设置: the SMS gateway's server, port, account and password, the one
// settings row of the member database. The password edit is masked and
// the password is never logged. 保存 writes all four with bound values
// and says whether it worked; 重置 shows the values saved last.

#include <customers/CustomerContext.h>

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

class CDlgKhDxwgsz : public QWidget {
    Q_OBJECT
public:
    explicit CDlgKhDxwgsz(const customers::CustomerContext& context, QWidget* parent = nullptr);

    QString m_strServer;   // 1064
    int m_nPort = 0;       // 1065
    QString m_strAccount;  // 1066
    QString m_strPassword; // 1005
    // Moves the values between members and edits; false (after the
    // standard integer message) when the port is not a whole number.
    bool UpdateData(bool save);
    QLineEdit* Edit(int id) const;

public slots:
    void OnSave();
    // Shows the saved settings again, dropping what was typed.
    void OnCancel();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Shows the stored settings once read, off the window's thread; 保存
    // stays off until then, and after a read that failed.
    void LoadSettings();
    // The edits say that the settings could not be read, and why (empty:
    // they say nothing).
    void ShowReadFailure(const QString& failure);

    customers::CustomerContext m_context;
    QLineEdit* m_editServer = nullptr;
    QLineEdit* m_editPort = nullptr;
    QLineEdit* m_editAccount = nullptr;
    QLineEdit* m_editPassword = nullptr;
    QPushButton* m_save = nullptr;
};
