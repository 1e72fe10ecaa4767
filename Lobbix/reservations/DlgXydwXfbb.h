#pragma once
// 协议单位消费报表: what the guests of each contract company spent in a
// period, room charges and other consumption per company with a 汇总 row,
// from which the lines behind either figure of one company are listed.
// Opened modally from the contract-company list page. The figures come
// from contract::BuildConsumptionReport, read off the window's thread on
// 查询: the report says "读取中…", its buttons off, until they are shown
// (platform::PressReadNotice).

#include <QDateTime>
#include <QDialog>
#include <QString>

class QDateTimeEdit;
class QLineEdit;
class QTreeWidget;

namespace platform {
class PressReadNotice;
}

class CDlgXydwXfbb : public QDialog {
    Q_OBJECT
public:
    // The period starts as the last completed business day at the server's
    // time, once read off the window's thread (查询 and 导出 wait for it);
    // the login filter empty.
    explicit CDlgXydwXfbb(QWidget* parent = nullptr);

    // true: the controls into the members; false: the members into the controls.
    bool UpdateData(bool save = true);

    QDateTime m_dtFrom; // picker 1053 开始
    QDateTime m_dtTo;   // picker 1054 结束
    QString m_strLogin; // edit 1116 登录号: only companies entered by this login

    QTreeWidget* List() const { return m_list; }
    int SelectedRow() const;

public slots:
    // 查询 (1079): one row per company, then the 汇总 row.
    void OnQuery();
    // 房费清单 (1080) and 消费清单 (1081): the lines behind the selected
    // company's figure; "请选择协议单位" without a selected row, nothing for
    // the 汇总 row.
    void OnRoomList();
    void OnItemList();
    // 导出 (1107): the list as an Excel sheet with its period.
    void OnExport();
    // Enter does nothing; Esc and the close box close the report.
    void OnOK();
    void OnCancel();

private:
    void OpenLines(int kind);

    QDateTimeEdit* m_pickFrom = nullptr;
    QDateTimeEdit* m_pickTo = nullptr;
    QLineEdit* m_editLogin = nullptr;
    QTreeWidget* m_list = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
};
