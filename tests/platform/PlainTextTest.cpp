// Outside text is shown as text: labels, Qt's own labels (message boxes,
// tool tips) and item-view tips take a name that looks like HTML literally,
// draw it at the size of a line of text and read no file it names; rich
// text the program marks as its own stays rich, its outside parts escaped.
// A text of millions of characters is shown cut to its display length,
// wherever it is shown, while the widget's data keeps it whole.

#include <OutsideText.h>
#include <PrintRecorder.h>

#include <platform/MessageBox.h>
#include <platform/PlainText.h>
#include <platform/RowList.h>
#include <platform/PrintFrame.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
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

// A report list's cell tip (platform::RowListView, whose rows a query's
// result gives): shown as the text it is, whatever it looks like.
TEST_P(HostileNameTest, AReportListsCellTipShowsItLiterally)
{
    auto* holder = new QWidget;
    auto* list = platform::NumberedRowList(holder, 1022, {{QStringLiteral("姓名"), 200}});
    list->Rows()->SetCellData([text = m_text](const platform::TextRow&, int, int role) {
        return role == Qt::ToolTipRole ? QVariant(text) : QVariant();
    });
    list->Rows()->SetRows({{{m_text}, 1}});
    auto* layout = new QVBoxLayout(holder);
    layout->addWidget(list);
    auto window = Show(holder);

    QLabel* tip = testsupport::HoverToolTip(*list->viewport(), list->visualRect(list->model()->index(0, 0)).center());
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(testsupport::LiteralLabelProblem(*tip, m_text).toStdString(), "");
    tip->grab();
    window->grab();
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

// ---- One-line rows ------------------------------------------------------------

const QString kBreak(QChar(platform::kLineBreakMark));

struct OneLineCase {
    std::string name;
    QString text;
    QString shown;
};
void PrintTo(const OneLineCase& c, std::ostream* out) { *out << c.name; }

std::vector<OneLineCase> OneLineCases()
{
    using platform::kDisplayLineLength;
    const QString remark = QStringLiteral("备注：常客");
    std::vector<OneLineCase> cases{
        {"aNameStaysAsItIs", QStringLiteral("王五"), QStringLiteral("王五")},
        {"emptyStaysEmpty", QString(), QString()},
        {"leadingLineBreaks", QStringLiteral("\n\n王五"), kBreak + kBreak + QStringLiteral("王五")},
        {"aRemarkOnItsSecondLine", QStringLiteral("张三\n") + remark, QStringLiteral("张三") + kBreak + remark},
        {"aTrailingLineBreak", QStringLiteral("张三\n"), QStringLiteral("张三") + kBreak},
        {"carriageReturnAndLineFeedAreOneBreak", QStringLiteral("张三\r\n") + remark,
         QStringLiteral("张三") + kBreak + remark},
        {"aLoneCarriageReturn", QStringLiteral("张三\r") + remark, QStringLiteral("张三") + kBreak + remark},
        // What Qt's delegate hands on for a line feed.
        {"lineSeparator", QStringLiteral("张三\u2028") + remark, QStringLiteral("张三") + kBreak + remark},
        {"paragraphSeparator", QStringLiteral("张三\u2029") + remark, QStringLiteral("张三") + kBreak + remark},
        {"nextLine", QStringLiteral("张三\u0085") + remark, QStringLiteral("张三") + kBreak + remark},
        {"verticalTab", QStringLiteral("张三\v") + remark, QStringLiteral("张三") + kBreak + remark},
        {"formFeed", QStringLiteral("张三\f") + remark, QStringLiteral("张三") + kBreak + remark},
        {"aLongLineIsCutAsAnyCellIs", QString(2'000'000, u'长'), QString(kDisplayLineLength, u'长') + kCut},
        {"oneOverTheLengthIsCut", QString(kDisplayLineLength + 1, u'x'), QString(kDisplayLineLength, u'x') + kCut},
        {"millionsOfLineBreaksShowTheLengthOfMarks", QString(2'000'000, u'\n'),
         QString(kDisplayLineLength, QChar(platform::kLineBreakMark)) + kCut},
        {"longAndMultiLine", QStringLiteral("王五\n") + QString(2'000'000, u'长'),
         QStringLiteral("王五") + kBreak + QString(kDisplayLineLength - 3, u'长') + kCut},
        {"theFullLengthWithABreakIsWhole", QString(kDisplayLineLength - 1, u'x') + u'\n',
         QString(kDisplayLineLength - 1, u'x') + kBreak},
        {"aCodeIsNeverSplitAtTheCut", QString(kDisplayLineLength - 4, u'x') + QStringLiteral("\u202E九"),
         QString(kDisplayLineLength - 4, u'x') + kCut},
        {"aPairOfSurrogatesIsNeverSplitAtTheCut",
         QString(kDisplayLineLength - 1, u'x') + QString::fromUtf8("\xF0\x9F\x98\x80"),
         QString(kDisplayLineLength - 1, u'x') + kCut},
        {"aPairOfSurrogatesAfterABreakIsKept", QStringLiteral("a\n") + QString::fromUtf8("\xF0\x9F\x98\x80"),
         QStringLiteral("a") + kBreak + QString::fromUtf8("\xF0\x9F\x98\x80")},
    };
    // Every direction control, in the middle of a name.
    const struct {
        const char* name;
        char16_t control;
    } controls[] = {
        {"leftToRightEmbedding", u'\u202A'}, {"rightToLeftEmbedding", u'\u202B'},
        {"popDirectionalFormatting", u'\u202C'}, {"leftToRightOverride", u'\u202D'},
        {"rightToLeftOverride", u'\u202E'}, {"leftToRightIsolate", u'\u2066'},
        {"rightToLeftIsolate", u'\u2067'}, {"firstStrongIsolate", u'\u2068'},
        {"popDirectionalIsolate", u'\u2069'}, {"leftToRightMark", u'\u200E'},
        {"rightToLeftMark", u'\u200F'}, {"arabicLetterMark", u'\u061C'},
    };
    for (const auto& control : controls)
        cases.push_back({control.name, QStringLiteral("孙八") + QChar(control.control) + QStringLiteral("九十"),
                         QStringLiteral("孙八[U+%1]九十").arg(uint(control.control), 4, 16, QLatin1Char('0')).toUpper()});
    // Characters that draw nothing of their own, so "张三" and "张<one of
    // them>三" would look the same: every default-ignorable code point
    // (Unicode's Default_Ignorable_Code_Point), by its code.
    const struct {
        const char* name;
        char32_t invisible;
    } invisibles[] = {
        {"zeroWidthSpace", 0x200B},          {"zeroWidthNonJoiner", 0x200C},
        {"zeroWidthJoiner", 0x200D},         {"wordJoiner", 0x2060},
        {"invisibleTimes", 0x2062},          {"unassignedIgnorable", 0x2065},
        {"byteOrderMark", 0xFEFF},           {"softHyphen", 0x00AD},
        {"mongolianVowelSeparator", 0x180E}, {"shorthandFormatControl", 0x1BCA0},
        {"musicalBeamControl", 0x1D173},     {"languageTag", 0xE0041},
        {"combiningGraphemeJoiner", 0x034F}, {"hangulChoseongFiller", 0x115F},
        {"hangulJungseongFiller", 0x1160},   {"hangulFiller", 0x3164},
        {"halfwidthHangulFiller", 0xFFA0},   {"khmerInherentAq", 0x17B4},
        {"khmerInherentAa", 0x17B5},         {"mongolianVariationSelectorOne", 0x180B},
        {"mongolianVariationSelectorFour", 0x180F}, {"variationSelectorOne", 0xFE00},
        {"variationSelector", 0xFE0F},       {"variationSelectorSeventeen", 0xE0100},
        {"unassignedAtThePlanesEnd", 0xE0FFF},
    };
    for (const auto& invisible : invisibles)
        cases.push_back({invisible.name,
                         QStringLiteral("张") + QStringView(QChar::fromUcs4(invisible.invisible)).toString() + QStringLiteral("三"),
                         QStringLiteral("张[U+%1]三").arg(uint(invisible.invisible), 4, 16, QLatin1Char('0')).toUpper()});
    // Control characters, C0 and C1 and DEL, that are no line break: a
    // terminal's escape or a backspace would hide or rub out what is around
    // it, a tab draws as a gap or a box.
    const struct {
        const char* name;
        char16_t control;
    } controlCharacters[] = {
        {"null", u'\x00'},        {"startOfHeading", u'\x01'}, {"backspace", u'\x08'},
        {"tab", u'\x09'},         {"escape", u'\x1b'},         {"unitSeparator", u'\x1f'},
        {"delete", u'\x7f'},      {"paddingCharacter", u'\x80'}, {"controlSequenceIntroducer", u'\x9b'},
        {"applicationProgramCommand", u'\x9f'},
    };
    for (const auto& control : controlCharacters)
        cases.push_back({control.name, QStringLiteral("张") + QChar(control.control) + QStringLiteral("三"),
                         QStringLiteral("张[U+%1]三").arg(uint(control.control), 4, 16, QLatin1Char('0')).toUpper()});
    // An escape sequence as a terminal reads it: each control marked, the
    // rest shown as the letters it is.
    cases.push_back({"escapeSequence", QStringLiteral("王\x1b[2J五"), QStringLiteral("王[U+001B][2J五")});
    cases.push_back({"invisibleAfterEmojiPair",
                     QString::fromUtf8("\xF0\x9F\x98\x80") + QChar(0x200B) + QStringLiteral("王五"),
                     QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("[U+200B]王五")});
    // A joiner or presentation selector inside an emoji sequence is part of
    // its one picture, as a nickname copied from a phone has it.
    for (const auto& [name, emoji] : {
             std::pair<const char*, const char*>{"familyJoinedByZeroWidthJoiners",
                                                 "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
                                                 "\xF0\x9F\x91\xA7"},
             {"rainbowFlagAfterItsPresentationSelector",
              "\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88"},
             {"heartWithItsPresentationSelector", "\xE2\x9D\xA4\xEF\xB8\x8F"},
             {"heartInTextPresentation", "\xE2\x9D\xA4\xEF\xB8\x8E"},
             {"keycapDigit", "1\xEF\xB8\x8F\xE2\x83\xA3"},
             {"skinToneBeforeAJoiner", "\xF0\x9F\x91\xA9\xF0\x9F\x8F\xBD\xE2\x80\x8D\xF0\x9F\x92\xBB"},
         }) {
        const QString text = QStringLiteral("王") + QString::fromUtf8(emoji) + QStringLiteral("五");
        cases.push_back({name, text, text});
    }
    // Outside such a sequence they are shown as any other.
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");
    cases.push_back({"joinerBetweenAnEmojiAndALetter", grin + QChar(0x200D) + QStringLiteral("张"),
                     grin + QStringLiteral("[U+200D]张")});
    cases.push_back({"joinerAfterTheLastEmoji", QStringLiteral("张") + grin + QChar(0x200D),
                     QStringLiteral("张") + grin + QStringLiteral("[U+200D]")});
    cases.push_back({"presentationSelectorAtTheStart", QChar(0xFE0F) + QStringLiteral("张三"),
                     QStringLiteral("[U+FE0F]张三")});
    cases.push_back({"keycapSelectorWithoutItsKeycap", QStringLiteral("1") + QChar(0xFE0F) + QStringLiteral("号"),
                     QStringLiteral("1[U+FE0F]号")});
    return cases;
}

class OneLineTextTest : public ::testing::TestWithParam<OneLineCase> {};

TEST_P(OneLineTextTest, ShowsBreaksAndDirectionControlsAsMarks)
{
    EXPECT_EQ(platform::OneLineText(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Texts, OneLineTextTest, ::testing::ValuesIn(OneLineCases()),
                         [](const auto& info) { return info.param.name; });

TEST(OneLineTextTest, AShortNameIsTheSameTextNotACopy)
{
    const QString name = QString::fromUtf8("王五");
    EXPECT_EQ(platform::OneLineText(name).constData(), name.constData());
}

// The texts of the table where one-line rows show them: a list's cell, a
// drop-down list's item and a window title show them on one line with their
// marks, while the items keep their whole texts, which exports and prints read.
class OneLineRowTest : public ::testing::TestWithParam<OneLineCase> {};

TEST_P(OneLineRowTest, ShowsTheMarksAndKeepsTheTextWhole)
{
    const OneLineCase& c = GetParam();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* list = new QTreeWidget;
    list->setColumnCount(2);
    auto* row = new QTreeWidgetItem(list, {c.text, QStringLiteral("101")});
    auto* plain = new QTreeWidgetItem(list, {QStringLiteral("王五"), QStringLiteral("102")});
    auto* combo = new QComboBox;
    combo->addItem(c.text);
    layout->addWidget(list);
    layout->addWidget(combo);
    window.show();
    QCoreApplication::processEvents();
    window.grab();

    auto* delegate = qobject_cast<QStyledItemDelegate*>(list->itemDelegateForIndex(list->model()->index(0, 0)));
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->displayText(row->data(0, Qt::DisplayRole), QLocale()), c.shown);
    // One line high, as any name's row.
    EXPECT_EQ(list->visualItemRect(row).height(), list->visualItemRect(plain).height());
    EXPECT_EQ(row->text(0), c.text);

    EXPECT_EQ(combo->itemText(0), c.shown);
    EXPECT_EQ(platform::WholeItemText(combo, 0), c.text);
    EXPECT_EQ(platform::CurrentWholeText(combo), c.text);

    QWidget titled;
    titled.setWindowTitle(c.text);
    EXPECT_EQ(titled.windowTitle(), c.shown);
    const QString rest = QStringLiteral(" - 会员资料");
    const QString title = platform::TitleWithName(c.text, rest);
    EXPECT_TRUE(title.endsWith(rest)) << title.toStdString();
    EXPECT_LE(title.size(), platform::kDisplayLineLength);
    if (c.shown.size() + rest.size() < platform::kDisplayLineLength) {
        EXPECT_EQ(title, c.shown + rest);
    }
}

std::vector<OneLineCase> RowCases()
{
    std::vector<OneLineCase> rows;
    for (const OneLineCase& c : OneLineCases())
        if (c.name == "leadingLineBreaks" || c.name == "aRemarkOnItsSecondLine" || c.name == "rightToLeftOverride"
            || c.name == "rightToLeftIsolate" || c.name == "longAndMultiLine" || c.name == "zeroWidthSpace"
            || c.name == "byteOrderMark" || c.name == "languageTag" || c.name == "hangulFiller"
            || c.name == "familyJoinedByZeroWidthJoiners")
            rows.push_back(c);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Texts, OneLineRowTest, ::testing::ValuesIn(RowCases()),
                         [](const auto& info) { return info.param.name; });

// A text printed keeps its line breaks and direction controls: no mark is
// printed.
TEST(OneLineRowTest, APrintedTextHasNoMarks)
{
    testsupport::PrintRecorder recorder;
    const QString text = QStringLiteral("孙八\u202E九十\n备注");
    recorder.Draw([&](QPainter& painter, CPrintInfo&) {
        painter.setFont(PrintPointFont(QStringLiteral("宋体"), 100));
        DrawFittedText(painter, QRect(100, 100, 2000, 400), Qt::AlignLeft | Qt::TextWordWrap, text);
    });
    QString drawn;
    for (const testsupport::DrawnText& piece : recorder.Texts())
        drawn += piece.text;
    EXPECT_FALSE(drawn.contains(kBreak)) << drawn.toStdString();
    EXPECT_FALSE(drawn.contains(QStringLiteral("[U+"))) << drawn.toStdString();
    EXPECT_TRUE(drawn.contains(QStringLiteral("备注"))) << drawn.toStdString();
}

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

// A tip shows a long line cut to a window's text and then to what fits
// across the screen: one long line never makes a tip wider than the screen.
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

    const auto check = [&](QLabel* tip) {
        ASSERT_NE(tip, nullptr);
        const QString shown = tip->text();
        ASSERT_TRUE(shown.endsWith(kCut)) << shown.size();
        EXPECT_TRUE(m_windowShown.startsWith(shown.chopped(1)));
        EXPECT_GT(shown.size(), 10);
        EXPECT_LE(tip->sizeHint().width(), tip->screen()->availableGeometry().width());
        tip->grab();
        QToolTip::hideText();
    };
    check(testsupport::HoverToolTip(*target));
    EXPECT_EQ(target->toolTip(), m_text);
    check(testsupport::HoverToolTip(*list->viewport(), list->visualItemRect(row).center()));
    EXPECT_EQ(row->toolTip(0), m_text);
}

TEST_F(LongTextTest, MessageBoxesShowItCut)
{
    // A line holding a long name keeps its beginning and its end, where a
    // reason after the name stands.
    const QString shownLine =
        QString(platform::kDisplayLineLength, u'长') + kCut + QString(platform::kDisplayLineLength, u'长');
    {
        platform::MessageBoxScript script;
        MessageBox(nullptr, QStringLiteral("会员") + m_text + QStringLiteral("余额不足"), QStringLiteral("提示"), MB_OK);
        ASSERT_EQ(script.Boxes().size(), 1u);
        EXPECT_EQ(script.Boxes().front().text, QStringLiteral("会员") + QString(platform::kDisplayLineLength - 2, u'长')
                                                   + kCut + QString(platform::kDisplayLineLength - 4, u'长')
                                                   + QStringLiteral("余额不足"));
    }
    ShowNotice(nullptr, m_text, QStringLiteral("提示"));
    QPointer<QMessageBox> notice;
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(shown); box && box->isVisible())
            notice = box;
    ASSERT_NE(notice, nullptr);
    auto* text = notice->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), shownLine);
    notice->grab();
    notice->close();
}

