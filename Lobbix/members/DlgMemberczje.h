#pragma once
// The amount of a virtual grant (dialog 284 "请输入虚拟金额"): 60 proposed,
// 0 or more accepted (0 takes back what is left of the last grant).

#include <QDialog>

class QLineEdit;

class CDlgMemberczje : public QDialog {
    Q_OBJECT
public:
    explicit CDlgMemberczje(QWidget* parent = nullptr);

    // true: the edit through the amount parser (false after a refusal was
    // shown); false: the amount into the edit.
    bool UpdateData(bool save = true);

    double m_fAmount = 60.0; // "金额"

public slots:
    // "确认" and Enter: IDOK with the amount; a refused text keeps the dialog open.
    void OnOK();
    void OnCancel();

private:
    QLineEdit* m_editAmount = nullptr;
};
