#pragma once
// The controls every dialog of the suite builds the same way, so a dialog
// only lays them out: controls that carry the suite's control id as their
// objectName, the row of buttons at the foot of a dialog, the suite's
// report list, text edits that stop at their column's size in GBK bytes,
// and one keyboard policy for Enter, Esc and accelerators.

#include <platform/PlatformExport.h>

#include <QHeaderView>
#include <QKeySequence>
#include <QObject>
#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QDialog;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QStyleOptionHeader;
class QTableView;
class QTreeView;
class QTreeWidget;
class QWidget;

namespace platform {

// A single-line edit numbered `id`.
PLATFORM_UI_EXPORT QLineEdit* NumberedEdit(QWidget* parent, int id);
// A push button numbered `id`. It never becomes the default button: Enter
// on another control is the dialog's to handle (DialogKeys).
PLATFORM_UI_EXPORT QPushButton* NumberedButton(QWidget* parent, int id, const QString& caption);
// A drop-down list numbered `id` (its text cannot be typed).
PLATFORM_UI_EXPORT QComboBox* NumberedDropList(QWidget* parent, int id);
// A check box numbered `id`.
PLATFORM_UI_EXPORT QCheckBox* NumberedCheck(QWidget* parent, int id, const QString& caption);
// A date-time field numbered `id` showing `displayFormat` (a Qt format,
// the suite's "yyyy-MM-dd HH:mm:ss" unless given); it drops a calendar
// when the format shows a date.
PLATFORM_UI_EXPORT QDateTimeEdit* NumberedDateTime(QWidget* parent, int id,
                                                   const QString& displayFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss"));
// A date field numbered `id` showing "yyyy-MM-dd", with a calendar.
PLATFORM_UI_EXPORT QDateEdit* NumberedDate(QWidget* parent, int id);

// One column of a report list: its title and width in pixels.
struct ListColumn {
    QString title;
    int width = 0;
};
// A report list numbered `id` as the suite shows them: whole rows selected,
// no tree decoration, a grey header (RGB 226,226,226) over a white list,
// columns of fixed widths, rows of one line's height (a cell's text shows
// on one line), so its paint and scroll cost what is on screen.
PLATFORM_UI_EXPORT QTreeWidget* NumberedList(QWidget* parent, int id, std::initializer_list<ListColumn> columns);
// The report lists' header: the report lists' grey (RGB 226,226,226) as
// its palette's button colour, its sections drawn with one palette that
// every such header shares. Qt's style keeps a picture of each section it
// draws under a name that holds the palette's key, and every header given
// a palette of its own has a key of its own: each list opened then added
// its pictures (some 20 KB) until Qt's picture cache was full (10 MB),
// where these draw from the same few. Never a style sheet that sets only
// the sections' background: the style then caches a new picture of each
// section at every paint and the process never gets all of it back.
class PLATFORM_UI_EXPORT GreyHeaderView : public QHeaderView {
public:
    // A grey header that behaves as `like` (orientation, alignment, what
    // its sections do), to take its place in `parent`.
    GreyHeaderView(const QHeaderView& like, QWidget* parent);

protected:
    void initStyleOption(QStyleOptionHeader* option) const override;
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
};
// Puts a GreyHeaderView in place of `list`'s header, before its sections
// are sized.
PLATFORM_UI_EXPORT void GreyHeader(QTreeView* list);
PLATFORM_UI_EXPORT void GreyHeader(QTableView* list);

// Lets `edit` hold at most `bytes` bytes of GBK, the size of the column its
// text is stored in: typing stops at the limit and a pasted text is cut
// there, never inside a character. Replaces any validator of the edit.
PLATFORM_UI_EXPORT void LimitGbkBytes(QLineEdit* edit, int bytes);

// The field a login dialog starts in: the user field while it is empty (a
// first start proposes no user), otherwise the password.
PLATFORM_UI_EXPORT QLineEdit* LoginFirstField(QLineEdit* user, QLineEdit* password);

// A row of buttons pushed to the right, in the order given.
struct PLATFORM_UI_EXPORT ButtonRow {
    QHBoxLayout* layout = nullptr;
    std::vector<QPushButton*> buttons;
    // The button numbered `id`; null when the row has none.
    QPushButton* Button(int id) const;
};
PLATFORM_UI_EXPORT ButtonRow MakeButtonRow(QWidget* parent, std::initializer_list<std::pair<int, QString>> buttons);

// The OK (id 1) and Cancel (id 2) buttons with the dialog's captions.
struct OkCancelRow {
    QHBoxLayout* layout = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};
PLATFORM_UI_EXPORT OkCancelRow MakeOkCancelRow(QWidget* parent, const QString& okCaption, const QString& cancelCaption);

// The keyboard of a dialog, as the suite's dialogs behave:
// - Enter on a push button presses that button; Enter anywhere else runs
//   the dialog's OK handler (none: Enter does nothing);
// - Esc runs the dialog's Cancel handler (none: the dialog is rejected);
// - an accelerator runs its handler whichever control has the focus, even
//   one that has a use of its own for the key (Ctrl+A in an edit).
// Made as a child of the dialog, it lives as long as the dialog.
class PLATFORM_UI_EXPORT DialogKeys : public QObject {
    Q_OBJECT
public:
    DialogKeys(QDialog* dialog, std::function<void()> onEnter, std::function<void()> onEscape);

    void AddAccelerator(const QKeySequence& keys, std::function<void()> handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WatchControls();
    bool IsAccelerator(const QKeySequence& keys) const;

    QDialog* m_dialog;
    std::function<void()> m_onEnter;
    std::function<void()> m_onEscape;
    std::vector<QKeySequence> m_accelerators;
};

// The keyboard of a dialog that settles a bill, on top of its DialogKeys
// (made after them):
// - read-only edits are out of the tab chain, now and whenever one turns
//   read-only or editable; a click still reaches them, to copy a value;
// - Enter on anything but a push button presses `defaultButton`, drawn as
//   the dialog's default, and nothing else: a settle button is never given
//   here, so a stray Enter never settles a bill. Null: Enter does nothing.
// Made as a child of the dialog, it lives as long as the dialog.
class PLATFORM_UI_EXPORT SettlementKeyboard : public QObject {
    Q_OBJECT
public:
    SettlementKeyboard(QDialog* dialog, QPushButton* defaultButton);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WatchFields();

    QDialog* m_dialog;
    QPushButton* m_defaultButton;
};

// Whether `widget` is in its window's tab chain: enabled, shown and taking
// the focus from the Tab key.
PLATFORM_UI_EXPORT bool InTabChain(const QWidget* widget);

} // namespace platform
