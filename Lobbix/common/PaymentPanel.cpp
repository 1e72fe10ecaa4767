/*
 * Lays out payment edits and moves values between them and variables the dialog owns. Each Add
 * call binds an edit to a pointer, so those variables must outlive the panel's use of them. Save
 * carries edits to variables, Show carries variables to edits, and the dialog computes in between.
 * The event filter reports when a typed edit is left, which is the dialog's cue to run that cycle.
 */
#include "PaymentPanel.h"

#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// Six significant digits without trailing zeros: 0.125 stays 0.125, where two decimals would
// change the rate on the next Save.
QString Formatted(double value, const money::AmountField& field)
{
    // A rate keeps the decimals it was typed with.
    return field.decimals > 2 ? QString::number(value, 'g', 6) : money::Format(value);
}

} // namespace

// At least one column is kept because AddRow divides by the count.
CPaymentPanel::CPaymentPanel(QWidget* parent, int columns)
    : QWidget(parent)
    , m_grid(new QGridLayout(this))
    , m_columns(std::max(1, columns))
{
    m_grid->setContentsMargins(0, 0, 0, 0);
    // Captions sit in even grid columns and edits in odd ones; only the edits take up spare width.
    for (int column = 0; column < m_columns; ++column)
        m_grid->setColumnStretch(column * 2 + 1, 1);
}

void CPaymentPanel::AddRow(const QString& caption, QWidget* widget)
{
    // With 2 columns, cell 3 lands in grid row 1, caption in column 2 and edit in column 3.
    m_grid->addWidget(new QLabel(caption, this), m_cells / m_columns, (m_cells % m_columns) * 2);
    m_grid->addWidget(widget, m_cells / m_columns, (m_cells % m_columns) * 2 + 1);
    ++m_cells;
}

QLineEdit* CPaymentPanel::AddTyped(int id, const QString& caption, const money::AmountField& field, double* value)
{
    QLineEdit* edit = platform::NumberedEdit(this, id);
    AddRow(caption, edit);
    TrackTyped(edit, field, value);
    return edit;
}

QLineEdit* CPaymentPanel::AddShown(int id, const QString& caption, const double* value)
{
    return AddShown(platform::NumberedEdit(this, id), caption, value);
}

QLineEdit* CPaymentPanel::AddShown(QLineEdit* edit, const QString& caption, const double* value)
{
    AddRow(caption, edit);
    // Show reads through this pointer each time, so a recomputed value needs no new binding.
    m_shown.push_back({edit, value});
    return edit;
}

QLineEdit* CPaymentPanel::AddShown(int id, const QString& caption, const QString* value)
{
    QLineEdit* edit = platform::NumberedEdit(this, id);
    AddRow(caption, edit);
    m_shownTexts.emplace_back(edit, value);
    return edit;
}

QLineEdit* CPaymentPanel::AddText(int id, const QString& caption, QString* value, int gbkBytes)
{
    QLineEdit* edit = platform::NumberedEdit(this, id);
    if (gbkBytes > 0)
        platform::LimitGbkBytes(edit, gbkBytes);
    AddRow(caption, edit);
    m_texts.push_back({edit, value});
    return edit;
}

void CPaymentPanel::TrackTyped(QLineEdit* edit, const money::AmountField& field, double* value)
{
    m_typed.push_back({edit, field, value});
    platform::SelectAllOnReturn(edit);
    // Only typed edits get this filter, which is what makes the cast to QLineEdit in eventFilter
    // valid.
    edit->installEventFilter(this);
}

void CPaymentPanel::SetOnLeave(std::function<void(QLineEdit*)> onLeave)
{
    m_onLeave = std::move(onLeave);
}

bool CPaymentPanel::Save(const QString& caption)
{
    // Amounts are collected here first and written only after the last one passes, so a refusal at
    // the third edit leaves the first two variables as they were.
    std::vector<double> values;
    values.reserve(m_typed.size());
    for (const Typed& typed : m_typed) {
        values.push_back(*typed.value);
        if (!platform::ReadAmountEdit(typed.edit, typed.field, values.back(), caption))
            return false;
    }
    for (size_t i = 0; i < m_typed.size(); ++i)
        *m_typed[i].value = values[i];
    // Texts are copied after the amounts, so a refused amount holds them back too.
    for (const Text& text : m_texts)
        *text.value = text.edit->text();
    return true;
}

// Replaces whatever is in the edits, so typing not yet taken by Save is lost.
void CPaymentPanel::Show()
{
    for (const Typed& typed : m_typed)
        typed.edit->setText(Formatted(*typed.value, typed.field));
    for (const Shown& shown : m_shown)
        shown.edit->setText(money::Format(*shown.value));
    for (const Text& text : m_texts)
        text.edit->setText(*text.value);
    for (const auto& [edit, value] : m_shownTexts)
        edit->setText(*value);
}

bool CPaymentPanel::Refuses(const lobbix::SettlementPayment& payment)
{
    const lobbix::PaymentCheck check = lobbix::CheckPayment(payment);
    if (check == lobbix::PaymentCheck::Accepted)
        return false;
    Tell(check);
    return true;
}

void CPaymentPanel::Tell(lobbix::PaymentCheck check)
{
    MessageBox(window(), lobbix::PaymentRefusalText(check), QStringLiteral("提示"), MB_OK);
}

bool CPaymentPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Runs before the edit handles the event itself; without a callback set, leaving does nothing
    // extra.
    if (event->type() == QEvent::FocusOut && m_onLeave) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A box or another window taking the focus is no leaving.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            m_onLeave(static_cast<QLineEdit*>(watched));
    }
    // The event is not consumed, so the edit still does its own focus handling.
    return QWidget::eventFilter(watched, event);
}
