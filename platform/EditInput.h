#pragma once
// What a dialog takes from its edits: an amount read through the amount
// parser (a refusal is told to the operator, the caret goes back to the
// edit and the handler stops). Texts are kept within their columns by
// LimitGbkBytes (DialogControls.h).

#include <platform/AmountParser.h>
#include <platform/PlatformExport.h>

#include <QString>

class QLineEdit;
class QWidget;

namespace platform {

// The edit's text read for `field` into `value`. On a refusal the text is
// shown in a message box (caption "提示" unless given), the edit gets the
// focus with its text selected, `value` is left as it was and the result is
// false: the caller stops there.
PLATFORM_UI_EXPORT bool ReadAmountEdit(QLineEdit* edit, const money::AmountField& field, double& value,
                                    const QString& caption = QString());

// Selects the edit's whole text each time its window gives it the focus
// back (after a message box or another window), as a dialog's edit does,
// so the next key replaces the text instead of adding to it. Calling it
// again on the same edit changes nothing.
PLATFORM_UI_EXPORT void SelectAllOnReturn(QLineEdit* edit);

// Gives `field` (through its focus proxy, if any) the focus with its whole
// text selected, as a dialog shown gives its first field, so the first key
// typed replaces the value shown. For a field a dialog focuses once what it
// loaded after it showed is shown: setFocus alone leaves the caret after
// the value. A field that is no line edit or spin box only gets the focus.
PLATFORM_UI_EXPORT void FocusForTyping(QWidget* field);

} // namespace platform
