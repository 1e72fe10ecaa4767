#pragma once
// The card-number entry (dialog 312 "输入卡号"): the person at the desk types
// a member number; on IDOK m_strCardNo holds it exactly as typed. It checks
// nothing and reads no table: the caller looks the number up.

#include <QDialog>
#include <QString>

class QLineEdit;

class CDlgHySrkh : public QDialog {
    Q_OBJECT
public:
    explicit CDlgHySrkh(QWidget* parent = nullptr);

    bool UpdateData(bool save = true);

    QString m_strCardNo; // 1102 "会员卡号"

public slots:
    // "确认" and Enter: the typed number into m_strCardNo, then IDOK.
    void OnOK();
    // "放弃" and Escape: IDCANCEL, m_strCardNo as it was.
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editCardNo = nullptr;
};
