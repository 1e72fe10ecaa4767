/*
 * Measures Qt windows and the widgets inside them, and describes in words what does not fit; an
 * empty string stands for no problem. SmallestScreenProblems runs the whole chain: it judges the
 * window's size, shows the window at that size, then has ControlsOutside and CutTexts read the
 * geometry the layouts have given. Those two need a laid-out area, since they compare sizes as
 * they stand. PreviewFitProblem measures a dialog while the callback that opened it may still be
 * blocked in its own event loop. ClassesDerivedFrom works on source text instead of widgets.
 */
#include "ScreenFit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <map>

namespace testsupport {

QSize WindowSpace(QWidget& window)
{
    // Fonts and style sheets change the size hints, so the window is polished and its layout
    // activated before any size is read.
    window.ensurePolished();
    if (QLayout* layout = window.layout())
        layout->activate();
    const QSize least = window.minimumSize().expandedTo(window.minimumSizeHint());
    // Qt sets WA_Resized once code has sized the widget. Before that, size() of a window not yet
    // shown is only a default, so the hint is used.
    const QSize opening = window.testAttribute(Qt::WA_Resized) ? window.size() : window.sizeHint();
    // The maximum is applied last and so wins over the minimum: opening 900x500, least 1000x400
    // and maximum 1200x450 give 1000x450.
    return opening.expandedTo(least).boundedTo(window.maximumSize());
}

QString ScreenFitProblem(QWidget& window, QSize screen)
{
    // Goes into the message only. The verdict below rests on the opening size, which already
    // includes the minimum, so a window that cannot shrink enough fails too.
    const QSize least = window.minimumSize().expandedTo(window.minimumSizeHint()).boundedTo(window.maximumSize());
    const QSize space = WindowSpace(window);
    // The limits are inclusive: a window of exactly the screen's size fits.
    if (space.width() <= screen.width() && space.height() <= screen.height())
        return QString();
    return QStringLiteral("opens %1x%2, at least %3x%4")
        .arg(space.width())
        .arg(space.height())
        .arg(least.width())
        .arg(least.height());
}

QString ControlsOutside(QWidget& area)
{
    // The area's own coordinates, starting at 0,0; each control is mapped into them below, however
    // deeply it is nested.
    const QRect inside = area.rect();
    QStringList problems;
    // The search is recursive, so a control within nested panels is held against `area`, not
    // against its direct parent.
    for (QWidget* control : area.findChildren<QWidget*>()) {
        const bool isControl = qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control)
                               || qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractItemView*>(control)
                               || qobject_cast<QAbstractSpinBox*>(control);
        // isVisibleTo asks whether the control would show if `area` did, so controls on a hidden
        // tab page are left out, and the test also works before the window is shown.
        if (!isControl || !control->isVisibleTo(&area) || !control->isEnabled())
            continue;
        // A list's own scroll area, a spin box's or a combo box's edit are
        // parts of it; the control itself is what counts.
        QWidget* parent = control->parentWidget();
        if (qobject_cast<QAbstractItemView*>(parent) || qobject_cast<QAbstractSpinBox*>(parent)
            || qobject_cast<QComboBox*>(parent))
            continue;
        const QRect placed(control->mapTo(&area, QPoint(0, 0)), control->size());
        // A control without a minimum size hint reports an invalid, negative size; the larger of
        // the two then falls back to minimumSize().
        const QSize needed = control->minimumSizeHint().expandedTo(control->minimumSize());
        // A control flush with the edge still counts as inside. In an area 200 wide, one at x 150
        // and 60 wide ends at 209, past the last column 199, and is reported even if it has the
        // size it needs.
        if (!inside.contains(placed) || placed.width() < needed.width() || placed.height() < needed.height())
            problems << QStringLiteral("%1 %2 at %3,%4 %5x%6 (needs %7x%8)")
                            .arg(QString::fromUtf8(control->metaObject()->className()), control->objectName())
                            .arg(placed.x())
                            .arg(placed.y())
                            .arg(placed.width())
                            .arg(placed.height())
                            .arg(needed.width())
                            .arg(needed.height());
    }
    return problems.join(QStringLiteral("; "));
}

