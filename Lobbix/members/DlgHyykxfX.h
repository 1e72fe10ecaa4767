#pragma once
// The month-card use (dialog 306 "月卡消费"): a member whose validity
// window holds the present time (both ends included) is loaded, after the
// card's password when one is set, and each use is recorded; nothing is
// counted or charged. A receipt is printed once it is recorded.
//
// Opened by the frame (会员管理 > 月卡消费, right 20); ends with IDOK after a use.

#include "MemberLookupDialog.h"

class QLineEdit;
class QPushButton;

class CDlgHyykxfX : public CMemberLookupDialog {
    Q_OBJECT
public:
    explicit CDlgHyykxfX(QWidget* parent = nullptr);

    bool UpdateData(bool save = true);

    QString m_strNumber; // 1061 "会员编号："
    QString m_strName;   // 1056 "会员姓名："
    QString m_strWindow; // 1376 "有效日期：" "%s至%s"

public slots:
    void OnInitDialog();
    // Loads the member only while the window holds the server's present time.
    void LoadMember() override;
    void EnableControls(bool loaded);
    // "保存" and Enter: records the use; the dialog ends with IDOK.
    void OnOK();
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editNumber = nullptr;
    QLineEdit* m_editName = nullptr;
    QLineEdit* m_editWindow = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnRead = nullptr;
    bool m_initialised = false;
};
