#pragma once
// 打印服务器: the order printers of each business system. A printer belongs
// to the system the 系统 combo shows when it is added; an edit never moves
// it to another.

#include "BaseDataPage.h"

class CDlgjcdyjset : public basedata::CBaseDataPage {
    Q_OBJECT
public:
    explicit CDlgjcdyjset(QWidget* parent = nullptr);
};
