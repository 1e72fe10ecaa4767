#pragma once
// 录入数量: the quantity of an issue, scrap or goods-back. The caller runs
// it and on IDOK reads m_fQuantity, which went through the amount parser
// as a quantity; a refused text keeps the dialog open.

#include <QDialog>

class QLineEdit;

class CDlgJcLrsl : public QDialog {
    Q_OBJECT
public:
    explicit CDlgJcLrsl(QWidget* parent = nullptr);

    // Moves m_fQuantity to (false) or from (true) the edit; false, told
    // already, when the text is refused.
    bool UpdateData(bool save = true);
    QLineEdit* QuantityEdit() const { return m_editQuantity; }

    double m_fQuantity = 1.0; // 1037 数量

public slots:
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editQuantity = nullptr;
};
