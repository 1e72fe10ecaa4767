/*
 * Builds dialog controls that are found by number and handles the dialog's keys. The number is
 * stored as the control's object name, by which ButtonRow::Button() finds it again. Grey list
 * headers draw their sections with one shared palette. DialogKeys and SettlementKeyboard are event
 * filters that belong to the dialog: they handle Enter, and DialogKeys also Esc, once the key has
 * reached the dialog itself, so a focused control that uses the key comes first.
 */
#include <platform/DialogControls.h>

#include <platform/Gbk.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QTreeWidget>
#include <QValidator>

namespace platform {

namespace {

QString IdName(int id)
{
    return QString::number(id);
}

// Keeps a text within a number of GBK bytes by cutting what goes beyond.
class GbkLengthValidator : public QValidator {
public:
    GbkLengthValidator(int bytes, QObject* parent)
        : QValidator(parent)
        , m_bytes(bytes)
    {
    }

    // The answer is Acceptable even for a text that is too long: the edit is not refused but takes
    // the shortened input and the corrected cursor position.
    State validate(QString& input, int& pos) const override
    {
        if (GbkLength(input) > m_bytes) {
            input = CutGbk(input, m_bytes);
            pos = qMin(pos, int(input.size()));
        }
        return Acceptable;
    }

private:
    int m_bytes;
};

bool IsEnter(const QKeyEvent* key)
{
    // Enter on the number pad carries KeypadModifier, which must not count as a held modifier.
    const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

bool IsEscape(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

QLineEdit* NumberedEdit(QWidget* parent, int id)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(IdName(id));
    return edit;
}

QPushButton* NumberedButton(QWidget* parent, int id, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(IdName(id));
    // A QPushButton in a dialog is auto-default unless told otherwise and would then compete for
    // Enter with the key handling below.
    button->setAutoDefault(false);
    return button;
}

QComboBox* NumberedDropList(QWidget* parent, int id)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(IdName(id));
    combo->setEditable(false);
    return combo;
}

QCheckBox* NumberedCheck(QWidget* parent, int id, const QString& caption)
{
    auto* check = new QCheckBox(caption, parent);
    check->setObjectName(IdName(id));
    return check;
}

QDateTimeEdit* NumberedDateTime(QWidget* parent, int id, const QString& displayFormat)
{
    auto* edit = new QDateTimeEdit(parent);
    edit->setObjectName(IdName(id));
    edit->setDisplayFormat(displayFormat);
    // A format without a 'd', such as "HH:mm", shows no day and gets no calendar.
    edit->setCalendarPopup(displayFormat.contains(QLatin1Char('d')));
    return edit;
}

QDateEdit* NumberedDate(QWidget* parent, int id)
{
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(IdName(id));
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    return edit;
}

QTreeWidget* NumberedList(QWidget* parent, int id, std::initializer_list<ListColumn> columns)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(IdName(id));
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    // Every row one line high: a paint or a scroll to the end measures the
    // rows on screen, not every row above them (a list may grow to millions).
    list->setUniformRowHeights(true);
    QStringList titles;
    for (const ListColumn& column : columns)
        titles << column.title;
    // The header is replaced first, as the stretch setting and column widths set below are kept in
    // the header.
    GreyHeader(list);
    list->setHeaderLabels(titles);
    list->header()->setStretchLastSection(false);
    int index = 0;
    for (const ListColumn& column : columns)
        list->setColumnWidth(index++, column.width);
    list->setStyleSheet(QStringLiteral("QTreeWidget { background-color: white; }"));
    return list;
}

namespace {

const QColor kHeaderGrey(226, 226, 226);

// The palette every grey header's sections are drawn with: the program's
// palette for headers in grey, made again when that palette changes. On
// the window's thread, where headers are painted.
const QPalette& SharedGreyPalette()
{
    static QPalette grey;
    static qint64 madeFrom = 0;
    const QPalette program = QApplication::palette("QHeaderView");
    // The cache key identifies a palette's contents, so the grey copy is reused while the key
    // stays equal.
    if (madeFrom == 0 || program.cacheKey() != madeFrom) {
        grey = program;
        grey.setColor(QPalette::Button, kHeaderGrey);
        madeFrom = program.cacheKey();
    }
    return grey;
}

// `option` drawn with the shared palette, in the colour group it asked for.
void UseSharedGreyPalette(QStyleOptionHeader* option)
{
    // Read before the palette is overwritten, or a disabled or inactive header would lose its
    // colour group.
    const QPalette::ColorGroup group = option->palette.currentColorGroup();
    option->palette = SharedGreyPalette();
    option->palette.setCurrentColorGroup(group);
}

} // namespace

// A new QHeaderView starts with its own defaults, so what the view had set on its old header is
// copied here. Section sizes and signal connections are not copied; set those after GreyHeader().
GreyHeaderView::GreyHeaderView(const QHeaderView& like, QWidget* parent)
    : QHeaderView(like.orientation(), parent)
{
    setSectionsMovable(like.sectionsMovable());
    setFirstSectionMovable(like.isFirstSectionMovable());
    setSectionsClickable(like.sectionsClickable());
    setHighlightSections(like.highlightSections());
    setStretchLastSection(like.stretchLastSection());
    setCascadingSectionResizes(like.cascadingSectionResizes());
    setDefaultAlignment(like.defaultAlignment());
    setSortIndicatorShown(like.isSortIndicatorShown());
    setTextElideMode(like.textElideMode());
    if (like.isHidden())
        hide();
    // Code that reads the header's colours finds the grey too.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Button, kHeaderGrey);
    setPalette(palette);
}

void GreyHeaderView::initStyleOption(QStyleOptionHeader* option) const
{
    // The base class fills in the option, palette included, so the shared palette has to come
    // after it.
    QHeaderView::initStyleOption(option);
    UseSharedGreyPalette(option);
}

void GreyHeaderView::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    UseSharedGreyPalette(option);
}

