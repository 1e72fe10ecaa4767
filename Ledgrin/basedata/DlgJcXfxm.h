#pragma once
// 消费项目: the consumption items of one consumption type (tbl_base_xfxm),
// with the flags that steer the front desk, pinyin initials computed while
// the name is typed, the never-discount switch for every listed item, and
// the entry to an item's recipe. An item is always saved under a type:
// without one (a system that has no consumption types) 保存 is refused.

#include "TypedFormPage.h"

class CDlgJcXfxm : public basedata::CTypedFormPage {
    Q_OBJECT
public:
    explicit CDlgJcXfxm(QWidget* parent = nullptr);

public slots:
    void OnModify();
    void OnDelete();
    void OnSave();
    // The name was typed or pasted: its initials replace 简拼.
    void OnNameChange();
    void OnAllowDiscount();
    void OnNoDiscount();
    void OnSetMaterials();

private:
    void RefreshList() override;
    void ClearEdit() override;
    void SetNeverDiscount(int flag);
};
