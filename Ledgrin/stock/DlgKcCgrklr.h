#pragma once
// 采购信息录入: the price and quantity of a purchase or purchase return.
// The caller presets m_fPrice, runs it and on IDOK reads both; they went
// through the amount parser (the price as an amount, the quantity as a
// quantity), and a refused text keeps the dialog open.

#include <QDialog>

class QLineEdit;

class CDlgKcCgrklr : public QDialog {
    Q_OBJECT
public:
    explicit CDlgKcCgrklr(QWidget* parent = nullptr);

    // Moves the two values to (false) or from (true) the edits; false, told
    // already, when a text is refused (neither value changes then).
    bool UpdateData(bool save = true);
    QLineEdit* PriceEdit() const { return m_editPrice; }
    QLineEdit* QuantityEdit() const { return m_editQuantity; }

    double m_fPrice = 0.0;    // 1032 价格
    double m_fQuantity = 1.0; // 1037 数量

public slots:
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editPrice = nullptr;
    QLineEdit* m_editQuantity = nullptr;
};
