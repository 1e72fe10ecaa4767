#include <platform/EditInput.h>

#include <platform/Gbk.h>
#include <platform/MessageBox.h>

#include <QLineEdit>

#include <algorithm>

namespace platform {

bool ReadAmountEdit(QLineEdit* edit, const money::AmountField& field, double& value, const QString& caption)
{
    const money::ParsedAmount parsed = money::ParseAmount(edit->text(), field);
    if (parsed.ok) {
        value = parsed.value;
        return true;
    }
    MessageBox(edit->window(), parsed.refusal, caption.isEmpty() ? QStringLiteral("提示") : caption, MB_OK);
    edit->setFocus();
    edit->selectAll();
    return false;
}

void LimitGbkLength(QLineEdit* edit, int bytes)
{
    // A GBK character takes at least one byte, so the characters never
    // outnumber the bytes; the exact cut follows every change.
    edit->setMaxLength(bytes);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, bytes](const QString& text) {
        if (GbkLength(text) <= bytes)
            return;
        const int cursor = edit->cursorPosition();
        const QString cut = CutGbk(text, bytes);
        edit->setText(cut);
        edit->setCursorPosition(std::min<int>(cursor, int(cut.size())));
    });
}

} // namespace platform
