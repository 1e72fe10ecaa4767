/*
 * Builds names that a rich-text reader would take as markup, or that run to two million
 * characters, and checks how widgets show them. A test lays a FileOpenTrap, puts HostileText with
 * the trap's path into a window's data, then asks the label checks and Opened() what happened. For
 * length, WriteLongNames fills the columns listed in NameColumns through SQL, and TextsShownLong
 * later walks the window built from them. The widget checks return a report string that is empty
 * when nothing is wrong, so a test can compare it with an empty string and print it on failure.
 */
#include "OutsideText.h"
#include "DatabaseTest.h"

#include <platform/PlainText.h>

#include <Tablor/ADODatabase.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace testsupport {

// The file is written and closed before the watch is added, so the trap's own open is not counted.
// m_watch is set only in the last step: any earlier return leaves it at -1, which makes Ready()
// false.
FileOpenTrap::FileOpenTrap()
    : m_dir(QStringLiteral("/tmp/ot-XXXXXX"))
{
    if (!m_dir.isValid())
        return;
    m_path = m_dir.filePath(QStringLiteral("i.png"));
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
        return;
    file.close();
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0)
        return;
    if (inotify_add_watch(watch, QFile::encodeName(m_path).constData(), IN_OPEN | IN_ACCESS) < 0) {
        close(watch);
        return;
    }
    m_watch = watch;
}

FileOpenTrap::~FileOpenTrap()
{
    if (m_watch >= 0)
        close(m_watch);
}

// Reading drains the queued events, so the answer is kept in m_opened and stays true on later
// calls. The watch is non-blocking: with no event queued, read returns -1 and the loop ends
// instead of hanging the test. A trap that is not ready answers false, so check Ready() first.
bool FileOpenTrap::Opened()
{
    if (m_watch < 0)
        return false;
    alignas(inotify_event) char events[4096];
    while (read(m_watch, events, sizeof events) > 0)
        m_opened = true;
    return m_opened;
}

std::vector<Hostile> AllHostileNames()
{
    return {Hostile::Image, Hostile::GiantSpan, Hostile::FileLink};
}

std::string HostileName(Hostile kind)
{
    // There is no default case, so a compiler with switch warnings on points here when a kind is
    // added to the enum. AllHostileNames and HostileText need the new kind too.
    switch (kind) {
    case Hostile::Image: return "image";
    case Hostile::GiantSpan: return "giantSpan";
    case Hostile::FileLink: return "fileLink";
    }
    return "unknown";
}

QString HostileText(Hostile kind, const FileOpenTrap& trap)
{
    switch (kind) {
    // The folder's 14 characters and "/i.png" make a path of 20; with the 12 of the tag around it
    // the name is 32 long, inside the 50 the header promises.
    case Hostile::Image: return QStringLiteral("<img src=\"%1\">").arg(trap.Path());
    case Hostile::GiantSpan: return QStringLiteral("<span style=\"font-size:400px\">x</span>");
    case Hostile::FileLink: return QStringLiteral("<a href=\"file:///etc/passwd\">x</a>");
    }
    return QString();
}

QString LiteralLabelProblem(const QLabel& label, const QString& text)
{
    QStringList problems;
    if (label.textFormat() != Qt::PlainText)
        problems << QStringLiteral("format %1").arg(int(label.textFormat()));
    if (!label.text().contains(text))
        problems << QStringLiteral("text \"%1\"").arg(label.text());
    // Margin and frame count twice, for top and bottom. With a line spacing of 17 and no margins
    // the limit is 136 pixels, far below one line of the 400-pixel font.
    const int margins = 2 * (label.margin() + label.frameWidth()) + label.contentsMargins().top()
                        + label.contentsMargins().bottom();
    // A wrapped tip takes a few lines; a 400-pixel font takes more than all.
    const int fewLines = 8 * label.fontMetrics().lineSpacing() + margins;
    const QSize size = label.sizeHint();
    if (size.height() > fewLines)
        problems << QStringLiteral("size hint %1x%2 (a few lines: %3)").arg(size.width()).arg(size.height()).arg(fewLines);
    return problems.join(QStringLiteral("; "));
}

