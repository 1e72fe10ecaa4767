#pragma once
// "收银查询": the payment records of the venue kind in a period, of one
// cashier when a login name is typed, with their split by payment means and
// the "汇总" row; "导出" writes the list to a spreadsheet. 查询 reads off the
// window's thread: the dialog says "读取中…", its buttons off, until the
// list is shown (platform::PressReadNotice).
//
// Opened by the frame (command 32778): construct on the stack, RunModal.

#include <QDateTime>
#include <QDialog>
#include <QString>

class QDateTimeEdit;
class QLineEdit;
class QTreeWidget;

namespace platform {
class PressReadNotice;
}

class CDlgShouyinChaXun : public QDialog {
    Q_OBJECT
public:
    explicit CDlgShouyinChaXun(QWidget* parent = nullptr);

    void UpdateData(bool save = true);

    QDateTime m_dtStart;    // 1053 "开始时间"
    QDateTime m_dtEnd;      // 1054 "结束时间"
    QString m_strOperator;  // 1116 "登录号"

    QTreeWidget* List() const { return m_list; }

public slots:
    void OnQuery();
    void OnExport();
    void OnOK();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QDateTimeEdit* m_start = nullptr;
    QDateTimeEdit* m_end = nullptr;
    QLineEdit* m_editOperator = nullptr;
    QTreeWidget* m_list = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
};
