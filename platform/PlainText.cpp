#include <platform/PlainText.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <typeinfo>

namespace platform {

namespace {

const char kOwnRichText[] = "platformOwnRichText";
const char kComboItemsCut[] = "platformComboItemsCut";
const char kWholeEditText[] = "platformWholeEditText";

// A drop-down list item as it is shown: one line of its display length.
QString ShownItemText(const QString& text)
{
    return OneLineText(text);
}

// Keeps the item texts of a drop-down list cut: QComboBox measures every
// item's whole text for its size and lays out the current one whole when it
// paints, which freezes the window for a text of millions of characters.
// The whole text moves to kWholeTextRole; a text set again replaces it.
class ComboItemCut : public QObject {
public:
    explicit ComboItemCut(QComboBox* combo)
        : QObject(combo)
        , m_combo(combo)
    {
        Watch();
    }

    // Follows the list's model, cutting what it holds now.
    void Watch()
    {
        QAbstractItemModel* model = m_combo->model();
        if (!model || model == m_model)
            return;
        if (m_model)
            disconnect(m_model, nullptr, this, nullptr);
        m_model = model;
        connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
            if (parent == m_combo->rootModelIndex())
                Cut(first, last);
        });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                    if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole) && !roles.contains(Qt::EditRole))
                        return;
                    if (topLeft.parent() == m_combo->rootModelIndex())
                        Cut(topLeft.row(), bottomRight.row());
                });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { CutAll(); });
        connect(model, &QObject::destroyed, this, [this] { m_model = nullptr; });
        CutAll();
    }

private:
    void CutAll()
    {
        if (m_model)
            Cut(0, m_model->rowCount(m_combo->rootModelIndex()) - 1);
    }

    void Cut(int first, int last)
    {
        if (m_cutting || !m_model)
            return;
        m_cutting = true;
        const QModelIndex root = m_combo->rootModelIndex();
        const int column = m_combo->modelColumn();
        for (int row = qMax(0, first); row <= last; ++row) {
            const QModelIndex index = m_model->index(row, column, root);
            const QString text = index.data(Qt::DisplayRole).toString();
            const QVariant whole = index.data(kWholeTextRole);
            if (whole.isValid() && text == ShownItemText(whole.toString()))
                continue; // cut already
            const QString shown = ShownItemText(text);
            if (shown != text) {
                m_model->setData(index, text, kWholeTextRole);
                m_model->setData(index, shown, Qt::DisplayRole);
            } else if (whole.isValid()) {
                m_model->setData(index, QVariant(), kWholeTextRole); // a short text set since
            }
        }
        m_cutting = false;
    }

    QComboBox* m_combo;
    QPointer<QAbstractItemModel> m_model;
    bool m_cutting = false;
};

// Qt's default delegate, showing what it draws and measures on one line:
// the cell's text as OneLineText shows it, its tip cut to a window's.
class DisplayCutDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        return OneLineText(QStyledItemDelegate::displayText(value, locale));
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        if (event && view && event->type() == QEvent::ToolTip) {
            const QString tip = index.data(Qt::ToolTipRole).toString();
            const QString shown = TipText(tip, view->screen());
            if (shown != tip) {
                QToolTip::showText(event->globalPos(), shown, view);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
};

// Whether `delegate` is Qt's own default, which a view makes for itself,
// and no subclass of it (which need not have a meta-object of its own).
bool IsDefaultDelegate(const QAbstractItemDelegate* delegate)
{
    return delegate && typeid(*delegate) == typeid(QStyledItemDelegate);
}

// Makes each label plain when it is polished: before it is first shown or
// laid out, and in Qt's tool tip label before it takes the tip's text. An
// item view polished with Qt's default delegate gets one that cuts its
// texts, a drop-down list gets its items cut; a widget's tip too long for a
// window is shown cut, and so is a window title.
class PlainTextGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        if (event->type() == QEvent::Polish) {
            if (auto* label = qobject_cast<QLabel*>(watched); label && ReadsTextAsMarkup(label))
                label->setTextFormat(Qt::PlainText);
            // Measuring a column polishes its view first, so no cell is
            // laid out whole before this.
            if (auto* view = qobject_cast<QAbstractItemView*>(watched); view && IsDefaultDelegate(view->itemDelegate()))
                view->setItemDelegate(new DisplayCutDelegate(view));
            if (auto* combo = qobject_cast<QComboBox*>(watched))
                CutComboItems(combo);
        } else if (event->type() == QEvent::WindowTitleChange) {
            auto* widget = static_cast<QWidget*>(watched);
            const QString title = widget->windowTitle();
            const QString shown = OneLineText(title);
            if (shown != title)
                widget->setWindowTitle(shown); // comes back here once, within bounds
        } else if (event->type() == QEvent::ToolTip) {
            // As QWidget shows its tip, cut.
            auto* widget = static_cast<QWidget*>(watched);
            const QString tip = widget->toolTip();
            const QString shown = TipText(tip, widget->screen());
            if (shown != tip) {
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), shown, widget, QRect(),
                                   widget->toolTipDuration());
                return true;
            }
        }
        return false;
    }
};

