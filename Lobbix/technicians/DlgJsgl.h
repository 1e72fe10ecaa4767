#pragma once
// "技师管理": the technician board. Lists the technicians on duty, idle
// ones first in rotation order, then those serving with their room and the
// time left; its buttons open check-in, check-out and the service start,
// change and stop. The list changes only on 刷新, which reads it off the
// window's thread, with the desk's clock for the time left: the board says
// "读取中…", the list and 刷新 off, until it is shown
// (platform::PressReadNotice).

#include <QDialog>

class CCoolHeaderCtrl;
class CDragDropListCtrl;

namespace platform {
class PressReadNotice;
}

class CDlgJsgl : public QDialog {
    Q_OBJECT
public:
    explicit CDlgJsgl(QWidget* parent = nullptr);

    CDragDropListCtrl* List() const { return m_list; }

public slots:
    void OnInitDialog();
    // "刷新".
    void RefreshQueue();
    // "报到", "报走", "起钟", "更换技师", "停钟".
    void OnCheckIn();
    void OnCheckOut();
    void OnStart();
    void OnChange();
    void OnStop();
    // Enter does nothing.
    void OnOK() {}

protected:
    void showEvent(QShowEvent* event) override;

private:
    CDragDropListCtrl* m_list = nullptr;
    CCoolHeaderCtrl* m_header = nullptr;
    platform::PressReadNotice* m_reading = nullptr;
    bool m_initialised = false;
};
