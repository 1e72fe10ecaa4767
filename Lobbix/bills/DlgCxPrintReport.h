#pragma once
// "报表打印": the takings of the operator at the desk in a period, by means
// of payment; "打印" prints them as the "营业报表" receipt. 查询 reads off the
// window's thread: the dialog says "读取中…", its buttons off, until the
// totals are shown (platform::PressReadNotice).
//
// Opened by the frame (command 32798) on every installation but guest
// rooms: construct on the stack, RunModal.

#include <bills/FrontDeskQueries.h>

#include <QDateTime>
#include <QDialog>

class QDateTimeEdit;
class QLineEdit;

namespace platform {
class PressReadNotice;
}

class CDlgCxPrintReport : public QDialog {
    Q_OBJECT
public:
    explicit CDlgCxPrintReport(QWidget* parent = nullptr);

    void UpdateData(bool save = true);

    QDateTime m_dtStart;             // 1053 "开始时间:"
    QDateTime m_dtEnd;               // 1054 "结束时间"
    double m_fTotalReceived = 0;     // "收款金额"
    double m_fTotalCash = 0;         // 1140 "现金"
    double m_fTotalVoucher = 0;      // 1141 "代金券"
    double m_fTotalMemberCard = 0;   // 1181 "会员卡"
    double m_fTotalBankCard = 0;     // 1123 "银行卡"

public slots:
    void OnQuery();
    void OnPrint();
    void OnOK();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QDateTimeEdit* m_start = nullptr;
    QDateTimeEdit* m_end = nullptr;
    QLineEdit* m_editReceived = nullptr;
    QLineEdit* m_editCash = nullptr;
    QLineEdit* m_editVoucher = nullptr;
    QLineEdit* m_editMemberCard = nullptr;
    QLineEdit* m_editBankCard = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
};
