#pragma once
// 口味常用语: the taste phrases offered when a request is added to an order.

#include "BaseDataPage.h"

class CDlgjckwcyy : public basedata::CBaseDataPage {
    Q_OBJECT
public:
    explicit CDlgjckwcyy(QWidget* parent = nullptr);
};
