#pragma once
// Text from outside the program (the database, a file, the network) is
// shown as text, never as markup. Qt takes a label or tool tip text that
// starts like HTML as rich text: it loads the images the text names (an
// <img> of /dev/zero reads until memory runs out) and draws it at whatever
// size it asks for.
//
// - Labels show plain text. The application object installs a guard that
//   makes every label plain when it is polished, Qt's own labels included
//   (a message box's, an input dialog's), unless the program marked the
//   label's text as rich text of its own (SetOwnRichText). The helpers below
//   make a label plain at once, for labels that show outside text.
// - Tool tips are always plain text: the guard makes Qt's tool tip label
//   plain, whichever widget, item view or chart asks for the tip.
// - Rich text the program builds itself, and texts given to a renderer that
//   takes every text as HTML (Qt Charts' titles, axis labels, legend names),
//   pass every outside part through EscapeForRichText.

#include <platform/PlatformExport.h>

#include <QString>

class QLabel;
class QWidget;

namespace platform {

// A label under `parent` that shows `text` (and every later text) literally.
PLATFORM_UI_EXPORT QLabel* PlainLabel(QWidget* parent, const QString& text = QString());

// Shows `text` literally on `label`, whatever it looks like; the label stays
// plain for later texts too.
PLATFORM_UI_EXPORT void SetPlainText(QLabel* label, const QString& text);

// `text` written so that a rich-text renderer shows it literally (<, >, &
// and " escaped).
PLATFORM_UI_EXPORT QString EscapeForRichText(const QString& text);

// Shows `html`, rich text the program built itself, on `label`, marked as
// the program's own so that the guard leaves it rich. Every outside part of
// `html` has been through EscapeForRichText.
PLATFORM_UI_EXPORT void SetOwnRichText(QLabel* label, const QString& html);

// Whether `label` was marked by SetOwnRichText (and not made plain since).
PLATFORM_UI_EXPORT bool IsOwnRichText(const QLabel* label);

// Whether `label` would read a text as markup although the program never
// marked it as its own rich text: its format is rich or automatic.
PLATFORM_UI_EXPORT bool ReadsTextAsMarkup(const QLabel* label);

// Installs the guard on the running QApplication; a second call does
// nothing. The application object calls it at start-up.
PLATFORM_UI_EXPORT void InstallPlainTextGuard();

} // namespace platform
