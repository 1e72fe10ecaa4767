#pragma once
// "技师管理": the technician board. Lists the technicians on duty, idle
// ones first in rotation order, then those serving with their room and the
// time left; its buttons open check-in, check-out and the service start,
// change and stop. The list changes only on 刷新.

#include <QDialog>

class CCoolHeaderCtrl;
class CDragDropListCtrl;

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
    bool m_initialised = false;
};
