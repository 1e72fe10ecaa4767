#pragma once
// "数据修改": the unit price and quantity of one line of a re-opened bill.
// The caller sets m_strName, m_fPrice and m_fQty, runs it and on IDOK reads
// the two amounts back; both went through the amount parser.

#include <QDialog>
#include <QString>

class QLineEdit;

class CDlgFddxgsj : public QDialog {
    Q_OBJECT
public:
    explicit CDlgFddxgsj(QWidget* parent = nullptr);

    // true: false (told already) when an amount is refused.
    bool UpdateData(bool save = true);

    QString m_strName;  // 1103 "项目", read-only
    double m_fPrice = 0; // 1318 "单价"
    double m_fQty = 0;   // 1111 "数量"

public slots:
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editName = nullptr;
    QLineEdit* m_editPrice = nullptr;
    QLineEdit* m_editQty = nullptr;
};
