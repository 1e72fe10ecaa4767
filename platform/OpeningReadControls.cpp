#include <platform/BackgroundRelease.h>
#include <platform/OpeningRead.h>
#include <platform/OpeningReadControls.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTextCursor>
#include <QThread>
#include <QTreeWidget>

#include <algorithm>
#include <map>

namespace platform {

namespace {

// Marks the entry that stands for a failed read.
constexpr int kReadFailedRole = Qt::UserRole + 0x5246;
// The combo's tip while it shows a failed read, so the next fill takes off
// only a tip of its own.
const char* const kReadFailureTip = "readFailureTip";

int FailedEntry(const QComboBox* combo)
{
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i, kReadFailedRole).toBool())
            return i;
    return -1;
}

// Takes off what an earlier failed read showed.
void ForgetFailure(QComboBox* combo)
{
    for (int i = FailedEntry(combo); i >= 0; i = FailedEntry(combo))
        combo->removeItem(i);
    const QVariant tip = combo->property(kReadFailureTip);
    if (tip.isValid()) {
        if (combo->toolTip() == tip.toString())
            combo->setToolTip(QString());
        if (combo->statusTip() == tip.toString())
            combo->setStatusTip(QString());
        combo->setProperty(kReadFailureTip, QVariant());
    }
}

// Appends `rows` to `combo`'s entries.
void AppendRows(QComboBox* combo, const std::vector<TextRow>& rows)
{
    if (auto* model = qobject_cast<QStandardItemModel*>(combo->model());
        model && combo->modelColumn() == 0 && combo->rootModelIndex() == QModelIndex()) {
        // Added together, so the list and its view hear of them once.
        QList<QStandardItem*> items;
        items.reserve(qsizetype(rows.size()));
        for (const TextRow& row : rows) {
            auto* item = new QStandardItem(row.cells.value(0));
            item->setData(row.key, Qt::UserRole);
            items << item;
        }
        model->invisibleRootItem()->appendRows(items);
    } else {
        for (const TextRow& row : rows)
            combo->addItem(row.cells.value(0), row.key);
    }
    if (combo->currentIndex() < 0 && combo->count() > 0)
        combo->setCurrentIndex(0);
}

// Appending a batch of a long list takes about this long, so the window
// answers between batches.
constexpr qint64 kBatchMilliseconds = 8;
// The rows taken from the read and appended together within a batch.
constexpr qint64 kBatchStep = 200;
// Marks a combo whose list is long (DropDownAsLongList).
const char* const kLongList = "longList";

// A read that has ended, handed to ShowOpeningRead again so that a list's
// next batch shows on a later turn of the window's events: the list's read
// stays pending meanwhile, a newer read of the list drops it, and the read
// is let go off the window's thread once the last batch is in.
class EndedRead final : public RowResult {
public:
    explicit EndedRead(std::shared_ptr<RowResult> read)
        : m_read(std::move(read))
    {
    }
    void Start(std::function<void()> changed) override { changed(); }
    void WaitFor(qint64) const override {}
    bool WaitForEnd(int) const override { return true; }
    State GetState() const override { return m_read->GetState(); }
    qint64 Count() const override { return m_read->Count(); }
    qint64 FirstPageCount() const override { return m_read->FirstPageCount(); }
    std::vector<TextRow> Rows(qint64 first, qint64 count) const override { return m_read->Rows(first, count); }
    QString FailureText() const override { return m_read->FailureText(); }
    const std::shared_ptr<RowResult>& Read() const { return m_read; }

private:
    std::shared_ptr<RowResult> m_read;
};

