#pragma once
// The registration data of one room of an open bill, edited for the change
// of registration: price (only with right 92 "修改房价"), rate mode,
// persons, the bill's remark, and the guest's name, identity number and
// address. The opener sets the members, runs it and reads them after IDOK.
// The room types are read off the window's thread as it opens; 保存 is
// enabled once they are in and the member's rate mode is chosen.

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;

class CDlgKfXgdjxx : public QDialog {
    Q_OBJECT
public:
    explicit CDlgKfXgdjxx(QWidget* parent = nullptr);

    // true: controls to members (false, nothing changed, when the price or
    // the persons are refused); false: members to controls.
    bool UpdateData(bool save = true);

    double m_fPrice = 0;     // 1172 "房价"
    int m_nRateMode = 0;     // 1244 "房间类型"
    int m_nPersons = 0;      // 1224 "人数"
    QString m_strRemark;     // 1076 "备注"
    QString m_strGuestName;  // 1103 "姓名"
    QString m_strIdNumber;   // 1118 "证件"
    QString m_strAddress;    // 1124 "住址"

    bool PriceEditable() const;

public slots:
    // Fills the rate modes and selects the member's; the price edit only
    // with right 92.
    void OnInitDialog();
    // "保存": the values and the selected rate mode; IDOK.
    void OnOK();
    // "放弃": IDCANCEL.
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* m_btnSave = nullptr;
    QLineEdit* m_editPrice = nullptr;
    QComboBox* m_comboRateMode = nullptr;
    QLineEdit* m_editPersons = nullptr;
    QLineEdit* m_editRemark = nullptr;
    QLineEdit* m_editGuestName = nullptr;
    QLineEdit* m_editIdNumber = nullptr;
    QLineEdit* m_editAddress = nullptr;
    bool m_initialised = false;
};
