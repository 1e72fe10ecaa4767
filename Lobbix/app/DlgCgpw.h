#pragma once
// The current operator changes their own password: the old one must match
// the stored hash, the new one is typed twice and stored as its hash.

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

class CDlgCgpw : public QDialog {
    Q_OBJECT
public:
    explicit CDlgCgpw(QWidget* parent = nullptr);

    // true: controls to members; false: members to controls.
    bool UpdateData(bool save = true);

    QString m_strOldPassword;     // edit 1098
    QString m_strNewPassword;     // edit 1099
    QString m_strConfirmPassword; // edit 1100

public slots:
    // 确定 (1) and Enter: closes with OK once the new password is stored;
    // stays open after telling the user why it was not.
    void OnOK();
    // 放弃 (2), Escape and the close box: closes with nothing changed.
    void OnCancel();

private:
    QLineEdit* m_editOld = nullptr;
    QLineEdit* m_editNew = nullptr;
    QLineEdit* m_editConfirm = nullptr;
};
