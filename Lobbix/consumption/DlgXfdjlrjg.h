#pragma once
// "录入单价": The new unit price of an order line; 0 is taken, a negative price is refused.

#include <QDialog>

class QLineEdit;

class CDlgXfdjlrjg : public QDialog {
    Q_OBJECT
public:
    explicit CDlgXfdjlrjg(QWidget* parent = nullptr);
    // true: the edit read through the amount parser (false after a refusal,
    // shown, with the member unchanged); false: the member shown.
    bool UpdateData(bool save = true);

    double m_fPrice = 0.0;     // 1318

public slots:
    void OnInitDialog();
    // "确定": IDOK with the price read; a refused text keeps the dialog open.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_edit = nullptr;
    bool m_initialised = false;
};
