#pragma once
// The count-card use (dialog 305 "次卡消费"): uses taken off the member's
// count card, never more than are left; the member types the card's
// password when one is set; a receipt is printed once it is booked.
//
// Opened by the frame (会员管理 > 次卡消费, right 20); ends with IDOK after a use.

#include "MemberLookupDialog.h"

class QLineEdit;
class QPushButton;

class CDlgHyCkxf : public CMemberLookupDialog {
    Q_OBJECT
public:
    explicit CDlgHyCkxf(QWidget* parent = nullptr);

    // true: controls to members, the uses through the amount parser (false
    // after a refusal was shown); false: members to controls.
    bool UpdateData(bool save = true);

    QString m_strNumber;  // 1061 "会员编号："
    QString m_strName;    // 1056 "会员姓名："
    int m_nLeft = 0;      // 1376 "剩余次数："
    int m_nTake = 1;      // 1377 "本次消费："
    QString m_strNote;    // 1076 "备    注：" (printed, not stored)

public slots:
    void OnInitDialog();
    void LoadMember() override;
    void EnableControls(bool loaded);
    // "保存" and Enter: the use, then its receipt; the dialog ends with IDOK.
    void OnOK();
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editNumber = nullptr;
    QLineEdit* m_editName = nullptr;
    QLineEdit* m_editLeft = nullptr;
    QLineEdit* m_editTake = nullptr;
    QLineEdit* m_editNote = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnRead = nullptr;
    bool m_initialised = false;
};
