#include <platform/OpeningRead.h>
#include <platform/OpeningReadControls.h>

#include <QComboBox>
#include <QStandardItemModel>
#include <QTreeWidget>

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

} // namespace

QString ReadFailedEntryText()
{
    return QStringLiteral("读取失败…");
}

void AppendComboRows(QComboBox* combo, const std::vector<TextRow>& rows)
{
    ForgetFailure(combo);
    for (const TextRow& row : rows)
        combo->addItem(row.cells.value(0), row.key);
    if (combo->currentIndex() < 0 && combo->count() > 0)
        combo->setCurrentIndex(0);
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
    ShowOpeningRead(combo, std::move(read),
                    [combo, filled = std::move(filled), failed = std::move(failed)](const RowResult& ended) {
                        if (ended.GetState() != RowResult::State::Complete) {
                            const QString failure = ended.FailureText();
                            ShowComboReadFailure(combo, failure);
                            if (failed)
                                failed(failure);
                            return;
                        }
                        AppendComboRows(combo, ended.Rows(0, ended.Count()));
                        if (filled)
                            filled();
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
                      std::function<void()> filled)
{
    if (!list || !read)
        return;
    ShowOpeningRead(list, std::move(read),
                    [list, dress = std::move(dress), filled = std::move(filled)](const RowResult& ended) {
                        if (ended.GetState() != RowResult::State::Complete) {
                            ShowListReadFailure(list, ended.FailureText());
                            return;
                        }
                        list->clear();
                        QList<QTreeWidgetItem*> items;
                        for (const TextRow& row : ended.Rows(0, ended.Count())) {
                            auto* item = new QTreeWidgetItem(row.cells);
                            item->setData(0, Qt::UserRole, row.key);
                            if (dress)
                                dress(item, row);
                            items << item;
                        }
                        list->addTopLevelItems(items);
                        if (filled)
                            filled();
                    });
}

} // namespace platform