QPointer<PlainTextGuard> g_guard;

} // namespace

QString DisplayText(const QString& text, qsizetype lineLength, qsizetype lineCount)
{
    const qsizetype size = text.size();
    if (lineLength <= 0)
        return text;
    QString shown;
    qsizetype lines = 0;
    qsizetype start = 0;
    for (;;) {
        if (lineCount > 0 && lines == lineCount) {
            if (start < size)
                shown += kDisplayCutMark; // more lines follow than are shown
            return shown;
        }
        // The line's end, looked for no further than the line is kept.
        const qsizetype look = qMin(size - start, lineLength + 1);
        const qsizetype newline = QStringView(text).sliced(start, look).indexOf(u'\n');
        if (newline >= 0 || look <= lineLength) {
            const qsizetype end = newline >= 0 ? start + newline : size;
            if (start == 0 && end == size)
                return text; // one line within the bounds
            shown += QStringView(text).sliced(start, end - start);
            if (newline < 0)
                return shown;
            shown += u'\n';
            start = end + 1;
            ++lines;
            continue;
        }
        qsizetype kept = lineLength;
        if (text.at(start + kept - 1).isHighSurrogate())
            --kept;
        shown += QStringView(text).sliced(start, kept);
        shown += kDisplayCutMark;
        const qsizetype next = text.indexOf(u'\n', start + kept);
        if (next < 0)
            return shown;
        shown += u'\n';
        start = next + 1;
        ++lines;
    }
}

