#pragma once
// "更换设置": the timing mode and persons of one usage record. The opener
// sets m_nKey before the run; "保存" writes both (BillEdits::SetModeAndPersons)
// and closes with IDOK. The record is read off the window's thread as it
// opens; 保存 waits for it.

#include <Varnik/PressSeries.h>

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class CDlgCfghdjset : public QDialog {
    Q_OBJECT
public:
    explicit CDlgCfghdjset(QWidget* parent = nullptr);

    // true: controls to members; false: members to controls.
    void UpdateData(bool save = true);

    int m_nKey = 0;      // nkdbhsysy of the record
    int m_nPersons = 0;  // 1224 "人数"

public slots:
    // Shows the record's persons and mode ("计时" and 0 when it is gone).
    void OnInitDialog();
    // "保存": a persons text that is no whole number from 0 is refused.
    void OnSave();
    // Enter does nothing.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* m_btnSave = nullptr;
    QLineEdit* m_editPersons = nullptr;
    QComboBox* m_comboMode = nullptr;
    bool m_initialised = false;
    PressSeries m_presses{QStringLiteral("modepersons")};
};
