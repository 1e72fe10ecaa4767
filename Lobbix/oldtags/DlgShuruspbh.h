#pragma once
// "输入牌号": turns the number of a hand tag in use into the id of its bill
// (m_strBillId) for the caller.

#include <QDialog>
#include <QString>

class QLineEdit;

class CDlgShuruspbh : public QDialog {
    Q_OBJECT
public:
    explicit CDlgShuruspbh(QWidget* parent = nullptr);

    QString m_strTagNo;  // 1033 "牌号"
    QString m_strBillId; // the result

public slots:
    // Accepts only a tag in use; otherwise tells why and stays open.
    void OnOK();

private:
    QLineEdit* m_editTag = nullptr;
};
