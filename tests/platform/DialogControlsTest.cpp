// The controls dialogs share: numbered controls, the button rows, edits held
// to a column's GBK size, and the keyboard policy for Enter, Esc and
// accelerators.

#include <platform/DialogControls.h>
#include <platform/Gbk.h>
#include <platform/RowList.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

// Each helper stores its control's number as the decimal objectName, so number 1149 is found as
// "1149". Qt makes a push button in a QDialog autoDefault unless told otherwise, and Enter in an
// edit would then click it. Both flags therefore have to be off, which leaves Enter to DialogKeys.
TEST(DialogControlsTest, ControlsCarryTheirIdsAndButtonsAreNeverDefault)
{
    QDialog dialog;
    EXPECT_EQ(platform::NumberedEdit(&dialog, 1149)->objectName(), QStringLiteral("1149"));
    QComboBox* combo = platform::NumberedDropList(&dialog, 1150);
    EXPECT_EQ(combo->objectName(), QStringLiteral("1150"));
    EXPECT_FALSE(combo->isEditable());
    QCheckBox* check = platform::NumberedCheck(&dialog, 1238, QStringLiteral("读取编号"));
    EXPECT_EQ(check->objectName(), QStringLiteral("1238"));
    EXPECT_EQ(check->text(), QStringLiteral("读取编号"));

    const platform::OkCancelRow row = platform::MakeOkCancelRow(&dialog, QStringLiteral("保存"), QStringLiteral("放弃"));
    EXPECT_EQ(row.ok->objectName(), QStringLiteral("1"));
    EXPECT_EQ(row.ok->text(), QStringLiteral("保存"));
    EXPECT_EQ(row.cancel->objectName(), QStringLiteral("2"));
    EXPECT_EQ(row.cancel->text(), QStringLiteral("放弃"));
    for (QPushButton* button : {row.ok, row.cancel}) {
        EXPECT_FALSE(button->autoDefault());
        EXPECT_FALSE(button->isDefault());
    }
    // The buttons follow a stretch, in the order given.
    ASSERT_EQ(row.layout->count(), 3);
    // Index 0 is the stretch, so the buttons sit at 1 and 2. The count is asserted first because
    // itemAt returns null past the end and would be dereferenced here.
    EXPECT_EQ(row.layout->itemAt(1)->widget(), row.ok);
    EXPECT_EQ(row.layout->itemAt(2)->widget(), row.cancel);

    const platform::ButtonRow three = platform::MakeButtonRow(
        &dialog, {{1011, QStringLiteral("保存(Ctrl+S)")}, {1047, QStringLiteral("打印")}, {2, QStringLiteral("放弃(Esc)")}});
    ASSERT_EQ(three.buttons.size(), 3u);
    EXPECT_EQ(three.Button(1047)->text(), QStringLiteral("打印"));
    // A number that is not in the row gives null instead of some other button, so a caller unsure
    // of the number has to test the result.
    EXPECT_EQ(three.Button(9999), nullptr);
    // Neither row is added to a layout of the dialog here, so the test deletes both itself.
    // Deleting a QLayout leaves the widgets it arranged alive.
    delete row.layout;
    delete three.layout;
}

TEST(DialogControlsTest, ReportListHasItsColumnsAndWidths)
{
    QDialog dialog;
    QTreeWidget* list = platform::NumberedList(
        &dialog, 1012, {{QStringLiteral("牌号"), 140}, {QStringLiteral("人数"), 80}, {QStringLiteral("类型"), 120}});
    EXPECT_EQ(list->objectName(), QStringLiteral("1012"));
    ASSERT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("人数"));
    EXPECT_EQ(list->columnWidth(0), 140);
    EXPECT_EQ(list->columnWidth(2), 120);
    EXPECT_FALSE(list->rootIsDecorated());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
}

