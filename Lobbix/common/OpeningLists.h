#pragma once
// What the front desk's dialogs read as they open and share: the
// departments of the consumption screens and the report list filled from a
// read. Each is read off the window's thread through a read connection of
// the main context (Varnik/OpeningRead.h): the dialog shows at once, the
// control fills once read, and a read that failed says so in its place
// ("读取失败…", the reason as its tip), never an empty list.

#include <platform/RowResult.h>

#include <functional>
#include <memory>

class CDragDropListCtrl;
class QComboBox;
class QWidget;

namespace lobbix {

// Appends the departments' names (tbl_js_bmb in the order of nbmsy, the
// key as item data) to `combo` once read, then chooses the entry at
// `defaultIndex` (the desk's default department), the first when there is
// no such entry, and runs `filled` (none: nothing).
void FillDepartments(QComboBox* combo, int defaultIndex, std::function<void()> filled = {});

// Disables `control` and returns what enables it once called `reads`
// times: a press that acts on what several reads give is enabled once each
// has been shown, and stays disabled where one failed (its control says
// why). Nothing happens once `control` is gone.
std::function<void()> EnableOnceShown(QWidget* control, int reads);

// True when the entries `combo` reads as it opens are shown, so a line may
// take the one chosen. False while they are read, and when their read
// failed, which is then told in one box over `owner` (the read's failure,
// "错误"): nothing takes an entry that could not be read.
bool ChoicesShown(QWidget* owner, const QComboBox* combo);

// Fills `list` with the rows of `read` once it has ended, as
// platform::FillListWhenRead does, each cell aligned as its column is;
// `filled` (none: nothing) runs after the rows are in.
void FillReportListWhenRead(CDragDropListCtrl* list, std::shared_ptr<platform::RowResult> read,
                            std::function<void()> filled = {});

} // namespace lobbix
