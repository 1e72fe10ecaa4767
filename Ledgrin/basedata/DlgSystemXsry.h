#pragma once
// 销售人员: the sales staff whose numbers the front desk credits sales to.

#include "BaseDataPage.h"

class CDlgSystemXsry : public basedata::CBaseDataPage {
    Q_OBJECT
public:
    explicit CDlgSystemXsry(QWidget* parent = nullptr);
};