// The report lists' grey header is the header's palette: a style sheet
// setting only the sections' background has the style keep memory at each
// paint that the process never gets back.
TEST(DialogControlsTest, ReportListHeadersAreGreyThroughTheirPaletteNotAStyleSheet)
{
    QDialog dialog;
    QTreeWidget* items = platform::NumberedList(&dialog, 1012, {{QStringLiteral("牌号"), 140}});
    platform::RowListView* rows = platform::NumberedRowList(&dialog, 1041, {{QStringLiteral("账单号"), 140}});
    // The two list kinds are built on different views, a tree and a row list, but both headers
    // have to follow the same rule.
    for (QHeaderView* header : {items->header(), rows->horizontalHeader()}) {
        EXPECT_TRUE(header->styleSheet().isEmpty()) << header->styleSheet().toStdString();
        EXPECT_EQ(header->palette().color(QPalette::Button), QColor(226, 226, 226));
    }
    EXPECT_EQ(rows->objectName(), QStringLiteral("1041"));
    EXPECT_EQ(rows->Rows()->Header(0), QStringLiteral("账单号"));
    EXPECT_EQ(rows->columnWidth(0), 140);
}

// The palette keys the header sections are drawn with, as the program's style.
class SectionPalettes : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Notes the palette key, then hands the call on unchanged, so the headers look as they would
    // under the wrapped style.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_HeaderSection)
            keys.insert(option->palette.cacheKey());
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    // Mutable because drawControl is const. Being a set, it folds repeated paints with one palette
    // into a single entry, so its size is the number of different palettes seen.
    mutable std::set<qint64> keys;
};

// Qt's style keeps a picture of each header section it draws under a name
// that holds the palette's key: lists opened one after another draw from
// the same pictures only when their headers hand the style the same palette.
TEST(DialogControlsTest, ReportListsOpenedOneAfterAnotherDrawTheirGreyHeadersWithOnePalette)
{
    // The name is read before the style is replaced, as setStyle deletes the style it replaces. It
    // serves twice: for the style being wrapped and for restoring an ordinary one at the end.
    const QString styleName = QApplication::style()->name();
    // The proxy takes ownership of the style it wraps, so it gets a newly created one, not the
    // application's current instance. Once set, the recorder itself belongs to the application.
    auto* recorder = new SectionPalettes(QStyleFactory::create(styleName));
    QApplication::setStyle(recorder);
    // Overwritten at each sample, so the check at the end sees the row list header of the third
    // dialog. The three channel differences are summed: a drawn (222, 222, 222) gives 4 + 4 + 4 =
    // 12 and still passes.
    QColor drawn;
    // Each dialog is destroyed before the next opens, as when a user opens lists in turn. Three
    // rounds with two headers each could leave up to six keys if every header built its own
    // palette.
    for (int opened = 0; opened < 3; ++opened) {
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        QTreeWidget* items = platform::NumberedList(&dialog, 1012, {{QStringLiteral("牌号"), 140}});
        platform::RowListView* rows = platform::NumberedRowList(
            &dialog, 1041, {{QStringLiteral("账单号"), 140}, {QStringLiteral("金额"), 80}});
        layout->addWidget(items);
        layout->addWidget(rows);
        dialog.resize(400, 300);
        dialog.show();
        for (QHeaderView* header : {items->header(), rows->horizontalHeader()}) {
            // grab() renders the header at once, which sends its sections through the recorder
            // without waiting for a paint event.
            const QImage image = header->grab().toImage();
            ASSERT_FALSE(image.isNull());
            // Right of the first title, inside its section.
            drawn = image.pixelColor(120, image.height() / 2);
        }
    }
    // Copied before the style is replaced: the next setStyle deletes the recorder and its set with
    // it.
    const std::set<qint64> keys = recorder->keys;
    QApplication::setStyle(QStyleFactory::create(styleName));
    EXPECT_EQ(keys.size(), 1u);
    // The sections are drawn in the grey.
    EXPECT_LE(std::abs(drawn.red() - 226) + std::abs(drawn.green() - 226) + std::abs(drawn.blue() - 226), 12)
        << drawn.name().toStdString();
}

