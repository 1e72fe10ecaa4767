/*
 * Puts the caret and selection where the next key replaces an edit's old text. A refused amount
 * leads to a message box, then to focus and selection at once, and also leaves an event filter on
 * the edit that selects again whenever its window hands the focus back. That filter is a child of
 * its edit, so it lives as long as the edit does.
 */
#include <platform/EditInput.h>

#include <platform/Gbk.h>
#include <platform/MessageBox.h>

#include <QAbstractSpinBox>
#include <QFocusEvent>
#include <QLineEdit>

#include <algorithm>

namespace platform {

namespace {

const char* const kSelectOnReturn = "platform.selectAllOnReturn";

class SelectOnReturnFilter : public QObject {
public:
    explicit SelectOnReturnFilter(QLineEdit* edit)
        : QObject(edit)
        , m_edit(edit)
    {
        // The name is the mark SelectAllOnReturn looks for, so a second call finds this child and
        // adds no other filter.
        setObjectName(QLatin1String(kSelectOnReturn));
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_edit && event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Focus gained by Tab or a click has another reason and passes untouched, so a click
            // keeps its caret position.
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
                m_edit->selectAll();
        }
        return false;
    }

private:
    QLineEdit* m_edit;
};

} // namespace

void SelectAllOnReturn(QLineEdit* edit)
{
    if (edit && !edit->findChild<QObject*>(QLatin1String(kSelectOnReturn), Qt::FindDirectChildrenOnly))
        new SelectOnReturnFilter(edit);
}

void FocusForTyping(QWidget* field)
{
    if (!field)
        return;
    field->setFocus();
    QWidget* typed = field;
    // setFocus follows proxies itself, but selectAll does not, so the chain is walked to the
    // widget that really takes the keys.
    while (typed->focusProxy())
        typed = typed->focusProxy();
    if (auto* edit = qobject_cast<QLineEdit*>(typed))
        edit->selectAll();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(typed))
        spin->selectAll();
}

bool ReadAmountEdit(QLineEdit* edit, const money::AmountField& field, double& value, const QString& caption)
{
    const money::ParsedAmount parsed = money::ParseAmount(edit->text(), field);
    if (parsed.ok) {
        value = parsed.value;
        return true;
    }
    MessageBox(edit->window(), parsed.refusal, caption.isEmpty() ? QStringLiteral("提示") : caption, MB_OK);
    // The window may take the focus back only after the box has gone.
    SelectAllOnReturn(edit);
    edit->setFocus();
    edit->selectAll();
    return false;
}

} // namespace platform
