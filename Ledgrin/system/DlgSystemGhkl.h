#pragma once
// 更改口令: the logged-in operator changes the password of the operator's
// own account. The old password is checked against its hash in code; the
// new one is stored hashed.

#include <QString>
#include <QWidget>

class QLineEdit;

class CDlgSystemGhkl : public QWidget {
    Q_OBJECT
public:
    explicit CDlgSystemGhkl(QWidget* parent = nullptr);

    // true: controls to members; false: members to controls.
    void UpdateData(bool save);

    QString m_strNewPwd;     // edit 1003
    QString m_strConfirmPwd; // edit 1004
    QString m_strOldPwd;     // edit 1002

public slots:
    // 保存 (1001).
    void OnSave();
    // 重置 (2): the focus back to the old password; the texts stay.
    void OnCancel();

private:
    QLineEdit* m_editOld = nullptr;
    QLineEdit* m_editNew = nullptr;
    QLineEdit* m_editConfirm = nullptr;
};
