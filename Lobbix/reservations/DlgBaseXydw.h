#pragma once
// 协议单位管理: the list of contract companies, found by the beginnings of
// their agreement number and name, with the commands to add, update and
// delete a company, to open the companies' consumption report and to export
// the list to Excel. The frame opens it modally from 操作 > 协议单位. The
// list is read only on 查询, off the window's thread: the page says
// "读取中…", 查询 and the commands on the list off, until the list is shown
// (platform::PressReadNotice).

#include <QDialog>
#include <QString>

class QLineEdit;
class QTreeWidget;

namespace platform {
class PressReadNotice;
}

class CDlgBaseXydw : public QDialog {
    Q_OBJECT
public:
    explicit CDlgBaseXydw(QWidget* parent = nullptr);

    // true: the filter edits into the members; false: the members into the edits.
    bool UpdateData(bool save = true);

    QString m_strXyhFilter;  // edit 1281 协议号
    QString m_strXydwFilter; // edit 1282 协议单位

    QTreeWidget* List() const { return m_list; }
    // The selected list row, -1 when none is.
    int SelectedRow() const;

public slots:
    // 查询 (1045): lists the companies whose agreement number and name begin
    // with the filter texts (typed characters match as themselves).
    void OnQuery();
    // 添加 (1067): the record dialog for a new company.
    void OnAdd();
    // 更新 (1142) and a double-click on a row: the record dialog of the
    // selected company, logged after OK.
    void OnUpdate();
    // 删除 (1204): asks, then deletes the selected company and its row.
    void OnDelete();
    // 消费报表 (1205): the companies' consumption report.
    void OnReport();
    // 导出 (1107): the list as an Excel sheet.
    void OnExport();
    // Enter does nothing; Esc and the close box close the page.
    void OnOK();
    void OnCancel();

private:
    QLineEdit* m_editXyh = nullptr;
    QLineEdit* m_editXydw = nullptr;
    QTreeWidget* m_list = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
};
