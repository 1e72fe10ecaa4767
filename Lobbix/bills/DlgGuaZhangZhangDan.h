#pragma once
// "挂账账单": the bills of the venue kind put on account in a period,
// optionally by the leading characters of their number; "结账" opens the
// chosen bill in CDlgYgzdJeiZhang while it is still on account; "导出"
// writes the list to a spreadsheet. 查询 reads off the window's thread: the
// dialog says "读取中…", its buttons off, until the list is shown
// (platform::PressReadNotice).
//
// Opened by the frame (command 32771, venue kinds 2 to 5): construct on the
// stack, RunModal.

#include <QDateTime>
#include <QDialog>
#include <QString>

class QDateTimeEdit;
class QLineEdit;
class QTreeWidget;

namespace platform {
class PressReadNotice;
}

class CDlgGuaZhangZhangDan : public QDialog {
    Q_OBJECT
public:
    explicit CDlgGuaZhangZhangDan(QWidget* parent = nullptr);

    void UpdateData(bool save = true);

    QDateTime m_dtStart;      // 1053
    QDateTime m_dtEnd;        // 1054
    QString m_strBillPrefix;  // 1085 "账单号"

    QTreeWidget* List() const { return m_list; }

public slots:
    void OnQuery();
    void OnSettle();
    void OnExport();
    void OnOK();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QDateTimeEdit* m_start = nullptr;
    QDateTimeEdit* m_end = nullptr;
    QLineEdit* m_editPrefix = nullptr;
    QTreeWidget* m_list = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
};
