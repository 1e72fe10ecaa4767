#pragma once
// 修改价格: the agreed price and rebate of one room type of a contract
// company. Both are read through the amount parser as payments (never
// negative, two decimals); a refused text keeps the dialog open.

#include <QDialog>

class QLineEdit;

class CDlgBaseXydwjg : public QDialog {
    Q_OBJECT
public:
    explicit CDlgBaseXydwjg(QWidget* parent = nullptr);

    // true: the edits into the members (false after a refusal was shown,
    // the members left as they were); false: the members into the edits.
    bool UpdateData(bool save = true);

    double m_fPrice = 0.0;  // edit 1202 价格
    double m_fRebate = 0.0; // edit 1069 佣金

public slots:
    // Shows the values with the focus on 价格. Runs on first show unless
    // called before.
    void OnInitDialog();
    // 确定 (1) and Enter: takes both numbers and closes with IDOK.
    void OnOK();
    // 放弃 (2), Esc and the close box: IDCANCEL.
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editPrice = nullptr;
    QLineEdit* m_editRebate = nullptr;
    bool m_initialised = false;
};
