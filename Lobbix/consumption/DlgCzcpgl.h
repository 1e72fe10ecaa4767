#pragma once
// "出品管理": the kitchen dispatch queue. Lists the dispatch rows ordered
// since a start time (or of one number's open bill) and marks a dish as
// gone out. The list is a snapshot: it changes only on 刷新. The start
// shown first is the business day's by the desk's clock, read off the
// window's thread as the dialog opens; 刷新 is enabled once it is read.
// 刷新 reads off the window's thread: the dialog says "读取中…", the list,
// 刷新 and 出单 off, until the list is shown (platform::PressReadNotice).

#include <QDateTime>
#include <QDialog>
#include <QString>

class CCoolHeaderCtrl;
class CDragDropListCtrl;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;

namespace platform {
class PressReadNotice;
}

class CDlgCzcpgl : public QDialog {
    Q_OBJECT
public:
    explicit CDlgCzcpgl(QWidget* parent = nullptr);
    void UpdateData(bool save = true);

    QDateTime m_dtStart;   // 1125 "开始时间": the start of the business day
    QString m_strNumber;   // 1149 "牌号"

    CDragDropListCtrl* List() const { return m_list; }
    QComboBox* StateCombo() const { return m_comboState; }

public slots:
    void OnInitDialog();
    // "刷新": fills the list.
    void OnRefresh();
    // "出单": the marked row is dispatched now.
    void OnDispatch();
    // Enter does nothing.
    void OnOK() {}

protected:
    void showEvent(QShowEvent* event) override;

private:
    QDateTimeEdit* m_editStart = nullptr;
    QLineEdit* m_editNumber = nullptr;
    QComboBox* m_comboState = nullptr;
    CDragDropListCtrl* m_list = nullptr;
    CCoolHeaderCtrl* m_header = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
    bool m_initialised = false;
};
