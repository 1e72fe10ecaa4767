#pragma once
// "技师报到": Check-in of a technician who comes on duty: he joins the end of the idle queue.

#include <technicians/TechnicianNumberDialog.h>

class CDlgJsbd : public CTechnicianNumberDialog {
    Q_OBJECT
public:
    explicit CDlgJsbd(QWidget* parent = nullptr);
};
