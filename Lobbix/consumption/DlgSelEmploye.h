#pragma once
// "填写技师编号": the technician of a service line, by number, and whether
// the guest asked for him (点钟) or took the next in turn (轮钟). Only the
// number's existence is tested.

#include <QDialog>
#include <QString>

class QLineEdit;
class QRadioButton;

class CDlgSelEmploye : public QDialog {
    Q_OBJECT
public:
    explicit CDlgSelEmploye(QWidget* parent = nullptr);
    void UpdateData(bool save = true);

    QString m_strTechNo;  // 1078
    int m_nCallKind = 0;  // 1334 "轮钟" 0, 1335 "点钟" 1
    int m_nTechId = 0;    // njsIndex of the technician found

public slots:
    // "确定": "没有找到该员工" for an unknown number (the dialog stays), else IDOK.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editTechNo = nullptr;
    QRadioButton* m_radioQueue = nullptr;
    QRadioButton* m_radioAsked = nullptr;
};