// The message box shown last, null when none is.
QMessageBox* ShownBox()
{
    QMessageBox* found = nullptr;
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(shown); box && box->isVisible())
            found = box;
    return found;
}

// A box that lists rooms by long names, each with what kept it back, under
// a reason and over a question: it fits the screen with its 确定 on it; the
// reason, the question and each listed room's reason stay whole, the names
// are cut and the rooms past a screenful are counted.
TEST_F(LongTextTest, ABoxListingLongNamesFitsTheScreenWithItsReasonWhole)
{
    const QString reason = QStringLiteral("房租没有过账：");
    const QString why = QStringLiteral("账单正被其他工作站使用，下次夜间审核时过账");
    const QString question = QStringLiteral("是否继续？");
    constexpr int kRooms = 40;
    QStringList lines{reason};
    for (int i = 0; i < kRooms; ++i)
        lines << QStringLiteral("%1（B%2）：%3").arg(QString(100'000, u'房') + QString::number(i)).arg(i).arg(why);
    lines << question;
    {
        platform::MessageBoxScript script;
        MessageBox(nullptr, lines.join(u'\n'), QStringLiteral("提示"), MB_OK);
        ASSERT_EQ(script.Boxes().size(), 1u);
        const QStringList shown = script.Boxes().front().text.split(u'\n');
        ASSERT_GE(shown.size(), 4);
        EXPECT_EQ(shown.front(), reason);
        EXPECT_EQ(shown.back(), question);
        const QString more = shown[shown.size() - 2];
        const qsizetype listed = shown.size() - 3;
        EXPECT_EQ(more, platform::MoreLinesText(kRooms - listed));
        for (qsizetype i = 1; i <= listed; ++i) {
            EXPECT_TRUE(shown[i].endsWith(QStringLiteral("（B%1）：").arg(i - 1) + why)) << i;
            EXPECT_LE(shown[i].size(), 2 * platform::kDisplayLineLength + 1);
        }
    }
    ShowNotice(nullptr, lines.join(u'\n'), QStringLiteral("提示"));
    QPointer<QMessageBox> box = ShownBox();
    ASSERT_NE(box, nullptr);
    QCoreApplication::processEvents();
    const QRect screen = box->screen()->availableGeometry();
    EXPECT_LE(box->frameGeometry().height(), screen.height());
    EXPECT_LE(box->sizeHint().height(), screen.height());
    auto* ok = box->findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    EXPECT_LE(ok->mapTo(box, QPoint(0, ok->height())).y(), screen.height());
    box->grab();
    box->close();
}

// A drop-down list shows its items cut, filled before it is first shown or
// after, while the items keep their whole texts for what is written or
// looked up; an editable list's text set through SetComboEditText too.
TEST_F(LongTextTest, ADropDownListShowsItsItemsCutAndKeepsThemWhole)
{
    auto* combo = new QComboBox;
    combo->addItem(QStringLiteral("前台"), 1);
    combo->addItem(m_text, 2);
    auto window = Show(combo);
    combo->addItem(QStringLiteral("后") + m_text, 3);
    combo->setCurrentIndex(1);
    window->grab();

    const QString shown = QString(platform::kDisplayLineLength, u'长') + kCut;
    EXPECT_EQ(combo->itemText(0), QStringLiteral("前台"));
    EXPECT_EQ(combo->itemText(1), shown);
    EXPECT_EQ(combo->itemText(2), QStringLiteral("后") + shown.left(platform::kDisplayLineLength - 1) + kCut);
    EXPECT_EQ(combo->itemData(1).toInt(), 2);
    EXPECT_EQ(platform::WholeItemText(combo, 0), QStringLiteral("前台"));
    EXPECT_EQ(platform::WholeItemText(combo, 1), m_text);
    EXPECT_EQ(platform::WholeItemText(combo, 2), QStringLiteral("后") + m_text);
    EXPECT_EQ(platform::CurrentWholeText(combo), m_text);
    EXPECT_LT(combo->sizeHint().width(), 2 * combo->fontMetrics().horizontalAdvance(shown) + 100);

    // A text set again replaces the whole one.
    combo->setItemText(1, QStringLiteral("客房"));
    EXPECT_EQ(platform::WholeItemText(combo, 1), QStringLiteral("客房"));
    combo->setItemText(0, m_text);
    EXPECT_EQ(combo->itemText(0), shown);
    EXPECT_EQ(platform::WholeItemText(combo, 0), m_text);

    auto* editable = new QComboBox;
    editable->setEditable(true);
    editable->addItem(QStringLiteral("身份证"));
    window->layout()->addWidget(editable);
    platform::SetComboEditText(editable, m_text);
    QCoreApplication::processEvents();
    EXPECT_EQ(editable->currentText(), shown);
    EXPECT_EQ(platform::CurrentWholeText(editable), m_text);
    editable->setEditText(QStringLiteral("护照"));
    EXPECT_EQ(platform::CurrentWholeText(editable), QStringLiteral("护照"));
    window->grab();
}

TEST_F(LongTextTest, AWindowTitleIsCut)
{
    QWidget window;
    window.setWindowTitle(m_text);
    EXPECT_EQ(window.windowTitle(), QString(platform::kDisplayLineLength, u'长') + kCut);
    window.setWindowTitle(QStringLiteral("前台系统"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("前台系统"));
}

// A tip of many lines shows a screenful and counts the rest, whether a
// widget or a list's row shows it.
TEST_F(LongTextTest, ATipOfManyLinesShowsAScreenfulAndCountsTheRest)
{
    QStringList lines;
    for (int i = 0; i < 20'000; ++i)
        lines << QStringLiteral("点播未入账: %1 电影(片%1) 2026-05-01 13:30:00 12.00").arg(i);
    const QString whole = lines.join(u'\n');
    auto* target = new QLabel(QStringLiteral("101"));
    target->setToolTip(whole);
    auto* list = new QTreeWidget;
    auto* row = new QTreeWidgetItem(list, {QStringLiteral("101")});
    row->setToolTip(0, whole);
    auto window = Show(target);
    window->layout()->addWidget(list);
    QCoreApplication::processEvents();

    const auto check = [&](QLabel* tip) {
        ASSERT_NE(tip, nullptr);
        const QStringList shown = tip->text().split(u'\n');
        ASSERT_GE(shown.size(), 2);
        const qsizetype kept = shown.size() - 1;
        EXPECT_EQ(shown.mid(0, kept), lines.mid(0, kept));
        EXPECT_EQ(shown.back(), platform::MoreLinesText(20'000 - kept));
        EXPECT_LE(tip->sizeHint().height(), tip->screen()->availableGeometry().height());
        tip->grab();
        QToolTip::hideText();
    };
    check(testsupport::HoverToolTip(*target));
    check(testsupport::HoverToolTip(*list->viewport(), list->visualItemRect(row).center()));
    EXPECT_EQ(target->toolTip(), whole);
}

// A printed text of two million characters is drawn cut to what its box can
// show, at once; a text within that is drawn as it is.
TEST_F(LongTextTest, APrintedTextIsCutToWhatItsBoxShows)
{
    testsupport::PrintRecorder recorder;
    recorder.Draw([&](QPainter& painter, CPrintInfo&) {
        painter.setFont(PrintPointFont(QStringLiteral("宋体"), 100));
        DrawFittedText(painter, QRect(100, 100, 600, 60), Qt::AlignLeft | Qt::TextWordWrap, m_text);
        DrawFittedText(painter, QRect(100, 200, 2000, 60), Qt::AlignHCenter | Qt::TextSingleLine,
                       QStringLiteral("样板酒店") + m_text);
        DrawFittedText(painter, QRect(100, 300, 600, 60), Qt::AlignLeft, QStringLiteral("操作员:admin"));
    });
    ASSERT_FALSE(recorder.Texts().empty());
    QString drawn;
    for (const testsupport::DrawnText& text : recorder.Texts()) {
        EXPECT_LT(text.text.size(), 4 * platform::kWindowTextLineLength) << text.text.left(40).toStdString();
        drawn += text.text;
    }
    EXPECT_TRUE(drawn.contains(QStringLiteral("样板酒店长长")));
    EXPECT_TRUE(drawn.contains(kCut));
    EXPECT_TRUE(drawn.contains(QStringLiteral("操作员"))) << drawn.left(40).toStdString();
    EXPECT_TRUE(drawn.contains(QStringLiteral("admin"))) << drawn.left(40).toStdString();
}

} // namespace
