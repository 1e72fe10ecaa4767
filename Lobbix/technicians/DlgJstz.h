#pragma once
// "技师停钟": The stop of a technician's running service: the service ends and he goes to the end of the idle queue.

#include <technicians/TechnicianNumberDialog.h>

class CDlgJstz : public CTechnicianNumberDialog {
    Q_OBJECT
public:
    explicit CDlgJstz(QWidget* parent = nullptr);
};