namespace {

QString Named(const QWidget& control, const QString& text)
{
    // All three values go in through one arg call, so a "%1" within the shown text is not taken
    // for a placeholder.
    return QStringLiteral("%1 %2 \"%3\"").arg(QString::fromUtf8(control.metaObject()->className()),
                                                control.objectName(), text);
}

// The text a button shows, without its mnemonic marks.
QString ShownText(const QString& text)
{
    QString shown = text;
    // Doubled marks are parked as \x01 while the single ones are removed: "Save && &Close" becomes
    // "Save \x01 Close", then "Save & Close".
    shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    shown.remove(QLatin1Char('&'));
    shown.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return shown;
}

int TextWidth(const QFontMetrics& metrics, const QString& text)
{
    // Lines are measured one by one because the widest alone decides; empty text gives 0.
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// What a label lacks to show its text: empty when nothing.
QString LabelCut(const QLabel& label)
{
    // A label that shows a picture or a movie draws no text to cut.
    if (label.text().isEmpty() || label.movie() || !label.pixmap().isNull())
        return {};
    if (label.wordWrap()) {
        // Wrapped text adapts to the width it is given, so only the height it needs at the present
        // width can fall short.
        const int needed = label.heightForWidth(label.width());
        return needed > label.height() ? QStringLiteral("needs %1 high, has %2").arg(needed).arg(label.height())
                                       : QString();
    }
    // Without wrapping, the hint is the size of the whole text with the label's margins, so both
    // directions are compared.
    const QSize needed = label.sizeHint();
    if (needed.width() <= label.width() && needed.height() <= label.height())
        return {};
    return QStringLiteral("needs %1x%2, has %3x%4")
        .arg(needed.width())
        .arg(needed.height())
        .arg(label.width())
        .arg(label.height());
}

QString ButtonCut(QAbstractButton& button)
{
    const QString text = ShownText(button.text());
    if (text.isEmpty())
        return {};
    // The option is filled by hand because a button's own initStyleOption is protected.
    QStyleOptionButton option;
    option.initFrom(&button);
    option.rect = button.rect();
    option.text = text;
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    // Check boxes and radio buttons lose room to their indicator, so the style is asked for their
    // own contents rectangle. A default or auto-default push button is flagged, since a style may
    // keep an extra margin around it.
    if (qobject_cast<QCheckBox*>(&button))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<QRadioButton*>(&button))
        contents = QStyle::SE_RadioButtonContents;
    else if (auto* push = qobject_cast<QPushButton*>(&button); push && (push->autoDefault() || push->isDefault()))
        option.features |= QStyleOptionButton::AutoDefaultButton;
    const QRect room = button.style()->subElementRect(contents, &option, &button);
    int needed = TextWidth(button.fontMetrics(), text);
    // The icon takes its width and 4 pixels more from the text's room: text of 80 with a 16 pixel
    // icon needs 100.
    if (!button.icon().isNull())
        needed += button.iconSize().width() + 4;
    return needed > room.width() ? QStringLiteral("needs %1 wide, has %2").arg(needed).arg(room.width()) : QString();
}

// The room an edit has for its text: its contents less its text margins
// and the two pixels on either side it keeps free.
int EditRoom(const QLineEdit& edit)
{
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.rect();
    // An edit without a frame passes 0, so the style has no frame width to take off.
    option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
    const QMargins margins = edit.textMargins();
    // Contents 120 wide with text margins of 3 on each side leave 120 - 6 - 4 = 110.
    return contents.width() - margins.left() - margins.right() - 2 * 2;
}

QString EditCut(const QLineEdit& edit, const QString& text)
{
    // Callers pass displayText(), so an edit that masks its input is measured by the mask
    // characters it draws, not by the hidden text.
    const int needed = TextWidth(edit.fontMetrics(), text);
    const int room = EditRoom(edit);
    return needed > room ? QStringLiteral("needs %1 wide, has %2").arg(needed).arg(room) : QString();
}

// A drop-down list: its widest choice against the field that shows it.
QString ComboCut(QComboBox& combo, QString& text)
{
    // An editable combo box is judged by what its edit shows now; its other choices are not
    // measured.
    if (QLineEdit* edit = combo.lineEdit()) {
        text = edit->displayText();
        return EditCut(*edit, text);
    }
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.rect = combo.rect();
    option.editable = false;
    option.frame = combo.hasFrame();
    const QRect field =
        combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
    // With no choices the width stays 0 and `text` stays as the caller passed it, so nothing is
    // reported.
    int widest = 0;
    for (int i = 0; i < combo.count(); ++i) {
        const int width = TextWidth(combo.fontMetrics(), combo.itemText(i))
                          + (combo.itemIcon(i).isNull() ? 0 : combo.iconSize().width() + 4);
        // Only a strictly wider choice replaces the last, so of widths 40, 70 and 70 the second is
        // the one named.
        if (width > widest) {
            widest = width;
            text = combo.itemText(i);
        }
    }
    return widest > field.width() ? QStringLiteral("needs %1 wide, has %2").arg(widest).arg(field.width()) : QString();
}

// A list that holds rows but whose viewport has no room for one.
QString ListCut(const QAbstractItemView& list)
{
    const QAbstractItemModel* model = list.model();
    if (!model || model->rowCount(list.rootIndex()) == 0)
        return {};
    const QModelIndex first = model->index(0, 0, list.rootIndex());
    // The larger of the hint and the row as laid out, so a row stretched beyond its hint counts in
    // full. A viewport of 15 with a row of 18 is reported; one of 18 passes.
    const int rowHeight = std::max(list.sizeHintForRow(0), list.visualRect(first).height());
    const int room = list.viewport()->height();
    return room < rowHeight ? QStringLiteral("shows no row: %1 high, a row needs %2").arg(room).arg(rowHeight)
                            : QString();
}

} // namespace

