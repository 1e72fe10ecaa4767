// Outside text is shown as text: labels, Qt's own labels (message boxes,
// tool tips) and item-view tips take a name that looks like HTML literally,
// draw it at the size of a line of text and read no file it names; rich
// text the program marks as its own stays rich, its outside parts escaped.

#include <OutsideText.h>

#include <platform/MessageBox.h>
#include <platform/PlainText.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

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

} // namespace
