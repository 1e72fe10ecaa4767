#pragma once
// What a dialog takes from its edits: an amount read through the amount
// parser (a refusal is told to the operator, the caret goes back to the
// edit and the handler stops), and texts kept within the size of the column
// they fill, counted in GBK bytes as the data layer counts.

#include <platform/AmountParser.h>
#include <platform/PlatformExport.h>

#include <QString>

class QLineEdit;

namespace platform {

// The edit's text read for `field` into `value`. On a refusal the text is
// shown in a message box (caption "提示" unless given), the edit gets the
// focus with its text selected, `value` is left as it was and the result is
// false: the caller stops there.
PLATFORM_EXPORT bool ReadAmountEdit(QLineEdit* edit, const money::AmountField& field, double& value,
                                    const QString& caption = QString());

// From now on the edit takes no more than `bytes` GBK bytes: a paste or a
// typed character that would go beyond is cut where the column would cut
// it, never half a character.
PLATFORM_EXPORT void LimitGbkLength(QLineEdit* edit, int bytes);

} // namespace platform