// A long list drops down below the combo, its rows of one height, laid out
// a batch at a time, and the combo is as wide as the entries it has now
// need: a list that drops down over the combo has Qt measure every entry's
// text as it opens, one whose rows may differ lays out every row, and a
// combo sized to its contents measures every entry when it is laid out.
void DropDownAsLongList(QComboBox* combo)
{
    if (combo->property(kLongList).toBool())
        return;
    combo->setProperty(kLongList, true);
    combo->setStyleSheet(combo->styleSheet() + QStringLiteral("QComboBox { combobox-popup: 0; }"));
    if (auto* view = qobject_cast<QListView*>(combo->view())) {
        view->setUniformItemSizes(true);
        view->setLayoutMode(QListView::Batched);
    }
    const QFontMetrics metrics = combo->fontMetrics();
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(i)));
    combo->setMinimumContentsLength(std::max(1, widest / std::max(1, metrics.horizontalAdvance(QLatin1Char('X'))) + 1));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Its entries are freed off the window's thread once the combo and
    // what shows them are gone (a turn of the window's events later).
    auto* model = qobject_cast<QStandardItemModel*>(combo->model());
    if (!model || model->parent() != combo)
        return;
    model->setParent(nullptr);
    QObject::connect(combo, &QObject::destroyed, [model] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [model] {
                model->moveToThread(nullptr);
                ReleaseInBackground(std::shared_ptr<const QStandardItemModel>(model));
            },
            Qt::QueuedConnection);
    });
}

// True when `read` gave fewer than the `asked` rows, which it cannot give
// back, or failed giving them.
bool RowsLost(const RowResult& read, const std::vector<TextRow>& rows, qint64 asked)
{
    return qint64(rows.size()) < asked || read.GetState() == RowResult::State::Failed;
}

// Takes the rows of `read` from `first` on to `target` through `append`,
// for a batch's time at most; the rest on a later turn of the window's
// events, then `filled`. Rows the read cannot give back (it has failed
// then) end the list: `lost` runs with its failure instead.
void AppendInBatches(QObject* target, const std::shared_ptr<RowResult>& read, qint64 first,
                     std::function<void(const std::vector<TextRow>& rows)> append, std::function<void()> filled,
                     std::function<void(const QString& failure)> lost)
{
    const qint64 count = read->Count();
    QElapsedTimer spent;
    spent.start();
    while (first < count && spent.elapsed() < kBatchMilliseconds) {
        const qint64 step = std::min(kBatchStep, count - first);
        const std::vector<TextRow> rows = read->Rows(first, step);
        append(rows);
        if (RowsLost(*read, rows, step)) {
            lost(read->FailureText());
            return;
        }
        first += step;
    }
    if (first >= count) {
        if (filled)
            filled();
        return;
    }
    ShowOpeningRead(target, std::make_shared<EndedRead>(read),
                    [target, first, append = std::move(append), filled = std::move(filled),
                     lost = std::move(lost)](const RowResult& ended) {
                        AppendInBatches(target, static_cast<const EndedRead&>(ended).Read(), first, append, filled,
                                        lost);
                    });
}

} // namespace

QString ReadFailedEntryText()
{
    return QStringLiteral("读取失败…");
}

void AppendComboRows(QComboBox* combo, const std::vector<TextRow>& rows)
{
    ForgetFailure(combo);
    AppendRows(combo, rows);
}

void ShowComboReadFailure(QComboBox* combo, const QString& failure)
{
    ForgetFailure(combo);
    const int current = combo->currentIndex();
    combo->addItem(ReadFailedEntryText());
    const int entry = combo->count() - 1;
    combo->setItemData(entry, true, kReadFailedRole);
    combo->setItemData(entry, failure, Qt::ToolTipRole);
    if (auto* model = qobject_cast<QStandardItemModel*>(combo->model()))
        if (QStandardItem* item = model->item(entry))
            item->setEnabled(false);
    // The entry is never chosen: the combo stays on what it showed.
    if (combo->currentIndex() != current)
        combo->setCurrentIndex(current);
    combo->setToolTip(failure);
    combo->setStatusTip(failure);
    combo->setProperty(kReadFailureTip, failure);
}

bool ComboReadFailed(const QComboBox* combo)
{
    return FailedEntry(combo) >= 0;
}

void FillComboWhenRead(QComboBox* combo, std::shared_ptr<RowResult> read, std::function<void()> filled,
                       std::function<void(const QString& failure)> failed)
{
    if (!combo || !read)
        return;
    // Not held here, so its holder lets it go off the window's thread.
    const std::weak_ptr<RowResult> weak = read;
    ShowOpeningRead(combo, std::move(read),
                    [combo, read = weak, filled = std::move(filled), failed = std::move(failed)](const RowResult& ended) {
                        if (ended.GetState() != RowResult::State::Complete) {
                            const QString failure = ended.FailureText();
                            ShowComboReadFailure(combo, failure);
                            if (failed)
                                failed(failure);
                            return;
                        }
                        ForgetFailure(combo);
                        const auto lost = [combo, failed](const QString& failure) {
                            ShowComboReadFailure(combo, failure);
                            if (failed)
                                failed(failure);
                        };
                        const qint64 head = std::min(ended.Count(), kComboBatchRows);
                        const std::vector<TextRow> rows = ended.Rows(0, head);
                        AppendRows(combo, rows);
                        if (RowsLost(ended, rows, head)) {
                            lost(ended.FailureText());
                            return;
                        }
                        if (ended.Count() <= kComboBatchRows) {
                            if (filled)
                                filled();
                            return;
                        }
                        DropDownAsLongList(combo);
                        // Its holder keeps it while this runs.
                        const std::shared_ptr<RowResult> whole = read.lock();
                        if (whole)
                            AppendInBatches(
                                combo, whole, kComboBatchRows,
                                [combo](const std::vector<TextRow>& more) { AppendRows(combo, more); }, filled, lost);
                    });
}

void ShowListReadFailure(QTreeWidget* list, const QString& failure)
{
    list->clear();
    auto* row = new QTreeWidgetItem(list, QStringList{ReadFailedEntryText()});
    row->setFlags(Qt::ItemIsEnabled);
    row->setToolTip(0, failure);
    row->setData(0, kReadFailedRole, true);
    list->setCurrentItem(nullptr);
}


bool ListReadFailed(const QTreeWidget* list)
{
    return list->topLevelItemCount() == 1 && list->topLevelItem(0)->data(0, kReadFailedRole).toBool();
}

void FillListWhenRead(QTreeWidget* list, std::shared_ptr<RowResult> read,
                      std::function<void(QTreeWidgetItem* item, const TextRow& row)> dress,
                      std::function<void()> filled, std::function<void(const QString& failure)> failed)
{
    if (!list || !read)
        return;
    // Not held here, so its holder lets it go off the window's thread.
    const std::weak_ptr<RowResult> weak = read;
    ShowOpeningRead(list, std::move(read),
                    [list, read = weak, dress = std::move(dress), filled = std::move(filled),
                     failed = std::move(failed)](const RowResult& ended) {
                        if (ended.GetState() != RowResult::State::Complete) {
                            const QString failure = ended.FailureText();
                            ShowListReadFailure(list, failure);
                            if (failed)
                                failed(failure);
                            return;
                        }
                        list->clear();
                        // Its holder keeps it while this runs.
                        const std::shared_ptr<RowResult> whole = read.lock();
                        if (!whole)
                            return;
                        const auto append = [list, dress](const std::vector<TextRow>& rows) {
                            QList<QTreeWidgetItem*> items;
                            items.reserve(qsizetype(rows.size()));
                            for (const TextRow& row : rows) {
                                auto* item = new QTreeWidgetItem(row.cells);
                                item->setData(0, Qt::UserRole, row.key);
                                if (dress)
                                    dress(item, row);
                                items << item;
                            }
                            // Added together, so the list and its view hear of them once.
                            list->addTopLevelItems(items);
                        };
                        AppendInBatches(list, whole, 0, append, filled, [list, failed](const QString& failure) {
                            ShowListReadFailure(list, failure);
                            if (failed)
                                failed(failure);
                        });
                    });
}

namespace {

// The value a control shows, as InputDuringRead compares and gives it back.
QVariant ValueOf(const QWidget* control)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(control))
        return text->toPlainText();
    if (const auto* combo = qobject_cast<const QComboBox*>(control))
        return QVariantList{combo->currentIndex(), combo->currentText()};
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->isChecked();
    if (const auto* dateTime = qobject_cast<const QDateTimeEdit*>(control))
        return dateTime->dateTime();
    if (const auto* spin = qobject_cast<const QSpinBox*>(control))
        return spin->value();
    if (const auto* spin = qobject_cast<const QDoubleSpinBox*>(control))
        return spin->value();
    return QVariant();
}

