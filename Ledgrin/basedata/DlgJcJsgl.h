#pragma once
// 技师管理: the technicians, their phone and commission rate. A new technician
// starts out of the queue (njszt 0, counter njsds 0); an edit never touches
// his queue state.

#include "BaseDataPage.h"

class CDlgJcJsgl : public basedata::CBaseDataPage {
    Q_OBJECT
public:
    explicit CDlgJcJsgl(QWidget* parent = nullptr);
};
