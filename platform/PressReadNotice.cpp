/*
 * Takes a dialog's controls and its notice line through one read. ReadStarted switches the
 * controls off and starts keeping the user's input; ReadShown or ReadFailed then ends the read
 * through Ended, which restores just what m_switchedOff recorded. FillList runs the same cycle
 * from the callbacks of a list being filled.
 */
#include <platform/OpeningReadControls.h>
#include <platform/PressReadNotice.h>

#include <QAbstractButton>
#include <QTreeWidget>

namespace platform {

PressReadNotice::PressReadNotice(QWidget* dialog, QAbstractButton* press, std::vector<QWidget*> others)
    : OpeningLoadNotice(dialog)
    , m_dialog(dialog)
    , m_press(press)
{
    m_controls.emplace_back(press);
    for (QWidget* control : others)
        m_controls.emplace_back(control);
}

PressReadNotice::~PressReadNotice() = default;

QString PressReadNotice::FailedText(const QString& failure, const QString& caption)
{
    QString press = caption;
    // The mnemonic mark is not part of what the user sees: "查询(&Q)" is quoted as "查询(Q)".
    press.remove(QLatin1Char('&'));
    return failure + QLatin1Char('\n') + QStringLiteral("请稍后按“%1”重新读取。").arg(press);
}

void PressReadNotice::SwitchOff(QWidget* control)
{
    // A control already off is not recorded, so Ended won't switch on what was off for another
    // reason.
    if (!control || !control->isEnabled())
        return;
    control->setEnabled(false);
    m_switchedOff.emplace_back(control);
}

void PressReadNotice::ReadStarted()
{
    // A repeated start keeps the first one's record and input; clearing the record here would
    // leave those controls off for good.
    if (!m_reading) {
        m_reading = true;
        m_switchedOff.clear();
        m_input = KeepInputDuringRead(m_dialog);
    }
    for (const QPointer<QWidget>& control : m_controls)
        SwitchOff(control);
    Loading();
}

void PressReadNotice::Ended()
{
    m_reading = false;
    for (const QPointer<QWidget>& control : m_switchedOff)
        if (control)
            control->setEnabled(true);
    m_switchedOff.clear();
}

void PressReadNotice::ReadShown(const std::function<void()>& show)
{
    // Taken out before `show` runs, since a read started from there sets m_input anew.
    const std::shared_ptr<InputDuringRead> input = std::move(m_input);
    // On first, so what shows the read may switch a control off for its own reasons.
    Ended();
    const QPointer<PressReadNotice> self(this);
    if (input)
        input->Show(show);
    else
        show();
    // What was shown may have closed the dialog, or started the next read.
    if (self && !m_reading)
        Loaded();
}

void PressReadNotice::ReadFailed(const QString& failure)
{
    m_input.reset();
    Ended();
    Failed(FailedText(failure, m_press ? m_press->text() : QString()));
}

void PressReadNotice::FillList(QTreeWidget* list, std::shared_ptr<RowResult> read,
                               std::function<void(QTreeWidgetItem* item, const TextRow& row)> dress,
                               std::function<void()> filled, std::function<void(const QString& failure)> failed)
{
    if (!list || !read)
        return;
    ReadStarted();
    // After ReadStarted, which clears the record on a new read and would forget the list.
    SwitchOff(list);
    const QPointer<PressReadNotice> self(this);
    FillListWhenRead(
        list, std::move(read), std::move(dress),
        [self, filled = std::move(filled)] {
            if (self)
                self->ReadShown(filled ? filled : [] {});
        },
        [self, failed = std::move(failed)](const QString& failure) {
            if (self)
                self->ReadFailed(failure);
            // Called even when the notice is gone, unlike `filled`.
            if (failed)
                failed(failure);
        });
}

} // namespace platform
