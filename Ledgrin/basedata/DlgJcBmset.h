#pragma once
// 部门设置: the settlement departments that numbers and consumption items
// name. The 序号 column stays gapless after a delete.

#include "BaseDataPage.h"

class CDlgJcBmset : public basedata::CBaseDataPage {
    Q_OBJECT
public:
    explicit CDlgJcBmset(QWidget* parent = nullptr);
};