QLabel* HoverToolTip(QWidget& widget, QPoint pos)
{
    QHelpEvent event(QEvent::ToolTip, pos, widget.mapToGlobal(pos));
    QApplication::sendEvent(&widget, &event);
    // sendEvent returns after the widget has handled the event, so the tip can be looked for at
    // once. QTipLabel is a private class of Qt and can only be matched by its name. A tip still
    // visible from an earlier hover matches as well, so hide that one first.
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (shown->inherits("QTipLabel") && shown->isVisible())
            return qobject_cast<QLabel*>(shown);
    return nullptr;
}

QString LabelsReadingMarkup(QWidget& window)
{
    window.ensurePolished();
    QList<QLabel*> labels = window.findChildren<QLabel*>();
    // findChildren returns descendants only; a window that is itself a label has to be added by
    // hand.
    if (auto* self = qobject_cast<QLabel*>(&window))
        labels.prepend(self);
    QStringList found;
    for (const QLabel* label : labels)
        if (platform::ReadsTextAsMarkup(label))
            found << QStringLiteral("%1 \"%2\"").arg(label->objectName(), label->text().left(40));
    return found.join(QStringLiteral("; "));
}

QString LongName(const QString& prefix)
{
    // The prefix counts towards the total: "strbhname:" has 10 characters and is followed by
    // 1,999,990 letters. It must not be longer than two million.
    return prefix + QString(2'000'000 - prefix.size(), u'x');
}

const std::vector<NameColumn>& NameColumns()
{
    static const std::vector<NameColumn> columns{
        {"tbl_base_bhsz", "strbhname", false},        {"tbl_base_bhsz", "strbmmc", false},
        {"tbl_base_leixing", "strlxname", false},     {"tbl_base_xflx", "strxflxName", false},
        {"tbl_base_xfxm", "strxfxmname", false},      {"tbl_base_xfxm", "strbmmc", false},
        {"tbl_tc_tcb", "strtcmc", false},             {"tbl_js_bmb", "strbmmc", false},
        {"tbl_bumen_jiesuan", "strbumenname", false}, {"tbl_base_jsgl", "strjsName", false},
        {"tbl_base_xsry", "strxsName", false},        {"tbl_dic_dyfwq", "strdyjmc", false},
        {"tbl_dic_xtlb", "strxtlbname", false},       {"tbl_base_xydw", "strxydw", false},
        {"tbl_base_ygxxb", "strygxm", false},         {"tbl_numberset", "strnumbername", false},
        {"tbl_system_zhm", "strName", false},         {"tbl_MemberGrade_Manage", "strMemberGradeName", true},
        {"tbl_Member_Manage", "strMemberName", true},
    };
    return columns;
}

bool WriteLongNames(CADODatabase& main, CADODatabase& member)
{
    // For each column the update comes first and the insert second. In an empty table min(rowid)
    // is null, so the update matches no row and the insert adds one; in a filled table the
    // insert's "not exists" is false and it adds nothing. The table and column names go into the
    // statement's text, which is fine for the fixed list, while the long value is bound.
    for (const NameColumn& name : NameColumns()) {
        const QString table = QString::fromLatin1(name.table);
        const QString column = QString::fromLatin1(name.column);
        // Written through an expression, which the data layer does not cut
        // to the column's size.
        CADODatabase* db = name.member ? &member : &main;
        const QString text = LongName(column + QLatin1Char(':'));
        // coalesce matters for a null name: in SQL, joining a text to null gives null, and the
        // long name would be lost.
        RunStatement(db,
                     QStringLiteral("update %1 set %2=substr(?, 1) || coalesce(%2, '') where rowid=(select min(rowid) "
                                    "from %1)")
                         .arg(table, column),
                     {text});
        // A table the installation leaves empty gets a row of its own.
        RunStatement(db, QStringLiteral("insert into %1 (%2) select substr(?, 1) where not exists (select 1 from %1)")
                             .arg(table, column),
                     {text});
        // HasFailure covers the whole running test, so a failure recorded before this call also
        // ends the loop after the first column.
        if (::testing::Test::HasFailure())
            return false;
    }
    return true;
}

