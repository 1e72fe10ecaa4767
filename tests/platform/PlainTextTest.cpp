// Outside text is shown as text: labels, Qt's own labels (message boxes,
// tool tips) and item-view tips take a name that looks like HTML literally,
// draw it at the size of a line of text and read no file it names; rich
// text the program marks as its own stays rich, its outside parts escaped.
// A text of millions of characters is shown cut to its display length,
// wherever it is shown, while the widget's data keeps it whole.

#include <OutsideText.h>

#include <platform/MessageBox.h>
#include <platform/PlainText.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::Hostile;

class HostileNameTest : public ::testing::TestWithParam<Hostile> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_trap.Ready());
        m_text = testsupport::HostileText(GetParam(), m_trap);
    }
    void TearDown() override { QToolTip::hideText(); }

    // A shown window holding `child`.
    std::unique_ptr<QWidget> Show(QWidget* child)
    {
        auto window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        child->setParent(window.get());
        layout->addWidget(child);
        window->show();
        QCoreApplication::processEvents();
        return window;
    }

    testsupport::FileOpenTrap m_trap;
    QString m_text;
};

// A label made and filled as any dialog does, before it is shown, and one
// set to rich text without being marked as the program's own.
TEST_P(HostileNameTest, AnyLabelShowsItLiterally)
{
    auto* label = new QLabel(m_text);
    auto* forcedRich = new QLabel;
    forcedRich->setTextFormat(Qt::RichText);
    forcedRich->setText(m_text);
    auto window = Show(label);
    forcedRich->setParent(window.get());
    forcedRich->show();
    QCoreApplication::processEvents();

    EXPECT_EQ(testsupport::LiteralLabelProblem(*label, m_text).toStdString(), "");
    EXPECT_EQ(testsupport::LiteralLabelProblem(*forcedRich, m_text).toStdString(), "");
    window->grab();
    EXPECT_FALSE(m_trap.Opened());
}

// The helpers make a label plain at once, before any polish.
TEST_P(HostileNameTest, ThePlainLabelHelpersShowItLiterallyAtOnce)
{
    QWidget parent;
    QLabel* made = platform::PlainLabel(&parent, m_text);
    auto* reused = new QLabel(&parent);
    platform::SetOwnRichText(reused, QStringLiteral("<b>x</b>"));
    platform::SetPlainText(reused, m_text);

    for (QLabel* label : {made, reused}) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_FALSE(platform::IsOwnRichText(label));
        EXPECT_EQ(testsupport::LiteralLabelProblem(*label, m_text).toStdString(), "");
    }
    EXPECT_FALSE(m_trap.Opened());
}

TEST_P(HostileNameTest, AWidgetsToolTipShowsItLiterally)
{
    auto* target = new QLabel(QStringLiteral("101"));
    target->setToolTip(QStringLiteral("点播未入账: %1 电影(%1)").arg(m_text));
    auto window = Show(target);

    QLabel* tip = testsupport::HoverToolTip(*target);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), target->toolTip());
    EXPECT_EQ(testsupport::LiteralLabelProblem(*tip, m_text).toStdString(), "");
    tip->grab();
    EXPECT_FALSE(m_trap.Opened());
}

TEST_P(HostileNameTest, AnItemViewsToolTipShowsItLiterally)
{
    auto* list = new QTreeWidget;
    auto* row = new QTreeWidgetItem(list, {m_text});
    row->setToolTip(0, m_text);
    auto window = Show(list);

    QLabel* tip = testsupport::HoverToolTip(*list->viewport(), list->visualItemRect(row).center());
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(testsupport::LiteralLabelProblem(*tip, m_text).toStdString(), "");
    list->grab();
    EXPECT_FALSE(m_trap.Opened());
}

// The suite's own boxes, and a label Qt adds to a box of its own accord.
TEST_P(HostileNameTest, MessageBoxLabelsShowItLiterally)
{
    ShowNotice(nullptr, m_text, QStringLiteral("提示"));
    QPointer<QMessageBox> notice;
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(shown); box && box->isVisible())
            notice = box;
    ASSERT_NE(notice, nullptr);
    auto* text = notice->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(testsupport::LiteralLabelProblem(*text, m_text).toStdString(), "");
    notice->close();

    QMessageBox box;
    box.setText(QStringLiteral("会员资料"));
    box.setInformativeText(m_text);
    box.show();
    QCoreApplication::processEvents();
    auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(testsupport::LiteralLabelProblem(*informative, m_text).toStdString(), "");
    box.grab();
    EXPECT_FALSE(m_trap.Opened());
}

