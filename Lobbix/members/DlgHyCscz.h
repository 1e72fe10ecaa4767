#pragma once
// The count-card top-up (dialog 303 "会员次数充值"): uses added to the
// member's count card against a payment in cash and by credit card, the
// count-card note written back, a receipt printed once it is booked.
//
// Opened by the frame (会员管理 > 次卡充值, right 19); ends with IDOK after a top-up.

#include "MemberLookupDialog.h"

class QLineEdit;
class QPushButton;

class CDlgHyCscz : public CMemberLookupDialog {
    Q_OBJECT
public:
    explicit CDlgHyCscz(QWidget* parent = nullptr);

    // true: controls to members, the uses and amounts through the amount
    // parser (false after a refusal was shown); false: members to controls.
    bool UpdateData(bool save = true);

    QString m_strNumber;   // 1014 "编    号"
    QString m_strName;     // 1023 "姓    名"
    int m_nUses = 0;       // 1373 "当前次数"
    int m_nAdd = 0;        // 1374 "充值次数"
    double m_fCash = 0;    // 1001 "现    金"
    double m_fCredit = 0;  // 1036 "信 用 卡"
    QString m_strNote;     // 1076 "备    注"

public slots:
    void OnInitDialog();
    void LoadMember() override;
    void EnableControls(bool loaded);
    // "冲值": the top-up, then its receipt; the dialog ends with IDOK.
    void OnTopUp();
    // Enter does nothing.
    void OnOK() {}
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editNumber = nullptr;
    QLineEdit* m_editName = nullptr;
    QLineEdit* m_editUses = nullptr;
    QLineEdit* m_editAdd = nullptr;
    QLineEdit* m_editCash = nullptr;
    QLineEdit* m_editCredit = nullptr;
    QLineEdit* m_editNote = nullptr;
    QPushButton* m_btnTopUp = nullptr;
    QPushButton* m_btnRead = nullptr;
    bool m_initialised = false;
};
