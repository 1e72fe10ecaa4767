#pragma once
// 编号设置: the rooms, hand-tags, private rooms and tables of every business
// system with their tariff (tbl_base_bhsz). The list follows the 系统 and
// 类型 combos; its check boxes choose the numbers that 删除 and
// 批量复制信息 act on, the selection the template of 批量添加 and
// 批量复制信息.
//
// The page writes the tariff and computes nothing with it; the front desk
// copies it into a bill at check-in. So that a later checkout can charge
// it, 保存 refuses a segment start or fee window that is no time of day,
// and every typed price goes through the shared amount parser. A number
// in use at the front desk is never deleted.

#include "TypedFormPage.h"

#include <Varnik/NumberTariff.h>

#include <QString>

class CDlgJcBhsz : public basedata::CTypedFormPage {
    Q_OBJECT
public:
    explicit CDlgJcBhsz(QWidget* parent = nullptr);

public slots:
    void OnModify();
    void OnDelete();
    void OnSave();
    void OnCheckAll();
    void OnUncheckAll();
    void OnBatchAdd();
    void OnBatchCopy();

private:
    // The values of a number besides its tariff that the form edits.
    struct NumberForm {
        QString strbhname;
        QString strBm;
        QString strXmmc;
        QString strlc;
        QString stredrs;
        QString strms;
        NumberTariff tariff;
    };
    // The tariff a batch takes from its template: the tariff itself with
    // the floor, rated persons and description.
    struct TemplateTariff {
        QString strlc;
        QString stredrs;
        QString strms;
        NumberTariff tariff;
    };

    void RefreshList() override;
    void ClearEdit() override;
    void ShowForm(const NumberForm& form);
    // The form as typed; false after a refused value (already told).
    bool ReadForm(NumberForm& form);
    // The template under the selection mark; false when there is none (a
    // missing selection is told, a vanished row is not).
    bool ReadTemplate(TemplateTariff& tariff);
    void SetChecks(bool checked);
};
