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
//
// Outside text is also cut to a display length before a widget lays it
// out (DisplayText): a text column can hold millions of characters, and
// laying them out freezes the window. The data keeps the whole text; only
// what is shown is cut.
// - The label helpers and EscapeForRichText cut what they are given.
// - Item views that keep Qt's default delegate get one that shows each
//   cell's text on one line (OneLineText) and cuts its tip as it is drawn or
//   measured (the guard sets it when the view is polished); the items keep
//   the whole text.
// - A widget's tip longer than a window shows is cut when it is shown, to
//   a screenful of lines at most, each no wider than the screen (TipText),
//   and a message box's text is cut too (MessageBox).
// - A drop-down list's items show their texts cut (the guard cuts each
//   item's text when the list is polished and whenever an item is added or
//   changed); the item keeps its whole text for WholeItemText.
// - A window title is cut when it is set.
//
// A text shown on one line (an item view's cell, a drop-down list's item, a
// window title, a grid's one-line cell) shows its line breaks, control
// characters, direction controls and invisible format characters as
// visible marks (OneLineText):
// a name that starts with line breaks, or a remark on a second line, would
// show as an ellipsis or not at all, a right-to-left override turns the
// order of what follows it round, and a zero-width space makes two names
// that differ look the same. What is exported or printed keeps the text as
// it is.

#include <platform/PlatformExport.h>

#include <QString>
#include <QtCore/qnamespace.h>

class QComboBox;
class QFont;
class QLabel;
class QScreen;
class QWidget;

namespace platform {

// A line of outside text is shown to this many characters, and a text to
// this many lines.
constexpr qsizetype kDisplayLineLength = 300;
constexpr qsizetype kDisplayLineCount = 40;
// The same bounds for a whole text the program builds for one window (a
// message box's, a tip's), which may quote several outside texts.
constexpr qsizetype kWindowTextLineLength = 1000;
constexpr qsizetype kWindowTextLineCount = 100;
// What stands where a shown text was cut: an ellipsis.
constexpr char16_t kDisplayCutMark = u'\u2026';

// `text` as a widget shows it: each line cut to `lineLength` characters and
// the text to `lineCount` lines (no bound when 0), with kDisplayCutMark
// where something was cut; never a pair of surrogates split. Past what it
// keeps it only looks for line ends, so a text of millions of characters
// costs next to nothing. A text within the bounds comes back as it is.
PLATFORM_UI_EXPORT QString DisplayText(const QString& text, qsizetype lineLength = kDisplayLineLength,
                                       qsizetype lineCount = kDisplayLineCount);

// What a one-line text shows in place of a line break.
constexpr char16_t kLineBreakMark = u'\u21B5';

// `text` as a one-line cell shows it: each line break (a line feed, a
// carriage return with or without its line feed, U+2028, U+2029, U+0085, a
// vertical tab or a form feed) shown as kLineBreakMark, and each other C0
// or C1 control and DEL (U+0000 to U+001F, U+007F to U+009F: an escape, a
// backspace, a tab, the one-character CSI U+009B), each direction control
// (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and
// each code point Unicode marks as default-ignorable, which draws nothing
// of its own (Default_Ignorable_Code_Point: U+00AD, U+034F, the Hangul
// fillers U+115F, U+1160, U+3164 and U+FFA0, U+17B4, U+17B5, U+180B to
// U+180F, U+200B to U+200D, U+2060 to U+206F, the variation selectors,
// U+FEFF, the shorthand and musical format controls, the tags, and the
// code points of those ranges not assigned yet), as its code in brackets
// ("[U+001B]", "[U+202E]", "[U+200B]"), so that it turns nothing round
// and hides nothing. A joiner between two emoji and a presentation selector after an
// emoji or in a keycap are part of the emoji sequence's one picture and
// stay as they are. The whole is cut to `length` characters with
// kDisplayCutMark, never a pair of surrogates or a code split. Costs what
// it keeps, whatever the text's length. A text within `length` with none
// of them comes back as it is.
// Item views that keep Qt's default delegate show their cells through it
// (the guard's delegate); a view with a delegate of its own calls it.
PLATFORM_UI_EXPORT QString OneLineText(const QString& text, qsizetype length = kDisplayLineLength);

// Where a drop-down list item whose text was cut for showing keeps its
// whole text.
constexpr int kWholeTextRole = Qt::UserRole + 0x5754;

// The number of lines of `font` that a screenful holds: the height of
// `screen`'s free area (the primary screen's when null, a 768-pixel
// screen's without one) less `reservedHeight` pixels; at least one.
PLATFORM_UI_EXPORT int ScreenfulOfLines(const QFont& font, int reservedHeight = 0, const QScreen* screen = nullptr);

// What stands for `count` lines or rows left out of a tip or a box.
PLATFORM_UI_EXPORT QString MoreLinesText(qsizetype count);

// `text` as a tip shows it on `screen` (see ScreenfulOfLines): each line
// cut as a window's text and then to what fits across the screen at the
// tip's font, and no more lines than a screenful; the lines past it are
// counted in a last line (MoreLinesText).
PLATFORM_UI_EXPORT QString TipText(const QString& text, const QScreen* screen = nullptr);

// The whole text of item `index` of `combo`: its text as it was added or
// set, before it was cut for showing. Use it where the text is written or
// looked up.
PLATFORM_UI_EXPORT QString WholeItemText(const QComboBox* combo, int index);

// The whole text `combo` stands for now: its current item's whole text; in
// an editable list, the text typed, or set by SetComboEditText, while it is
// not the current item's shown text.
PLATFORM_UI_EXPORT QString CurrentWholeText(const QComboBox* combo);

// Puts `text` in the edit of the editable `combo`, shown cut to its display
// length; CurrentWholeText gives it back whole while the edit is unchanged.
PLATFORM_UI_EXPORT void SetComboEditText(QComboBox* combo, const QString& text);

// Cuts the item texts of `combo` for showing, now and whenever an item is
// added or changed, keeping each whole text. The guard does it when the
// list is polished; a second call does nothing.
PLATFORM_UI_EXPORT void CutComboItems(QComboBox* combo);

// A window title of `name` followed by `rest`: the name cut so that the
// title stays within its display length and `rest` is shown whole.
PLATFORM_UI_EXPORT QString TitleWithName(const QString& name, const QString& rest);

// A label under `parent` that shows `text` literally, cut to its display
// length (DisplayText).
PLATFORM_UI_EXPORT QLabel* PlainLabel(QWidget* parent, const QString& text = QString());

// Shows `text` literally on `label`, whatever it looks like, cut to its
// display length (DisplayText); the label stays plain for later texts too.
PLATFORM_UI_EXPORT void SetPlainText(QLabel* label, const QString& text);

// `text` cut to its display length (DisplayText) and written so that a
// rich-text renderer shows it literally (<, >, & and " escaped).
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
