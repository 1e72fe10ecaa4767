#pragma once
// "录入数量": The new quantity of an order line; 0 removes the line, a negative quantity is refused.

#include <QDialog>

class QLineEdit;

class CDlgXfdjlrthsl : public QDialog {
    Q_OBJECT
public:
    explicit CDlgXfdjlrthsl(QWidget* parent = nullptr);
    // true: the edit read through the amount parser (false after a refusal,
    // shown, with the member unchanged); false: the member shown.
    bool UpdateData(bool save = true);

    double m_fQuantity = 0.0;     // 1111
    double m_fInitial = 0.0;  // shown on opening (set by the caller)

public slots:
    void OnInitDialog();
    // "确定": IDOK with the quantity read; a refused text keeps the dialog open.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_edit = nullptr;
    bool m_initialised = false;
};