void GreyHeader(QTreeView* list)
{
    // The view deletes the header it replaces, so a pointer to the old one must not be kept across
    // this call.
    list->setHeader(new GreyHeaderView(*list->header(), list));
}

void GreyHeader(QTableView* list)
{
    list->setHorizontalHeader(new GreyHeaderView(*list->horizontalHeader(), list));
}

void LimitGbkBytes(QLineEdit* edit, int bytes)
{
    edit->setValidator(new GbkLengthValidator(bytes, edit));
    // A text set before the limit is held to it as well.
    if (GbkLength(edit->text()) > bytes)
        edit->setText(CutGbk(edit->text(), bytes));
}

// An unknown id gives null; with duplicate ids the first button is returned.
QPushButton* ButtonRow::Button(int id) const
{
    for (QPushButton* button : buttons)
        if (button->objectName() == IdName(id))
            return button;
    return nullptr;
}

// The buttons already belong to `parent`, but the layout has no parent yet: the caller must add it
// to the dialog's layout.
ButtonRow MakeButtonRow(QWidget* parent, std::initializer_list<std::pair<int, QString>> buttons)
{
    ButtonRow row;
    row.layout = new QHBoxLayout;
    row.layout->addStretch();
    for (const auto& [id, caption] : buttons) {
        QPushButton* button = NumberedButton(parent, id, caption);
        row.layout->addWidget(button);
        row.buttons.push_back(button);
    }
    return row;
}

OkCancelRow MakeOkCancelRow(QWidget* parent, const QString& okCaption, const QString& cancelCaption)
{
    const ButtonRow row = MakeButtonRow(parent, {{1, okCaption}, {2, cancelCaption}});
    return {row.layout, row.buttons[0], row.buttons[1]};
}

DialogKeys::DialogKeys(QDialog* dialog, std::function<void()> onEnter, std::function<void()> onEscape)
    : QObject(dialog)
    , m_dialog(dialog)
    , m_onEnter(std::move(onEnter))
    , m_onEscape(std::move(onEscape))
{
    dialog->installEventFilter(this);
}

void DialogKeys::AddAccelerator(const QKeySequence& keys, std::function<void()> handler)
{
    m_accelerators.push_back(keys);
    auto* shortcut = new QShortcut(keys, m_dialog);
    connect(shortcut, &QShortcut::activated, this, [handler = std::move(handler)] { handler(); });
    // Qt sends ShortcutOverride to the focused control, so a filter on the dialog alone would come
    // too late once there is an accelerator.
    WatchControls();
}

void DialogKeys::WatchControls()
{
    // Installing twice on a control keeps one filter.
    for (QWidget* control : m_dialog->findChildren<QWidget*>())
        control->installEventFilter(this);
}

bool DialogKeys::IsAccelerator(const QKeySequence& keys) const
{
    for (const QKeySequence& accelerator : m_accelerators)
        if (accelerator.matches(keys) == QKeySequence::ExactMatch)
            return true;
    return false;
}

