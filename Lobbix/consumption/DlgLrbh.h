#pragma once
// "录入编号": the number a line is transferred to; it must be occupied in
// the venue kind (the source number itself is accepted).

#include <QDialog>
#include <QString>

class QLineEdit;

class CDlgLrbh : public QDialog {
    Q_OBJECT
public:
    explicit CDlgLrbh(QWidget* parent = nullptr);
    void UpdateData(bool save = true);

    QString m_strNumber;  // 1317
    QString m_strBillNo;  // the target's open bill
    int m_nNumberId = 0;  // the target's nbhIndex

public slots:
    // "确定": "该编号已经结帐" for a number not occupied (the dialog stays), else IDOK.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editNumber = nullptr;
};
