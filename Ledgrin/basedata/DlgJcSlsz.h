#pragma once
// 数量设置: the quantity of one recipe line, read through the shared
// amount parser; a refused text keeps the dialog open.

#include <platform/AmountParser.h>

#include <QDialog>

class QLineEdit;

class CDlgJcSlsz : public QDialog {
    Q_OBJECT
public:
    explicit CDlgJcSlsz(double quantity, QWidget* parent = nullptr);

    double m_fQuantity = 0.0; // edit 1037
    QLineEdit* QuantityEdit() const { return m_editQuantity; }

public slots:
    // 确定: takes the quantity and closes with IDOK when it is accepted.
    void OnOK();

private:
    QLineEdit* m_editQuantity = nullptr;
};

namespace basedata {
// What a recipe line's quantity accepts: not negative (a sale never books
// stock in), up to six decimals.
inline constexpr money::AmountField kRecipeQuantityField{0.0, 99999.99, 6};
} // namespace basedata
