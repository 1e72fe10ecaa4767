#pragma once
// "技师报走": Check-out of a technician on duty (also while serving): he leaves the queue and his running services end.

#include <technicians/TechnicianNumberDialog.h>

class CDlgJsbz : public CTechnicianNumberDialog {
    Q_OBJECT
public:
    explicit CDlgJsbz(QWidget* parent = nullptr);
};