// Sends each visible widget to the measure for its class, the first matching branch deciding.
// Widgets of other classes are passed over.
QString CutTexts(QWidget& area)
{
    QStringList problems;
    auto note = [&](const QWidget& control, const QString& text, const QString& problem) {
        if (!problem.isEmpty())
            problems << Named(control, text) + QStringLiteral(": ") + problem;
    };
    for (QWidget* control : area.findChildren<QWidget*>()) {
        if (!control->isVisibleTo(&area))
            continue;
        // The parts of a list, spin box or drop-down list are measured with it.
        QWidget* parent = control->parentWidget();
        // Widgets placed in a view's cells are children of its viewport, whose parent is the view;
        // hence the look at the grandparent.
        const bool part = qobject_cast<QAbstractItemView*>(parent) || qobject_cast<QAbstractSpinBox*>(parent)
                          || qobject_cast<QComboBox*>(parent)
                          || (parent && qobject_cast<QAbstractItemView*>(parent->parentWidget()));
        if (part)
            continue;
        if (auto* label = qobject_cast<QLabel*>(control)) {
            note(*label, label->text(), LabelCut(*label));
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            // Other buttons, such as tool buttons, enter this branch but are not measured.
            if (qobject_cast<QPushButton*>(button) || qobject_cast<QCheckBox*>(button)
                || qobject_cast<QRadioButton*>(button))
                note(*button, button->text(), ButtonCut(*button));
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            note(*edit, edit->displayText(), EditCut(*edit, edit->displayText()));
        } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(control)) {
            // The room is that of the inner edit, already less the arrows, while the report names
            // the spin box.
            if (auto* inner = spin->findChild<QLineEdit*>())
                note(*spin, inner->displayText(), EditCut(*inner, inner->displayText()));
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            QString text;
            // ComboCut also fills `text`, so it must run before note is called: within one call
            // the order of the arguments would be unspecified.
            const QString problem = ComboCut(*combo, text);
            note(*combo, text, problem);
        } else if (auto* list = qobject_cast<QAbstractItemView*>(control)) {
            note(*list, QString(), ListCut(*list));
        } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
            // A group box's hint allows for its title, which does not wrap, so a narrower box cuts
            // it.
            const int needed = group->minimumSizeHint().width();
            if (!group->title().isEmpty() && needed > group->width())
                note(*group, group->title(), QStringLiteral("needs %1 wide, has %2").arg(needed).arg(group->width()));
        }
    }
    return problems.join(QStringLiteral("; "));
}

QString SmallestScreenProblems(QWidget& window)
{
    QStringList problems;
    // Asked before the resize: resize() sets WA_Resized, after which WindowSpace would take the
    // forced size for the window's own.
    if (const QString fit = ScreenFitProblem(window, kSmallestScreenClientArea); !fit.isEmpty())
        problems << fit;
    // A main window opens maximized.
    window.resize(qobject_cast<QMainWindow*>(&window) ? kSmallestScreenClientArea : WindowSpace(window));
    // Showing the window and handling its events lets the layouts place everything before the
    // positions are read.
    window.show();
    QCoreApplication::processEvents();
    if (const QString outside = ControlsOutside(window); !outside.isEmpty())
        problems << outside;
    if (const QString cut = CutTexts(window); !cut.isEmpty())
        problems << QStringLiteral("cut: ") + cut;
    window.hide();
    return problems.join(QStringLiteral("; "));
}

