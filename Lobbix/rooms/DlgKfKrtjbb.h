#pragma once
// "客人统计报表": the guests (identity-document numbers) of a period with at
// least a number of stays, optionally only names that begin with a text,
// with the name, address and phone of each guest's latest stay; "导出"
// copies the list. The period starts as the business day of the desk's
// clock, read off the window's thread as it opens; 查询 waits for it. 查询
// reads off the window's thread too: the dialog says "读取中…", its buttons
// off, until the list is shown (platform::PressReadNotice).
//
// Opened by the room report hub: construct on the stack, RunModal.

#include <QDateTime>
#include <QDialog>
#include <QString>

class QDateTimeEdit;
class QLineEdit;
class QTreeWidget;

namespace platform {
class PressReadNotice;
}

class CDlgKfKrtjbb : public QDialog {
    Q_OBJECT
public:
    explicit CDlgKfKrtjbb(QWidget* parent = nullptr);

    // true: false when the threshold is refused (told already).
    bool UpdateData(bool save = true);

    QDateTime m_dtStart;  // 1125 "开始"
    QDateTime m_dtEnd;    // 1126 "结束"
    int m_nThreshold = 1; // 1228 "入住次数大于"
    QString m_strName;    // 1056 "姓名"

    QTreeWidget* List() const { return m_list; }

public slots:
    void OnQuery();
    void OnExport();
    void OnOK();

private:
    QDateTimeEdit* m_start = nullptr;
    QDateTimeEdit* m_end = nullptr;
    QLineEdit* m_editThreshold = nullptr;
    QLineEdit* m_editName = nullptr;
    QTreeWidget* m_list = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
};
