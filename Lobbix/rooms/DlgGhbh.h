#pragma once
// "更换编号": moves an open bill from the number it uses to a vacant one, in
// every venue kind; for guest rooms it is the room change ("当前房号",
// "更换房号"), which keeps the stay's start, rate mode and price.
//
// Opened by the board's command 1008: construct on the stack, set
// m_strCurrent (the selected tile when the preselect setting Dbbh is 1),
// RunModal. IDOK means the change was made, or one found standing after a
// press whose outcome was not known: the change posts through the dialog's
// press series, which looks that press up first.

#include <Varnik/PressSeries.h>

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CDlgGhbh : public QDialog {
    Q_OBJECT
public:
    explicit CDlgGhbh(QWidget* parent = nullptr);

    // true: controls to members; false: members to controls.
    void UpdateData(bool save = true);

    QString m_strCurrent;  // 1128
    QString m_strNew;      // 1129
    int m_bRecharge = 1;   // 1294 "重新计费" (hidden for rooms, never applied to them)

public slots:
    // Relabels the dialog for rooms and puts the focus on the current number.
    void OnInitDialog();
    // "更换": makes the change; every refusal is told and leaves the dialog open.
    void OnChange();
    // Enter does nothing.
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_labelCurrent = nullptr;
    QLabel* m_labelNew = nullptr;
    QLineEdit* m_editCurrent = nullptr;
    QLineEdit* m_editNew = nullptr;
    QCheckBox* m_checkRecharge = nullptr;
    bool m_initialised = false;
    PressSeries m_presses{QStringLiteral("changenumber")};
};