void GiveBack(QWidget* control, const QVariant& value)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        const int cursor = edit->cursorPosition();
        edit->setText(value.toString());
        // Still the user's, for the next read.
        edit->setModified(true);
        edit->setCursorPosition(cursor);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(control)) {
        text->setPlainText(value.toString());
        // Typing goes on after what was typed.
        text->moveCursor(QTextCursor::End);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        const QVariantList chosen = value.toList();
        combo->setCurrentIndex(chosen.value(0).toInt());
        if (combo->isEditable())
            combo->setEditText(chosen.value(1).toString());
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setChecked(value.toBool());
    } else if (auto* dateTime = qobject_cast<QDateTimeEdit*>(control)) {
        dateTime->setDateTime(value.toDateTime());
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        spin->setValue(value.toInt());
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(control)) {
        spin->setValue(value.toDouble());
    }
}

// Watches the controls of a form for the user's input while a read is
// under way: what each showed as the read started, and which the user
// touched since.
class InputWatcher final : public QObject {
public:
    explicit InputWatcher(QWidget* form)
        : QObject(form)
    {
        for (QWidget* control : form->findChildren<QWidget*>()) {
            // A combo's or spin box's own edit is the combo's or spin box's.
            if (qobject_cast<QComboBox*>(control->parent()) || qobject_cast<QAbstractSpinBox*>(control->parent()))
                continue;
            if (auto* edit = qobject_cast<QLineEdit*>(control)) {
                connect(edit, &QLineEdit::textEdited, this, [this, edit] { Touched(edit); });
            } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
                connect(combo, &QComboBox::activated, this, [this, combo] { Touched(combo); });
                if (QLineEdit* own = combo->lineEdit())
                    connect(own, &QLineEdit::textEdited, this, [this, combo] { Touched(combo); });
            } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                if (!button->isCheckable())
                    continue;
                connect(button, &QAbstractButton::clicked, this, [this, button] { Touched(button); });
            } else if (qobject_cast<QAbstractSpinBox*>(control)) {
                // Typed, stepped with the keys, the wheel or its arrows.
                control->installEventFilter(this);
            } else if (auto* text = qobject_cast<QPlainTextEdit*>(control)) {
                // Typed, or pasted or dropped into its page.
                text->installEventFilter(this);
                text->viewport()->installEventFilter(this);
                m_pages.emplace(text->viewport(), text);
            } else {
                continue;
            }
            m_started.emplace(control, Started{QPointer<QWidget>(control), ValueOf(control), false});
        }
    }

    void Show(const std::function<void()>& show)
    {
        std::vector<std::pair<QPointer<QWidget>, QVariant>> typed;
        for (const auto& [control, started] : m_started) {
            if (!started.control || !started.touched)
                continue;
            const QVariant now = ValueOf(started.control);
            if (now != started.value)
                typed.emplace_back(started.control, now);
        }
        show();
        for (const auto& [control, value] : typed)
            if (control && ValueOf(control) != value)
                GiveBack(control, value);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::Wheel:
        case QEvent::MouseButtonPress:
        case QEvent::ContextMenu:
        case QEvent::Drop: {
            const auto page = m_pages.find(watched);
            Touched(page != m_pages.end() ? page->second : watched);
            break;
        }
        default: break;
        }
        return false;
    }

private:
    struct Started {
        QPointer<QWidget> control;
        QVariant value;
        bool touched = false;
    };

    void Touched(const QObject* control)
    {
        const auto found = m_started.find(control);
        if (found != m_started.end())
            found->second.touched = true;
    }

    std::map<const QObject*, Started> m_started;
    // The page of a plain text edit, which takes its mouse and drops, and its edit.
    std::map<const QObject*, const QObject*> m_pages;
};

} // namespace

InputDuringRead::InputDuringRead(QWidget* form)
    : m_watcher(form ? new InputWatcher(form) : nullptr)
{
}

InputDuringRead::~InputDuringRead()
{
    // Gone with its form already, or let go now.
    if (!m_watcher)
        return;
    if (m_watcher->thread() == QThread::currentThread())
        delete m_watcher.data();
    else
        m_watcher->deleteLater();
}

void InputDuringRead::Show(const std::function<void()>& show)
{
    if (m_watcher)
        static_cast<InputWatcher*>(m_watcher.data())->Show(show);
    else
        show();
}

std::shared_ptr<InputDuringRead> KeepInputDuringRead(QWidget* form)
{
    return std::make_shared<InputDuringRead>(form);
}

} // namespace platform
