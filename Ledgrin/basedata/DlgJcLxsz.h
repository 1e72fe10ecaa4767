#pragma once
// 类型设置: the types of rooms and numbers of each business system. Deleting
// a type deletes its numbers with it, in one transaction, and is refused
// while one of them is in use.

#include "BaseDataPage.h"

class CDlgJcLxsz : public basedata::CBaseDataPage {
    Q_OBJECT
public:
    explicit CDlgJcLxsz(QWidget* parent = nullptr);
};
