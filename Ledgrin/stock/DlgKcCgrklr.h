#pragma once
// 采购信息录入: the price and quantity of a purchase or purchase return.
// The caller presets m_fPrice (or has the item's settlement price read,
// ReadPrice), runs it and on IDOK reads both; they went through the amount
// parser (the price as an amount, the quantity as a quantity), and a
// refused text keeps the dialog open.

#include <QDialog>

class CGlobal;
class QLineEdit;

class CDlgKcCgrklr : public QDialog {
    Q_OBJECT
public:
    explicit CDlgKcCgrklr(QWidget* parent = nullptr);

    // Moves the two values to (false) or from (true) the edits; false, told
    // already, when a text is refused (neither value changes then).
    bool UpdateData(bool save = true);
    QLineEdit* PriceEdit() const { return m_editPrice; }
    // The price edit is emptied and shows item `itemId`'s settlement price
    // once read through a read connection of `global`, off the window's
    // thread, unless a price was typed meanwhile; a read that fails leaves
    // it empty, saying "读取失败…" with the reason as its tip, so no price
    // stands in for the one not read.
    void ReadPrice(CGlobal* global, int itemId);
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
