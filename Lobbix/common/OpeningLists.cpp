/*
 * Ties a dialog's controls to reads that end after the dialog is up. Both fillers take a callback
 * to run once their rows are in; the function EnableOnceShown returns fits there, so one button
 * can wait for several fills. ChoicesShown is the check at press time.
 */
#include "OpeningLists.h"

#include <common/AppContext.h>
#include <common/ControlLibrary.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>
#include <Varnik/QueryResult.h>

#include <platform/MessageBox.h>
#include <platform/OpeningRead.h>
#include <platform/OpeningReadControls.h>

#include <QComboBox>
#include <QPointer>

namespace lobbix {

void FillDepartments(QComboBox* combo, int defaultIndex, std::function<void()> filled)
{
    platform::FillComboWhenRead(
        combo,
        varnik::OpeningRows(&g_mainGlobal, QStringLiteral("select * from tbl_js_bmb order by nbmsy"), {},
                            {QStringLiteral("strbmmc")}, QStringLiteral("nbmsy")),
        [combo, defaultIndex, filled = std::move(filled)] {
            // The index can only be checked here, as count() is known once the rows are in.
            combo->setCurrentIndex(defaultIndex >= 0 && defaultIndex < combo->count() ? defaultIndex : 0);
            if (filled)
                filled();
        });
}

std::function<void()> EnableOnceShown(QWidget* control, int reads)
{
    control->setEnabled(false);
    // The counter is shared, so copies of this function handed to several fills count down
    // together: with 2 reads the second call enables.
    return [control = QPointer<QWidget>(control), left = std::make_shared<int>(reads)] {
        if (--*left == 0 && control)
            control->setEnabled(true);
    };
}

bool ChoicesShown(QWidget* owner, const QComboBox* combo)
{
    // A read under way returns false without a box; only a failed one is told.
    if (platform::OpeningReadsPending(combo))
        return false;
    if (platform::ComboReadFailed(combo)) {
        MessageBox(owner, combo->toolTip(), ReadFailureCaption(), MB_OK);
        return false;
    }
    return true;
}

void FillReportListWhenRead(CDragDropListCtrl* list, std::shared_ptr<platform::RowResult> read,
                            std::function<void()> filled)
{
    platform::FillListWhenRead(
        list, std::move(read), [list](QTreeWidgetItem* item, const platform::TextRow&) { list->AlignCells(item); },
        std::move(filled));
}

} // namespace lobbix
