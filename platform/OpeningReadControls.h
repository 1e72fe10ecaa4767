#pragma once
// The controls a page fills from the reads it makes as it opens
// (platform/OpeningRead.h): a drop-down list fills when its read has ended,
// after the entries it already has (its first entry, such as 所有系统, stays
// and stays usable meanwhile); a read that failed shows one disabled entry
// "读取失败…" in place of the entries, and the failure in the system's words
// as the control's tip, never a list with nothing in it as if there were
// nothing. A long list fills a batch at a time, the window answering
// between them. What the user types or chooses in a form while a read that
// fills it is under way stays (InputDuringRead).

#include <platform/PlatformExport.h>
#include <platform/RowResult.h>

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace platform {

// The entry, or row, a list shows in place of what it could not read.
PLATFORM_UI_EXPORT QString ReadFailedEntryText();

// Appends an entry for each of `rows` after the entries `combo` has: cell 0
// as its text, the row's key as its item data. The current entry stays;
// without one, the first entry added becomes current.
PLATFORM_UI_EXPORT void AppendComboRows(QComboBox* combo, const std::vector<TextRow>& rows);

// `combo` says that its entries could not be read: one disabled entry
// ReadFailedEntryText() after the entries it has, which is never chosen,
// and `failure` as the tip of that entry and of the combo. The current
// entry stays (none when it had none).
PLATFORM_UI_EXPORT void ShowComboReadFailure(QComboBox* combo, const QString& failure);

// True when `combo` shows that its last read failed.
PLATFORM_UI_EXPORT bool ComboReadFailed(const QComboBox* combo);

// Fills `combo` from `read` (none: nothing) once it has ended, as
// ShowOpeningRead shows it: AppendComboRows of its rows, then `filled`
// (none: nothing); or ShowComboReadFailure with its failure, then `failed`
// (none: nothing) with it, as for a read whose rows cannot all be given
// back as they are appended (the entries it gave stay). A newer read for
// `combo` replaces this one. Rows past the first kComboBatchRows are appended a batch at a time on
// later turns of the window's events, each batch within a few
// milliseconds, the read still pending (OpeningReadsPending) until the
// last is in and `filled` has run; a list that long drops down below the
// combo with rows of one height and sizes the combo by its first entries,
// so opening and laying it out cost the same at any length, and its
// entries are freed off the window's thread once the combo has gone.
PLATFORM_UI_EXPORT void FillComboWhenRead(QComboBox* combo, std::shared_ptr<RowResult> read,
                                          std::function<void()> filled = {},
                                          std::function<void(const QString& failure)> failed = {});

// The rows a combo takes at once from a read that has ended; more come in
// batches.
constexpr qint64 kComboBatchRows = 1000;

// `list` says that its rows could not be read: it is emptied and shows one
// row ReadFailedEntryText() that cannot be selected and carries no key,
// `failure` as its tip.
PLATFORM_UI_EXPORT void ShowListReadFailure(QTreeWidget* list, const QString& failure);

// True when `list` shows that its last read failed.
PLATFORM_UI_EXPORT bool ListReadFailed(const QTreeWidget* list);

// Fills `list` from `read` (none: nothing) once it has ended, as
// ShowOpeningRead shows it: the list is emptied and shows a row for each of
// the read's rows, its cells as the row's texts and its key as column 0's
// Qt::UserRole data, `dress` (none: nothing) then adding what the page
// shows more (a check box, an alignment); then `filled` runs (none:
// nothing). The rows are appended a batch at a time, each within a few
// milliseconds, a long list on later turns of the window's events, the
// read still pending (OpeningReadsPending) until the last is in and
// `filled` has run. A read that failed, or whose rows cannot all be given
// back as they are appended, shows ShowListReadFailure, then `failed`
// (none: nothing) runs with its failure. Until the read has ended
// the list shows what it showed. A newer read for `list` replaces this one.
PLATFORM_UI_EXPORT void FillListWhenRead(QTreeWidget* list, std::shared_ptr<RowResult> read,
                                         std::function<void(QTreeWidgetItem* item, const TextRow& row)> dress = {},
                                         std::function<void()> filled = {},
                                         std::function<void(const QString& failure)> failed = {});

// What the user types or chooses in a form while a read that fills it is
// under way: made as the read starts, Show runs what shows the ended read
// (UpdateData(false) and the like) and then gives back every control
// inside `form` that the user changed meanwhile the value the user gave it
// (a line edit, a plain text edit, a combo, a check box or radio button, a
// spin box, a date or time edit), so a read never overwrites what was
// typed. A control
// counts as changed by the user when the user typed, chose, clicked,
// stepped or scrolled in it and its value is no longer what it was when
// the read started. Controls made after are not watched.
class PLATFORM_UI_EXPORT InputDuringRead {
public:
    explicit InputDuringRead(QWidget* form);
    ~InputDuringRead();
    InputDuringRead(const InputDuringRead&) = delete;
    InputDuringRead& operator=(const InputDuringRead&) = delete;

    // Runs `show`, then puts back what the user changed meanwhile.
    void Show(const std::function<void()>& show);

private:
    QPointer<QObject> m_watcher; // a child of the form: goes with it
};

// An InputDuringRead of `form`, for the read's `shown` to hold.
PLATFORM_UI_EXPORT std::shared_ptr<InputDuringRead> KeepInputDuringRead(QWidget* form);

} // namespace platform