// One typing case: the limit in GBK bytes, the text typed and the text that must remain, both in
// UTF-8. The name becomes part of the gtest test name, so it must be unique and hold just letters,
// digits or underscores.
struct LimitCase {
    const char* name;
    int bytes;
    const char* typed;
    const char* kept;
};

class GbkLimitTest : public ::testing::TestWithParam<LimitCase> {};

// Types a text one character at a time, Chinese included.
void Type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // The character travels as the event's text, which is what a line edit inserts, so no key
        // code is needed. The loop sends one UTF-16 unit per key press, which is a whole character
        // for the texts used here.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

TEST_P(GbkLimitTest, TypingStopsAtTheColumnSize)
{
    QLineEdit edit;
    platform::LimitGbkBytes(&edit, GetParam().bytes);
    Type(&edit, QString::fromUtf8(GetParam().typed));
    EXPECT_EQ(edit.text(), QString::fromUtf8(GetParam().kept));
    EXPECT_LE(platform::GbkLength(edit.text()), GetParam().bytes);
}

// In the third case a and b take 2 bytes and 中 brings them to 4. 文 would make 6, over the limit of
// 5, and is refused, yet x still fits as the fifth byte. A refused character thus does not end the
// typing.
INSTANTIATE_TEST_SUITE_P(Texts, GbkLimitTest,
                         ::testing::Values(LimitCase{"fits", 6, "ab中文", "ab中文"},
                                           LimitCase{"latinStopsAtTheLimit", 3, "abcdef", "abc"},
                                           LimitCase{"characterBeyondTheLimitIsLeftOut", 5, "ab中文x", "ab中x"},
                                           LimitCase{"emptyLimit", 0, "a", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GbkLimit, PastedAndSetTextsAreCutAtAWholeCharacter)
{
    QLineEdit edit;
    edit.setText(QStringLiteral("豪华贵宾包厢一号"));
    // Setting the limit also cuts what the edit already holds. Three characters take 6 bytes and a
    // fourth would make 8, so 7 leaves one byte unused instead of half a character.
    platform::LimitGbkBytes(&edit, 7);
    EXPECT_EQ(edit.text(), QStringLiteral("豪华贵")) << "a text set before the limit";
    edit.clear();
    edit.insert(QStringLiteral("A豪华贵宾"));
    // The one-byte A shifts the sum: 1 + 3 * 2 = 7 fills the limit exactly.
    EXPECT_EQ(edit.text(), QStringLiteral("A豪华贵"));
    edit.setText(QString(60, QLatin1Char('9')));
    EXPECT_EQ(edit.text(), QString(7, QLatin1Char('9')));
}

// A dialog with an edit, two buttons and the keyboard policy.
class KeysDialog : public QDialog {
public:
    // Button clicks and handler calls are counted apart, so a test can tell which way a key went.
    // The handlers just count and never close the dialog. Without them DialogKeys gets null for
    // both.
    explicit KeysDialog(bool withHandlers)
    {
        edit = platform::NumberedEdit(this, 1149);
        const platform::OkCancelRow row = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
        ok = row.ok;
        cancel = row.cancel;
        connect(ok, &QPushButton::clicked, this, [this] { ++okClicks; });
        connect(cancel, &QPushButton::clicked, this, [this] { ++cancelClicks; });
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(edit);
        layout->addLayout(row.layout);
        if (withHandlers)
            keys = new platform::DialogKeys(this, [this] { ++enters; }, [this] { ++escapes; });
        else
            keys = new platform::DialogKeys(this, nullptr, nullptr);
    }
    QLineEdit* edit = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    platform::DialogKeys* keys = nullptr;
    int okClicks = 0;
    int cancelClicks = 0;
    int enters = 0;
    int escapes = 0;
};

// Key and focus tests need the window to be active, as a widget gets keyboard focus in an active
// window. The function has to return void because ASSERT_TRUE returns from it on failure.
void ShowActive(QDialog& dialog)
{
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

TEST(DialogKeysTest, EnterRunsOkAndEscRunsCancelFromAnyControl)
{
    KeysDialog dialog(true);
    ShowActive(dialog);
    dialog.edit->setFocus();
    QTest::keyClick(dialog.edit, Qt::Key_Return);
    // The keypad's Enter is a different key code from Return and carries its own modifier, so both
    // are tried.
    QTest::keyClick(dialog.edit, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(dialog.enters, 2);
    QTest::keyClick(dialog.edit, Qt::Key_Escape);
    EXPECT_EQ(dialog.escapes, 1);
    EXPECT_TRUE(dialog.isVisible()) << "the handlers decide whether the dialog closes";
    // The policy calls the handlers directly and does not click the buttons, so code tied to
    // clicked() does not run for these keys.
    EXPECT_EQ(dialog.okClicks + dialog.cancelClicks, 0);
}

// A focused button takes Enter for itself, even Cancel. The Enter handler must not run as well, or
// one key would both cancel and confirm.
TEST(DialogKeysTest, EnterOnAButtonPressesThatButton)
{
    KeysDialog dialog(true);
    ShowActive(dialog);
    dialog.cancel->setFocus();
    QTest::keyClick(dialog.cancel, Qt::Key_Return);
    EXPECT_EQ(dialog.cancelClicks, 1);
    EXPECT_EQ(dialog.enters, 0);
}

// With a null Enter handler the key is without effect: no button is clicked and the dialog stays
// open. With a null Esc handler the dialog is rejected, which hides it.
TEST(DialogKeysTest, WithoutHandlersEnterDoesNothingAndEscRejects)
{
    KeysDialog dialog(false);
    ShowActive(dialog);
    QTest::keyClick(dialog.edit, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.okClicks, 0);
    QTest::keyClick(dialog.edit, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(DialogKeysTest, AcceleratorWinsOverTheFocusedControlsOwnUseOfTheKey)
{
    KeysDialog dialog(true);
    int adds = 0;
    dialog.keys->AddAccelerator(QKeySequence(Qt::CTRL | Qt::Key_A), [&] { ++adds; });
    auto* list = new QTreeWidget(&dialog); // made after the accelerator, watched once shown
    dialog.layout()->addWidget(list);
    ShowActive(dialog);
    // The edit needs some text, since selecting all of an empty edit would leave nothing selected
    // and the check below would prove nothing.
    dialog.edit->setText(QStringLiteral("001"));
    dialog.edit->setFocus();
    QTest::keyClick(dialog.edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(adds, 1);
    EXPECT_FALSE(dialog.edit->hasSelectedText()) << "Ctrl+A did not select the edit's text";
    list->setFocus();
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(adds, 2);
    // Other keys keep their use.
    QTest::keyClick(dialog.edit, Qt::Key_B);
    // setText left the cursor at the end, so b is appended. Had Ctrl+A selected the text, typing
    // would have replaced it and left "b".
    EXPECT_EQ(dialog.edit->text(), QStringLiteral("001b"));
}

} // namespace

// A settlement dialog in small: a shown name, the cash typed, a print and a
// settle button, the OK handler settling as some suite dialogs do.
class SettleDialog : public QDialog {
public:
    // The fields are created in the order they are laid out, and Qt's tab order follows creation:
    // name, cash, card, print, settle. The name is read-only before SettlementKeyboard exists,
    // while the card stays writable so that a test can change it later.
    explicit SettleDialog(bool withDefault)
    {
        name = platform::NumberedEdit(this, 1103);
        name->setReadOnly(true);
        cash = platform::NumberedEdit(this, 1263);
        card = platform::NumberedEdit(this, 1124);
        print = platform::NumberedButton(this, 1055, QStringLiteral("打印账单(F4)"));
        settle = platform::NumberedButton(this, 1053, QStringLiteral("结账(F2)"));
        connect(print, &QPushButton::clicked, this, [this] { ++prints; });
        connect(settle, &QPushButton::clicked, this, [this] { ++settles; });
        auto* layout = new QVBoxLayout(this);
        for (QWidget* widget : std::initializer_list<QWidget*>{name, cash, card, print, settle})
            layout->addWidget(widget);
        // An Enter that reached this handler would count as a settlement. It is there so that the
        // tests can show SettlementKeyboard, made after it, keeping a stray Enter away from it.
        new platform::DialogKeys(this, [this] { ++settles; }, nullptr);
        // Null stands for a dialog without a default button.
        new platform::SettlementKeyboard(this, withDefault ? print : nullptr);
    }
    QLineEdit* name = nullptr;
    QLineEdit* cash = nullptr;
    QLineEdit* card = nullptr;
    QPushButton* print = nullptr;
    QPushButton* settle = nullptr;
    int prints = 0;
    int settles = 0;
};

TEST(SettlementKeyboardTest, TabPassesReadOnlyFieldsAlsoOnesThatTurnReadOnlyLater)
{
    SettleDialog dialog(true);
    ShowActive(dialog);
    EXPECT_FALSE(platform::InTabChain(dialog.name));
    EXPECT_TRUE(platform::InTabChain(dialog.cash));
    // Settle is last in the chain, so Tab wraps round to the name and has to go on to the cash.
    dialog.settle->setFocus();
    QTest::keyClick(dialog.settle, Qt::Key_Tab);
    EXPECT_EQ(dialog.focusWidget(), dialog.cash) << "the shown name is passed by";
    // The read-only state changes after the keyboard was set up and must count at once: Tab from
    // the cash now skips the card and lands on print. Making the card writable again puts it back
    // in the chain.
    dialog.card->setReadOnly(true);
    EXPECT_FALSE(platform::InTabChain(dialog.card));
    QTest::keyClick(dialog.cash, Qt::Key_Tab);
    EXPECT_EQ(dialog.focusWidget(), dialog.print);
    dialog.card->setReadOnly(false);
    EXPECT_TRUE(platform::InTabChain(dialog.card));
}

// prints is the number of print clicks expected after two stray Enters, one from the main keys and
// one from the keypad: 2 with the default button, 0 without.
struct StrayEnterCase {
    const char* name;
    bool withDefault;
    int prints;
};

class SettlementStrayEnter : public ::testing::TestWithParam<StrayEnterCase> {};

TEST_P(SettlementStrayEnter, PressesTheDefaultButtonAndNeverSettles)
{
    SettleDialog dialog(GetParam().withDefault);
    ShowActive(dialog);
    EXPECT_EQ(dialog.print->isDefault(), GetParam().withDefault);
    EXPECT_FALSE(dialog.settle->isDefault());
    dialog.cash->setFocus();
    QTest::keyClick(dialog.cash, Qt::Key_Return);
    QTest::keyClick(dialog.cash, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(dialog.prints, GetParam().prints);
    EXPECT_EQ(dialog.settles, 0);
    EXPECT_TRUE(dialog.isVisible());
    // A disabled default button makes Enter do nothing.
    dialog.print->setEnabled(false);
    QTest::keyClick(dialog.cash, Qt::Key_Return);
    // The count stays where the two earlier Enters left it, and the key must not fall through to
    // the settling handler either.
    EXPECT_EQ(dialog.prints, GetParam().prints);
    EXPECT_EQ(dialog.settles, 0);
    // On the settle button itself, Enter is as deliberate as a click.
    dialog.settle->setFocus();
    QTest::keyClick(dialog.settle, Qt::Key_Return);
    // Exactly one: the button's click counts, and the dialog's Enter handler, which also settles,
    // does not run on top of it.
    EXPECT_EQ(dialog.settles, 1);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, SettlementStrayEnter,
                         ::testing::Values(StrayEnterCase{"PrintIsTheDefault", true, 2},
                                           StrayEnterCase{"NoDefault", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });
