#pragma once
// "更换浴资": picks a bath-fee type (tbl_Base_menpiao) for the caller, which
// presets m_nBathFeeType and reads it back after OK. The types are read
// off the window's thread as it opens; OK waits for them.

#include <QDialog>

class QComboBox;
class QPushButton;

class CDlgGenghuanMenpiao : public QDialog {
    Q_OBJECT
public:
    explicit CDlgGenghuanMenpiao(QWidget* parent = nullptr);

    int m_nBathFeeType = 0; // nmenpiaoid; -1 after OK on an empty list

public slots:
    void OnInitDialog();
    void OnOK();

protected:
    // Runs OnInitDialog the first time the dialog shows.
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* m_btnOk = nullptr;
    bool m_initialised = false;
    QComboBox* m_combo = nullptr; // 1017 "浴资类型"
};
