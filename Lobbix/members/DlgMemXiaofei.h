#pragma once
// A payment from a member's stored value outside any bill (dialog 170
// "会员消费"): the member comes from the card input and types the card's
// password when one is set; the amount is taken from the stored value and
// the virtual value, added to the points and booked as member-card takings.
// An amount of nothing or above the balance is refused.
//
// Opened by the frame (会员管理 > 会员消费, right 20); ends with IDOK after a payment.

#include "MemberLookupDialog.h"

class QLineEdit;
class QPushButton;

class CDlgMemXiaofei : public CMemberLookupDialog {
    Q_OBJECT
public:
    explicit CDlgMemXiaofei(QWidget* parent = nullptr);

    // true: controls to members (the amount through the amount parser;
    // false after a refusal was shown); false: members to controls.
    bool UpdateData(bool save = true);

    QString m_strNumber;    // 1061 "会员编号："
    double m_fAmount = 0;   // 1059 "消费金额"
    QString m_strName;      // 1056 "会员姓名："
    double m_fBalance = 0;  // 1063 "卡上余额："

public slots:
    void OnInitDialog();
    // Loads the member; with a password, only after the prompt matched.
    void LoadMember() override;
    void EnableControls(bool loaded);
    // "保存" and Enter: the payment; the dialog ends with IDOK.
    void OnOK();
    // "打印": the voucher of the amount typed; changes nothing.
    void OnPrint();
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editNumber = nullptr;
    QLineEdit* m_editAmount = nullptr;
    QLineEdit* m_editName = nullptr;
    QLineEdit* m_editBalance = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnPrint = nullptr;
    QPushButton* m_btnRead = nullptr;
    bool m_initialised = false;
};