namespace {

bool IsLineBreak(char32_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

// A C0 or C1 control or DEL that is no line break: a terminal's escape, a
// backspace or a tab, which a cell would draw as nothing or as a box.
bool IsControlCharacter(char32_t c)
{
    return (c < 0x20 || (c >= 0x7F && c <= 0x9F)) && !IsLineBreak(c);
}

bool IsDirectionControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// Whether `c` is in one of the sorted `ranges`.
template <size_t N>
bool InRanges(const CodePointRange (&ranges)[N], char32_t c)
{
    const CodePointRange* after
        = std::upper_bound(ranges, ranges + N, c, [](char32_t point, const CodePointRange& range) {
              return point < range.first;
          });
    return after != ranges && c <= (after - 1)->last;
}

// Unicode's Default_Ignorable_Code_Point, whole (Unicode 15): characters
// that draw nothing, or nothing of their own (fillers, joiners, variation
// selectors, format controls), and the code points of those ranges not
// assigned yet.
constexpr CodePointRange kDefaultIgnorable[] = {
    {0x00AD, 0x00AD},   // soft hyphen
    {0x034F, 0x034F},   // combining grapheme joiner
    {0x061C, 0x061C},   // Arabic letter mark
    {0x115F, 0x1160},   // Hangul choseong and jungseong fillers
    {0x17B4, 0x17B5},   // Khmer inherent vowels
    {0x180B, 0x180F},   // Mongolian variation selectors and vowel separator
    {0x200B, 0x200F},   // zero-width space, non-joiner and joiner, direction marks
    {0x202A, 0x202E},   // direction embeddings and overrides
    {0x2060, 0x206F},   // word joiner, invisible operators, isolates, deprecated formats
    {0x3164, 0x3164},   // Hangul filler
    {0xFE00, 0xFE0F},   // variation selectors
    {0xFEFF, 0xFEFF},   // zero-width no-break space
    {0xFFA0, 0xFFA0},   // halfwidth Hangul filler
    {0xFFF0, 0xFFF8},   // not assigned yet
    {0x1BCA0, 0x1BCA3}, // shorthand format controls
    {0x1D173, 0x1D17A}, // musical symbol beam and phrase controls
    {0xE0000, 0xE0FFF}, // tags, variation selectors supplement, and the plane's ignorable rest
};

// Unicode's Extended_Pictographic (emoji-data, Unicode 15): what the
// pictures of an emoji sequence are.
constexpr CodePointRange kPictographic[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C},   {0x2049, 0x2049},   {0x2122, 0x2122},
    {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},   {0x231A, 0x231B},   {0x2328, 0x2328},
    {0x2388, 0x2388},   {0x23CF, 0x23CF},   {0x23E9, 0x23F3},   {0x23F8, 0x23FA},   {0x24C2, 0x24C2},
    {0x25AA, 0x25AB},   {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FE},   {0x2600, 0x2605},
    {0x2607, 0x2612},   {0x2614, 0x2685},   {0x2690, 0x2705},   {0x2708, 0x2712},   {0x2714, 0x2714},
    {0x2716, 0x2716},   {0x271D, 0x271D},   {0x2721, 0x2721},   {0x2728, 0x2728},   {0x2733, 0x2734},
    {0x2744, 0x2744},   {0x2747, 0x2747},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2763, 0x2767},   {0x2795, 0x2797},   {0x27A1, 0x27A1},   {0x27B0, 0x27B0},
    {0x27BF, 0x27BF},   {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},
    {0x2B55, 0x2B55},   {0x3030, 0x3030},   {0x303D, 0x303D},   {0x3297, 0x3297},   {0x3299, 0x3299},
    {0x1F000, 0x1F0FF}, {0x1F10D, 0x1F10F}, {0x1F12F, 0x1F12F}, {0x1F16C, 0x1F171}, {0x1F17E, 0x1F17F},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F1AD, 0x1F1E5}, {0x1F201, 0x1F20F}, {0x1F21A, 0x1F21A},
    {0x1F22F, 0x1F22F}, {0x1F232, 0x1F23A}, {0x1F23C, 0x1F23F}, {0x1F249, 0x1F3FA}, {0x1F400, 0x1F53D},
    {0x1F546, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F774, 0x1F77F}, {0x1F7D5, 0x1F7FF}, {0x1F80C, 0x1F80F},
    {0x1F848, 0x1F84F}, {0x1F85A, 0x1F85F}, {0x1F888, 0x1F88F}, {0x1F8AE, 0x1F8FF}, {0x1F90C, 0x1F93A},
    {0x1F93C, 0x1F945}, {0x1F947, 0x1FAFF}, {0x1FC00, 0x1FFFD},
};

constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kTextPresentation = 0xFE0E;  // variation selector 15
constexpr char32_t kEmojiPresentation = 0xFE0F; // variation selector 16
constexpr char32_t kKeycap = 0x20E3;            // combining enclosing keycap

// An emoji modifier (a skin tone), part of the emoji before it.
bool IsEmojiModifier(char32_t c)
{
    return c >= 0x1F3FB && c <= 0x1F3FF;
}

// A keycap's base: a digit, '#' or '*'.
bool IsKeycapBase(char32_t c)
{
    return (c >= u'0' && c <= u'9') || c == u'#' || c == u'*';
}

// The code point at `at` of `chars`, and how many units it takes: a pair of
// surrogates is one, a lone surrogate stands for itself.
char32_t CodePointAt(const char16_t* chars, qsizetype size, qsizetype at, qsizetype& width)
{
    const char16_t c = chars[at];
    if (QChar::isHighSurrogate(c) && at + 1 < size && QChar::isLowSurrogate(chars[at + 1])) {
        width = 2;
        return QChar::surrogateToUcs4(c, chars[at + 1]);
    }
    width = 1;
    return c;
}

// The code point that ends just before `at` of `chars`, and where it
// starts (`start`, -1 when `at` is the text's start): a pair of surrogates
// is one.
char32_t CodePointBefore(const char16_t* chars, qsizetype at, qsizetype& start)
{
    if (at <= 0) {
        start = -1;
        return 0;
    }
    start = at - 1;
    if (QChar::isLowSurrogate(chars[start]) && start > 0 && QChar::isHighSurrogate(chars[start - 1])) {
        --start;
        return QChar::surrogateToUcs4(chars[start], chars[start + 1]);
    }
    return chars[start];
}

// Whether what ends just before `at` is an emoji: a pictograph, with its
// presentation selector or skin tone after it.
bool EndsInPictograph(const char16_t* chars, qsizetype at)
{
    qsizetype start = at;
    char32_t c = CodePointBefore(chars, start, start);
    if (start >= 0 && (c == kEmojiPresentation || IsEmojiModifier(c)))
        c = CodePointBefore(chars, start, start);
    return start >= 0 && InRanges(kPictographic, c);
}

