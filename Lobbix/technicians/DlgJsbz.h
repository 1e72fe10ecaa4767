#pragma once
// "技师报走": Check-out of a technician on duty (also while serving): he leaves the queue and his running services end.

#include <QDialog>
#include <QString>

class QLineEdit;

class CDlgJsbz : public QDialog {
    Q_OBJECT
public:
    explicit CDlgJsbz(QWidget* parent = nullptr);
    void UpdateData(bool save = true);

    QString m_strTechNo; // 1078 "技师编号"

public slots:
    // "确定": IDOK when done; a refusal is shown and the dialog stays open.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editTechNo = nullptr;
};
