#pragma once
// "宾客续房": adds whole days to the planned departure of an occupied guest
// room. Hourly rooms and rooms not in use are refused when the dialog opens:
// the room is checked off the window's thread as it opens, and 确定 is
// enabled once it passes; a check that could not be read says why.
//
// Opened by the board (commands 32818 and 1009 for rooms): construct on the
// stack, set m_strRoom, RunModal. IDOK once the days were accepted.

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

class CDlgBkxf : public QDialog {
    Q_OBJECT
public:
    explicit CDlgBkxf(QWidget* parent = nullptr);

    // true: controls to members; false when the days are refused (told
    // already). false: members to controls.
    bool UpdateData(bool save = true);

    QString m_strRoom;  // 1302, read-only
    int m_nDays = 1;    // 1364 "续房天数"

    QPushButton* ConfirmButton() const { return m_btnConfirm; }

public slots:
    // Tests the room; a refused room leaves "确定" disabled.
    void OnInitDialog();
    // "确定".
    void OnConfirm();
    void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editRoom = nullptr;
    QLineEdit* m_editDays = nullptr;
    QPushButton* m_btnConfirm = nullptr;
    bool m_initialised = false;
};
