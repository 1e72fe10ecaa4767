#pragma once
// The month-card top-up (dialog 304 "月卡充值"): the present or the next
// month paid in cash and by credit card moves the member's validity
// window (MonthCardWindow); a receipt is printed once it is booked.
//
// Opened by the frame (会员管理 > 月卡充值, right 19); ends with IDOK after a top-up.

#include "MemberLookupDialog.h"

#include <QDateTime>

class QComboBox;
class QLineEdit;
class QPushButton;

class CDlgHyYkcz : public CMemberLookupDialog {
    Q_OBJECT
public:
    explicit CDlgHyYkcz(QWidget* parent = nullptr);

    // true: controls to members, the amounts through the amount parser
    // (false after a refusal was shown); false: members to controls.
    bool UpdateData(bool save = true);

    QString m_strNumber;     // 1014 "编    号"
    QString m_strName;       // 1023 "姓    名"
    QString m_strWindow;     // 1373 "有效日期": "%s至%s"
    double m_fCash = 0;      // 1001 "现    金"
    double m_fCredit = 0;    // 1036 "信 用 卡"
    QDateTime m_dtValidFrom; // Dateyxks as loaded
    QDateTime m_dtValidTo;   // Dateyxjs as loaded

    // The month chosen in combo 1375 "充值月份": 0 本月, 1 下月.
    int PaidMonthChoice() const;

public slots:
    void OnInitDialog();
    void LoadMember() override;
    void EnableControls(bool loaded);
    // "冲值": the top-up, then its receipt; the dialog ends with IDOK.
    void OnTopUp();
    void OnOK() {}
    void OnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_editNumber = nullptr;
    QLineEdit* m_editName = nullptr;
    QLineEdit* m_editWindow = nullptr;
    QLineEdit* m_editCash = nullptr;
    QLineEdit* m_editCredit = nullptr;
    QComboBox* m_comboMonth = nullptr;
    QPushButton* m_btnTopUp = nullptr;
    QPushButton* m_btnRead = nullptr;
    bool m_initialised = false;
};