// Rich text the program builds stays rich; the outside part in it is shown
// as the text it is.
TEST_P(HostileNameTest, TheProgramsOwnRichTextShowsItsEscapedPartLiterally)
{
    auto* label = new QLabel;
    const QString html = QStringLiteral("<b>会员：</b>%1").arg(platform::EscapeForRichText(m_text));
    platform::SetOwnRichText(label, html);
    auto window = Show(label);

    EXPECT_EQ(label->textFormat(), Qt::RichText);
    EXPECT_TRUE(platform::IsOwnRichText(label));
    EXPECT_FALSE(platform::ReadsTextAsMarkup(label));
    EXPECT_EQ(testsupport::LabelsReadingMarkup(*window).toStdString(), "");
    QTextDocument shown;
    shown.setHtml(label->text());
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("会员：") + m_text);
    EXPECT_LT(label->sizeHint().height(), 4 * label->fontMetrics().lineSpacing());
    window->grab();
    EXPECT_FALSE(m_trap.Opened());
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNameTest, ::testing::ValuesIn(testsupport::AllHostileNames()),
                         [](const auto& info) { return testsupport::HostileName(info.param); });

// The trap itself: a label that reads the name as markup opens the file.
TEST(FileOpenTrapTest, ARichTextReaderOpensTheFile)
{
    testsupport::FileOpenTrap trap;
    ASSERT_TRUE(trap.Ready());
    QTextDocument document;
    document.setHtml(testsupport::HostileText(Hostile::Image, trap));
    EXPECT_FALSE(trap.Opened());
    document.size();
    EXPECT_TRUE(trap.Opened());
}

// ---- Display length --------------------------------------------------------

const QString kCut(QChar(platform::kDisplayCutMark));

struct DisplayCase {
    std::string name;
    QString text;
    qsizetype lineLength;
    qsizetype lineCount;
    QString shown;
};
void PrintTo(const DisplayCase& c, std::ostream* out) { *out << c.name; }

std::vector<DisplayCase> DisplayCases()
{
    using platform::kDisplayLineCount;
    using platform::kDisplayLineLength;
    const QString line(kDisplayLineLength, u'长');
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // a pair of surrogates
    QStringList fullCount;
    for (int i = 0; i < kDisplayLineCount; ++i)
        fullCount << QStringLiteral("行%1").arg(i);
    const QString a = QStringLiteral("a"), b = QStringLiteral("b");
    return {
        {"shortStaysWhole", QStringLiteral("101"), kDisplayLineLength, kDisplayLineCount, QStringLiteral("101")},
        {"emptyStaysEmpty", QString(), kDisplayLineLength, kDisplayLineCount, QString()},
        {"aLineOfTheFullLengthStaysWhole", line, kDisplayLineLength, kDisplayLineCount, line},
        {"aLongerLineIsCutWithAnEllipsis", line + a, kDisplayLineLength, kDisplayLineCount, line + kCut},
        {"millionsOfCharactersKeepTheStartOfTheLine", QString(2'000'000, u'x'), kDisplayLineLength,
         kDisplayLineCount, QString(kDisplayLineLength, u'x') + kCut},
        {"eachLineIsCutOnItsOwn", QString(400, u'a') + QStringLiteral("\nb\n") + QString(301, u'c'),
         kDisplayLineLength, kDisplayLineCount,
         QString(kDisplayLineLength, u'a') + kCut + QStringLiteral("\nb\n") + QString(kDisplayLineLength, u'c') + kCut},
        {"theFullCountOfLinesStaysWhole", fullCount.join(u'\n') + u'\n', kDisplayLineLength, kDisplayLineCount,
         fullCount.join(u'\n') + u'\n'},
        {"linesBeyondTheCountGiveWayToAnEllipsis", (fullCount + QStringList{a}).join(u'\n'), kDisplayLineLength,
         kDisplayLineCount, fullCount.join(u'\n') + u'\n' + kCut},
        {"millionsOfLineEndsKeepTheCount", QString(2'000'000, u'\n'), kDisplayLineLength, kDisplayLineCount,
         QString(kDisplayLineCount, u'\n') + kCut},
        {"noCountKeepsEveryLine", QStringLiteral("a\nb\nc\nd"), 10, 0, QStringLiteral("a\nb\nc\nd")},
        {"aPairOfSurrogatesIsNeverSplit", QStringLiteral("aa") + smile + b, 3, 0, QStringLiteral("aa") + kCut},
        {"aPairThatFitsIsKept", a + smile + QStringLiteral("bc"), 3, 0, a + smile + kCut},
    };
}

class DisplayTextTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTextTest, CutsEachLineAndTheCountOfLines)
{
    const DisplayCase& c = GetParam();
    EXPECT_EQ(platform::DisplayText(c.text, c.lineLength, c.lineCount), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Texts, DisplayTextTest, ::testing::ValuesIn(DisplayCases()),
                         [](const auto& info) { return info.param.name; });

// A name of two million characters, as a text column may hold one, where
// each kind of widget shows it.
class LongTextTest : public ::testing::Test {
protected:
    void TearDown() override { QToolTip::hideText(); }

    std::unique_ptr<QWidget> Show(QWidget* child)
    {
        auto window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        child->setParent(window.get());
        layout->addWidget(child);
        window->show();
        QCoreApplication::processEvents();
        return window;
    }

    const QString m_text = QString(2'000'000, u'长');
    // The text as a label or a cell shows it.
    const QString m_shown = QString(platform::kDisplayLineLength, u'长') + kCut;
    // ... as a tip or a box, which shows a window's text.
    const QString m_windowShown = QString(platform::kWindowTextLineLength, u'长') + kCut;
};

TEST_F(LongTextTest, TheLabelHelpersAndRichTextShowItCut)
{
    QWidget parent;
    QLabel* made = platform::PlainLabel(&parent, m_text);
    auto* reused = platform::PlainLabel(&parent);
    platform::SetPlainText(reused, m_text);
    EXPECT_EQ(made->text(), m_shown);
    EXPECT_EQ(reused->text(), m_shown);
    EXPECT_EQ(platform::EscapeForRichText(QString(2'000'000, u'<')),
              QStringLiteral("&lt;").repeated(platform::kDisplayLineLength) + kCut);
    parent.grab();
}

TEST_F(LongTextTest, AnItemViewShowsTheCellCutAndKeepsItWhole)
{
    auto* list = new QTreeWidget;
    auto* row = new QTreeWidgetItem(list, {m_text, QStringLiteral("101")});
    auto window = Show(list);
    list->resizeColumnToContents(0);
    window->grab();

    EXPECT_EQ(row->text(0), m_text);
    auto* delegate = qobject_cast<QStyledItemDelegate*>(list->itemDelegateForIndex(list->model()->index(0, 0)));
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->displayText(row->data(0, Qt::DisplayRole), QLocale()), m_shown);
    EXPECT_EQ(delegate->displayText(row->data(1, Qt::DisplayRole), QLocale()), QStringLiteral("101"));
    // Sized to the cut text, not to two million characters.
    EXPECT_LT(list->columnWidth(0), 2 * list->fontMetrics().horizontalAdvance(m_shown));
}

TEST_F(LongTextTest, AViewWithADelegateOfItsOwnKeepsIt)
{
    class OwnDelegate : public QStyledItemDelegate {
        using QStyledItemDelegate::QStyledItemDelegate;
    };
    auto* list = new QTreeWidget;
    auto* own = new OwnDelegate(list);
    list->setItemDelegate(own);
    new QTreeWidgetItem(list, {QStringLiteral("101")});
    auto window = Show(list);
    EXPECT_EQ(list->itemDelegate(), own);
}

TEST_F(LongTextTest, TipsShowItCut)
{
    auto* target = new QLabel(QStringLiteral("101"));
    target->setToolTip(m_text);
    auto* list = new QTreeWidget;
    auto* row = new QTreeWidgetItem(list, {QStringLiteral("101")});
    row->setToolTip(0, m_text);
    auto window = Show(target);
    list->setParent(window.get());
    window->layout()->addWidget(list);
    QCoreApplication::processEvents();

    QLabel* tip = testsupport::HoverToolTip(*target);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), m_windowShown);
    EXPECT_EQ(target->toolTip(), m_text);
    tip->grab();
    QToolTip::hideText();

    tip = testsupport::HoverToolTip(*list->viewport(), list->visualItemRect(row).center());
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), m_windowShown);
    EXPECT_EQ(row->toolTip(0), m_text);
    tip->grab();
}

TEST_F(LongTextTest, MessageBoxesShowItCut)
{
    {
        platform::MessageBoxScript script;
        MessageBox(nullptr, QStringLiteral("会员") + m_text, QStringLiteral("提示"), MB_OK);
        ASSERT_EQ(script.Boxes().size(), 1u);
        EXPECT_EQ(script.Boxes().front().text,
                  QStringLiteral("会员") + QString(platform::kWindowTextLineLength - 2, u'长') + kCut);
    }
    ShowNotice(nullptr, m_text, QStringLiteral("提示"));
    QPointer<QMessageBox> notice;
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(shown); box && box->isVisible())
            notice = box;
    ASSERT_NE(notice, nullptr);
    auto* text = notice->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), m_windowShown);
    notice->grab();
    notice->close();
}

} // namespace