// Whether the ignorable `c` at `at` of `chars` (taking `width` units)
// joins an emoji sequence, which draws as one picture: a joiner between two
// emoji (a family, a rainbow flag), or a presentation selector after a
// pictograph or inside a keycap.
bool JoinsEmoji(const char16_t* chars, qsizetype size, qsizetype at, qsizetype width, char32_t c)
{
    qsizetype nextWidth = 1;
    const bool more = at + width < size;
    if (c == kZeroWidthJoiner)
        return more && EndsInPictograph(chars, at)
            && InRanges(kPictographic, CodePointAt(chars, size, at + width, nextWidth));
    if (c != kEmojiPresentation && c != kTextPresentation)
        return false;
    qsizetype start = at;
    const char32_t before = CodePointBefore(chars, at, start);
    if (start < 0)
        return false;
    return InRanges(kPictographic, before)
        || (IsKeycapBase(before) && more && CodePointAt(chars, size, at + width, nextWidth) == kKeycap);
}

// Shown by its code in brackets: a control, or what turns text round or
// draws nothing, unless it joins an emoji sequence.
bool IsShownByCode(const char16_t* chars, qsizetype size, qsizetype at, qsizetype width, char32_t c)
{
    return IsControlCharacter(c)
        || ((IsDirectionControl(c) || InRanges(kDefaultIgnorable, c)) && !JoinsEmoji(chars, size, at, width, c));
}

} // namespace

QString OneLineText(const QString& text, qsizetype length)
{
    const qsizetype size = text.size();
    if (length <= 0)
        return text;
    // Most texts hold nothing to mark: looked at no further than is kept.
    const qsizetype look = qMin(size, length + 1);
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype plain = 0;
    while (plain < look) {
        qsizetype width = 1;
        const char32_t c = CodePointAt(chars, size, plain, width);
        if (IsLineBreak(c) || IsShownByCode(chars, size, plain, width, c))
            break;
        plain += width;
    }
    if (plain >= size && size <= length)
        return text;
    QString shown;
    shown.reserve(qMin(size, length) + 1);
    for (qsizetype at = 0; at < size;) {
        qsizetype width = 1;
        const char32_t c = CodePointAt(chars, size, at, width);
        QString code;
        qsizetype shownWidth = width;
        if (IsShownByCode(chars, size, at, width, c)) {
            code = QStringLiteral("[U+%1]").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
            shownWidth = code.size();
        }
        if (shown.size() + shownWidth > length) {
            shown += kDisplayCutMark;
            return shown;
        }
        if (IsLineBreak(c)) {
            shown += kLineBreakMark;
            if (c == u'\r' && at + 1 < size && chars[at + 1] == u'\n')
                ++at;
        } else if (!code.isEmpty()) {
            shown += code;
        } else {
            shown += QStringView(chars + at, width);
        }
        at += width;
    }
    return shown;
}

int ScreenfulOfLines(const QFont& font, int reservedHeight, const QScreen* screen)
{
    // Without a screen, the smallest the suite is used on.
    constexpr int kSmallestScreenHeight = 768;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const int height = screen ? screen->availableGeometry().height() : kSmallestScreenHeight;
    // Laid out as shown: a line of Han characters takes its face's height,
    // taller than the font's own.
    constexpr int kSampleLines = 4;
    const int sampleHeight = QFontMetrics(font)
                                 .boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop,
                                               QStringLiteral("国Ag\n国Ag\n国Ag\n国Ag"))
                                 .height();
    const int lineSpacing = qMax(1, (sampleHeight + kSampleLines - 1) / kSampleLines);
    return qMax(1, (height - reservedHeight) / lineSpacing);
}

QString MoreLinesText(qsizetype count)
{
    return QStringLiteral("还有 %1 条").arg(count);
}