QStringList ClassesDerivedFrom(const QString& folder, const QString& base)
{
    // Each class's bases, read from its declaration.
    static const QRegularExpression comment(QStringLiteral("//[^\\n]*"));
    // Captures the class name and the text between the colon and the brace: "class X_EXPORT A
    // final : public B {" gives "A" and "public B ". A forward declaration has no colon and does
    // not match.
    static const QRegularExpression declaration(
        QStringLiteral("\\bclass\\s+(?:\\w+_EXPORT\\s+)?(\\w+)\\s*(?:final\\s*)?:\\s*([^{;]+)\\{"));
    // Requires an access word before each base, and drops namespaces: "public ns::B" gives "B". An
    // "enum class E : int {" matches above but yields no base here.
    static const QRegularExpression inherited(QStringLiteral("(?:public|protected|private)\\s+(?:\\w+::)*(\\w+)"));
    // Keyed by bare name, so classes of the same name in different files share one entry with all
    // their bases.
    std::map<QString, QStringList> bases;
    QDirIterator files(folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString code = QString::fromUtf8(file.readAll());
        // Line comments go first, so a class declaration quoted in one is not counted.
        code.remove(comment);
        for (auto match = declaration.globalMatch(code); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            for (auto parent = inherited.globalMatch(found.captured(2)); parent.hasNext();)
                bases[found.captured(1)] << parent.next().captured(1);
        }
    }
    QStringList derived;
    // Repeats until a pass adds nothing. With A from B, B from C and C from `base`, the sorted map
    // is walked as A, B, C: the first pass finds C, the second B, the third A, the fourth ends it.
    // Each name is added once, so the loop ends even if bases form a circle.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [name, parents] : bases) {
            if (derived.contains(name))
                continue;
            for (const QString& parent : parents) {
                if (parent == base || derived.contains(parent)) {
                    derived << name;
                    grew = true;
                    break;
                }
            }
        }
    }
    derived.sort();
    return derived;
}

namespace {

QString PreviewProblem(QWidget& preview)
{
    // What a window manager's title bar takes above the window.
    constexpr int kTitleBar = 40;
    // Only the top edge moves down: a free area of 1920x1040 leaves 1920x1000.
    const QRect free = preview.screen()->availableGeometry().adjusted(0, kTitleBar, 0, 0);
    const QSize space = WindowSpace(preview);
    const QSize least = preview.minimumSize().expandedTo(preview.minimumSizeHint());
    // Two separate demands: the opening size must fit the screen the preview is on, and the least
    // size must fit the smallest supported screen, whichever screen the test runs on.
    if (space.width() <= free.width() && space.height() <= free.height()
        && least.width() <= kSmallestScreenClientArea.width() && least.height() <= kSmallestScreenClientArea.height())
        return QString();
    return QStringLiteral("opens %1x%2 on a screen that leaves %3x%4, at least %5x%6")
        .arg(space.width())
        .arg(space.height())
        .arg(free.width())
        .arg(free.height())
        .arg(least.width())
        .arg(least.height());
}

} // namespace

QPrintPreviewDialog* ShownPreview()
{
    // The application's list holds hidden windows too, hence the visibility test.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* preview = qobject_cast<QPrintPreviewDialog*>(window); preview && preview->isVisible())
            return preview;
    }
    return nullptr;
}

QString PreviewFitProblem(const std::function<void()>& open, QString* title)
{
    // Stays the answer if no visible preview is found.
    QString problem = QStringLiteral("no preview opened");
    bool measured = false;
    auto measure = [&] {
        QPrintPreviewDialog* preview = ShownPreview();
        // The timer may fire again and the call after `open` comes in any case, so the flag keeps
        // the first measurement from being repeated.
        if (!preview || measured)
            return;
        measured = true;
        problem = PreviewProblem(*preview);
        if (title)
            *title = preview->windowTitle();
        preview->close();
    };
    // A modal preview is measured from inside its own loop.
    QTimer poll;
    // An interval of 0 fires each time the running event loop has no other events to handle.
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, measure);
    poll.start();
    // If this blocks in a modal loop, the timer measures and closes the preview there, which lets
    // the call return. If it returns at once, the direct call below does the measuring.
    open();
    poll.stop();
    measure();
    // A closed dialog may only be scheduled for deletion; sending these events deletes it before
    // the caller goes on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return problem;
}

} // namespace testsupport