bool DialogKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && !m_accelerators.empty()) {
        // A control that would keep an accelerator's key for itself lets
        // the dialog have it.
        auto* key = static_cast<QKeyEvent*>(event);
        // KeypadModifier is taken off so that a number pad key matches an accelerator written
        // without it.
        const QKeyCombination combination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
        if (IsAccelerator(QKeySequence(combination))) {
            // An accepted ShortcutOverride tells Qt that the control wants the key. Ignoring it
            // and returning true keeps the control from accepting it, so the shortcut gets its
            // turn.
            event->ignore();
            return true;
        }
        return false;
    }
    // Takes in controls created after the last AddAccelerator() call.
    if (watched == m_dialog && event->type() == QEvent::Show && !m_accelerators.empty()) {
        WatchControls();
        return false;
    }
    // Enter and Esc reach the dialog when the focused control has no use
    // for them.
    if (watched != m_dialog || event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // A focused push button that is enabled and visible is clicked; otherwise m_onEnter runs. The
    // key is consumed either way, even with no m_onEnter, so QDialog does not go on to press its
    // default button.
    if (IsEnter(key)) {
        if (auto* button = qobject_cast<QPushButton*>(m_dialog->focusWidget());
            button && button->isEnabled() && button->isVisible()) {
            button->click();
        } else if (m_onEnter) {
            m_onEnter();
        }
        return true;
    }
    // With m_onEscape set, closing the dialog is left to that function.
    if (IsEscape(key)) {
        if (m_onEscape)
            m_onEscape();
        else
            m_dialog->reject();
        return true;
    }
    return false;
}

namespace {

// A read-only field is shown, not typed in: Tab passes it by.
void PlaceInTabChain(QWidget* field)
{
    // Widgets other than line edits and spin boxes keep their focus policy. A read-only field can
    // still be focused by a click, for instance to copy its text.
    bool readOnly = false;
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        readOnly = edit->isReadOnly();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(field))
        readOnly = spin->isReadOnly();
    else
        return;
    field->setFocusPolicy(readOnly ? Qt::ClickFocus : Qt::StrongFocus);
}

} // namespace

SettlementKeyboard::SettlementKeyboard(QDialog* dialog, QPushButton* defaultButton)
    : QObject(dialog)
    , m_dialog(dialog)
    , m_defaultButton(defaultButton)
{
    if (m_defaultButton)
        m_defaultButton->setDefault(true);
    // Qt calls the filter installed last first, so a SettlementKeyboard made after a DialogKeys on
    // the same dialog sees Enter before it.
    dialog->installEventFilter(this);
    WatchFields();
}

void SettlementKeyboard::WatchFields()
{
    for (QWidget* field : m_dialog->findChildren<QWidget*>()) {
        if (!qobject_cast<QLineEdit*>(field) && !qobject_cast<QAbstractSpinBox*>(field))
            continue;
        // The line edit inside a spin box follows its box.
        if (qobject_cast<QAbstractSpinBox*>(field->parentWidget()))
            continue;
        // The filter catches ReadOnlyChange, which moves a field into or out of the tab chain
        // later on. Running this again for the same field keeps one filter.
        field->installEventFilter(this);
        PlaceInTabChain(field);
    }
}

bool SettlementKeyboard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ReadOnlyChange && watched != m_dialog) {
        PlaceInTabChain(static_cast<QWidget*>(watched));
        return false;
    }
    if (watched != m_dialog)
        return false;
    if (event->type() == QEvent::Show) {
        WatchFields();
        return false;
    }
    if (event->type() != QEvent::KeyPress || !IsEnter(static_cast<QKeyEvent*>(event)))
        return false;
    // Enter on a push button presses that button (DialogKeys).
    if (qobject_cast<QPushButton*>(m_dialog->focusWidget()))
        return false;
    if (m_defaultButton && m_defaultButton->isEnabled() && m_defaultButton->isVisible())
        m_defaultButton->click();
    // Enter is consumed even when the default button is absent, disabled or hidden, so it does not
    // fall through to another action.
    return true;
}

bool InTabChain(const QWidget* widget)
{
    // isVisibleTo() the window, unlike isVisible(), can hold before the dialog is shown. Read-only
    // fields drop out because Qt::ClickFocus lacks the TabFocus bit, which Qt::StrongFocus
    // contains.
    return widget && widget->isEnabled() && widget->isVisibleTo(widget->window())
           && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

QLineEdit* LoginFirstField(QLineEdit* user, QLineEdit* password)
{
    // With a user name already filled in, the password is what remains to be typed.
    return user->text().isEmpty() ? user : password;
}

} // namespace platform