namespace {

// Each line of `text` cut, with the cut mark, to what `font` shows across
// `screen`'s free area (the primary screen's when null, a 1024-pixel
// screen's without one) less `reservedWidth` pixels.
QString FitScreenWidth(const QString& text, const QFont& font, int reservedWidth, const QScreen* screen)
{
    constexpr int kSmallestScreenWidth = 1024;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const int width = qMax(1, (screen ? screen->availableGeometry().width() : kSmallestScreenWidth) - reservedWidth);
    const QFontMetrics metrics(font);
    QStringList lines = text.split(u'\n');
    bool cut = false;
    for (QString& line : lines) {
        if (metrics.horizontalAdvance(line) <= width)
            continue;
        // What fits with the cut mark after it; never a pair of surrogates split.
        const int room = width - metrics.horizontalAdvance(kDisplayCutMark);
        qsizetype kept = 0;              // fits
        qsizetype tooMany = line.size(); // does not
        while (tooMany - kept > 1) {
            const qsizetype middle = kept + (tooMany - kept) / 2;
            if (metrics.horizontalAdvance(line.first(middle)) <= room)
                kept = middle;
            else
                tooMany = middle;
        }
        if (kept > 0 && line.at(kept - 1).isHighSurrogate())
            --kept;
        line = line.first(kept) + kDisplayCutMark;
        cut = true;
    }
    return cut ? lines.join(u'\n') : text;
}

} // namespace

QString TipText(const QString& text, const QScreen* screen)
{
    // The tip's frame and margins, with room to spare.
    constexpr int kTipFrame = 16;
    const qsizetype lines = text.count(u'\n') + 1;
    const qsizetype screenful =
        qMin<qsizetype>(kWindowTextLineCount, ScreenfulOfLines(QToolTip::font(), kTipFrame, screen));
    if (lines <= screenful)
        return FitScreenWidth(DisplayText(text, kWindowTextLineLength, kWindowTextLineCount), QToolTip::font(),
                              kTipFrame, screen);
    // One line less, for the count of those left out.
    const qsizetype kept = qMax<qsizetype>(1, screenful - 1);
    return FitScreenWidth(DisplayText(text, kWindowTextLineLength, kept).chopped(1) + MoreLinesText(lines - kept),
                          QToolTip::font(), kTipFrame, screen);
}

QString WholeItemText(const QComboBox* combo, int index)
{
    const QVariant whole = combo->itemData(index, kWholeTextRole);
    return whole.isValid() ? whole.toString() : combo->itemText(index);
}

QString CurrentWholeText(const QComboBox* combo)
{
    const int index = combo->currentIndex();
    if (!combo->isEditable())
        return index >= 0 ? WholeItemText(combo, index) : combo->currentText();
    const QString edit = combo->currentText();
    const QStringList set = combo->property(kWholeEditText).toStringList();
    if (set.size() == 2 && set.front() == edit)
        return set.back();
    if (index >= 0 && combo->itemText(index) == edit)
        return WholeItemText(combo, index);
    return edit;
}

void SetComboEditText(QComboBox* combo, const QString& text)
{
    const QString shown = ShownItemText(text);
    combo->setEditText(shown);
    combo->setProperty(kWholeEditText, shown != text ? QVariant(QStringList{shown, text}) : QVariant());
}

void CutComboItems(QComboBox* combo)
{
    if (auto* cut = qvariant_cast<QObject*>(combo->property(kComboItemsCut))) {
        static_cast<ComboItemCut*>(cut)->Watch();
        return;
    }
    combo->setProperty(kComboItemsCut, QVariant::fromValue<QObject*>(new ComboItemCut(combo)));
}

QString TitleWithName(const QString& name, const QString& rest)
{
    // One for the cut mark.
    const qsizetype room = qMax<qsizetype>(1, kDisplayLineLength - rest.size() - 1);
    return OneLineText(name, room) + rest;
}

QLabel* PlainLabel(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(parent);
    SetPlainText(label, text);
    return label;
}

void SetPlainText(QLabel* label, const QString& text)
{
    label->setProperty(kOwnRichText, QVariant());
    // The format first, so the text is never taken as rich text, not even
    // for a moment.
    label->setTextFormat(Qt::PlainText);
    label->setText(DisplayText(text));
}

QString EscapeForRichText(const QString& text)
{
    return DisplayText(text).toHtmlEscaped();
}

void SetOwnRichText(QLabel* label, const QString& html)
{
    label->setProperty(kOwnRichText, true);
    label->setTextFormat(Qt::RichText);
    label->setText(html);
}

bool IsOwnRichText(const QLabel* label)
{
    return label->property(kOwnRichText).toBool();
}

bool ReadsTextAsMarkup(const QLabel* label)
{
    return label->textFormat() != Qt::PlainText && !IsOwnRichText(label);
}

void InstallPlainTextGuard()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || g_guard)
        return;
    g_guard = new PlainTextGuard(app);
    app->installEventFilter(g_guard);
}

} // namespace platform
