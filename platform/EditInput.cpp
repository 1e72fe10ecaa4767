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

} // namespace platform
