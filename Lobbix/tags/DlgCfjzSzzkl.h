#pragma once
// The discount rate the checkout's "设置折扣" gives every ticked line: one
// edit, "确定" and "放弃". The rate is read through the amount parser as a
// rate (0 to 1); a refused text keeps the dialog open.

#include <QDialog>

class QLineEdit;

class CDlgCfjzSzzkl : public QDialog {
    Q_OBJECT
public:
    // The rate starts at 1.0 (full price).
    explicit CDlgCfjzSzzkl(QWidget* parent = nullptr);

    // true: the edit into m_fRate (false after the refusal was shown, the
    // rate left as it was); false: m_fRate into the edit.
    bool UpdateData(bool save = true);

    double m_fRate = 1.0; // edit 1230 "折扣率"

public slots:
    // Shows the rate and puts the focus on its edit. Runs on first show
    // unless called before.
    void OnInitDialog();
    // "确定" and Enter: takes the rate and closes with IDOK; a refused text
    // leaves the dialog open.
    void OnOK();
    // "放弃", Escape and the close box: IDCANCEL, the rate is not used.
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editRate = nullptr;
    bool m_initialised = false;
};