namespace {

// Each line of `text` longer than `length` (a cut line ends in the cut
// mark, one character more).
bool HasLineLongerThan(const QString& text, qsizetype length)
{
    // With a length of 100, a line of 101 characters passes as a cut one and a line of 102 is
    // reported. Lines are measured one by one, so a long text of short lines passes.
    for (QStringView line : QStringView(text).split(u'\n'))
        if (line.size() > length + 1)
            return true;
    return false;
}

} // namespace

QString TextsShownLong(QWidget& window, int* shownCut)
{
    window.ensurePolished();
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    widgets.prepend(&window);
    QStringList found;
    // Counts cut texts and reports long ones separately, so a caller can tell "nothing was long"
    // from "long names were there and got cut". shownCut is added to, not reset. The report gives
    // the text's length rather than the text, which may be two million characters.
    const auto check = [&](const QWidget* widget, const char* what, const QString& text,
                           qsizetype length = platform::kDisplayLineLength) {
        if (shownCut && text.contains(QChar(platform::kDisplayCutMark)))
            ++*shownCut;
        if (HasLineLongerThan(text, length))
            found << QStringLiteral("%1 \"%2\" %3 (%4 characters)")
                         .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
                              QString::fromLatin1(what))
                         .arg(text.size());
    };
    for (QWidget* widget : widgets) {
        widget->ensurePolished();
        check(widget, "title", widget->windowTitle());
        check(widget, "tip", widget->toolTip(), platform::kWindowTextLineLength);
        if (auto* label = qobject_cast<QLabel*>(widget))
            check(widget, "text", label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            check(widget, "text", button->text());
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            check(widget, "text", edit->text());
        else if (auto* box = qobject_cast<QGroupBox*>(widget))
            check(widget, "title", box->title());
        else if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
            check(widget, "text", text->toPlainText(), platform::kWindowTextLineLength);
        else if (auto* text = qobject_cast<QTextEdit*>(widget))
            check(widget, "text", text->toPlainText(), platform::kWindowTextLineLength);
        else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                check(widget, "tab", tabs->tabText(i));
        }
        // A second chain, apart from the one above, for widgets that hold many texts. Headers are
        // item views too and share their table's model; without the exclusion each header would
        // walk the table's cells again.
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                check(widget, "item", combo->itemText(i));
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget);
                   view && view->model() && !qobject_cast<QHeaderView*>(widget)) {
            // The cells as the view's delegate shows them.
            QAbstractItemModel* model = view->model();
            // The cap keeps a large table from making the check slow; rows after the first 200 are
            // not looked at.
            const int rows = qMin(model->rowCount(view->rootIndex()), 200);
            const int columns = model->columnCount(view->rootIndex());
            for (int row = 0; row < rows; ++row) {
                for (int column = 0; column < columns; ++column) {
                    const QModelIndex index = model->index(row, column, view->rootIndex());
                    const QVariant value = index.data(Qt::DisplayRole);
                    // The delegate may shorten what the model holds, so its displayText is what
                    // counts. A delegate of another kind has no such method, and the raw value is
                    // checked instead.
                    auto* delegate = qobject_cast<QStyledItemDelegate*>(view->itemDelegateForIndex(index));
                    check(widget, "cell", delegate ? delegate->displayText(value, QLocale()) : value.toString());
                    check(widget, "cell tip", index.data(Qt::ToolTipRole).toString(), platform::kWindowTextLineLength);
                }
            }
        }
    }
    return found.join(QStringLiteral("; "));
}

} // namespace testsupport
