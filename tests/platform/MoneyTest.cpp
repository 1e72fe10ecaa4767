// Money: cents, comparison and display; the amount parser with its field
// ranges; the edit helpers that show a refusal and keep texts within their
// column; times of day stored as text.

#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/AmountParser.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>
#include <platform/MoneyWhole.h>
#include <platform/TimeOfDay.h>

#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace {

// Checks amounts from arithmetic to the edit that takes them, in groups that stand alone. Rounding
// and comparison are held to fixed numbers, and the display to printf's text for the rounded
// amount. The parser runs through a table of texts, each with a field and either a value or a kind
// of refusal, and the same rules are then applied to computed values. The edit tests work on real
// QLineEdits, with a MessageBoxScript collecting the boxes a refusal raises. The tables are built
// once at start-up, and kParseCases points into strings defined just above it, so their order in
// the file matters.
TEST(MoneyTest, RoundsHalfAwayFromZeroAndShowsTwoDecimals)
{
    EXPECT_EQ(money::ToCents(12.345), 1235);
    EXPECT_EQ(money::ToCents(-12.345), -1235);
    // The sum is 0.30000000000000004 as a double; it still has to count as 30 cents.
    EXPECT_EQ(money::ToCents(0.1 + 0.2), 30);
    // The double nearest 2.675 lies slightly below it, so rounding its exact binary value would
    // give 2.67. The half is judged as the decimal a person reads.
    EXPECT_DOUBLE_EQ(money::RoundCents(2.675), 2.68);
    EXPECT_EQ(money::Format(95.5), QStringLiteral("95.50"));
    EXPECT_EQ(money::Format(-5.5), QStringLiteral("-5.50"));
    // An amount that rounds to nothing loses its minus sign too; "-0.00" would be wrong.
    EXPECT_EQ(money::Format(-0.001), QStringLiteral("0.00"));
    EXPECT_EQ(money::Format(1e8 - 0.01), QStringLiteral("99999999.99"));
}

// The display is written digit by digit; it must give the very text printf
// gives for the amount rounded to cents, whatever the amount.
struct ShownAmount {
    const char* name;
    double amount;
};

class MoneyFormatTest : public ::testing::TestWithParam<ShownAmount> {};

TEST_P(MoneyFormatTest, ShowsWhatPrintfShowsForTheRoundedAmount)
{
    const double amount = GetParam().amount;
    // The expected side goes through RoundCents first because printf rounds the exact binary
    // value: 2.675 printed directly gives 2.67, not 2.68. printf also writes a negative zero as
    // "-0.00", so the sign of tiny negative amounts is compared as well.
    EXPECT_EQ(money::Format(amount), QString::asprintf("%.02f", money::RoundCents(amount))) << amount;
}

// The amounts sit at the edges: half cents of both signs, carries through nines, the sizes around
// the largest exact amount, and values that are not finite. Each name becomes part of a test's
// name and has to be unique.
INSTANTIATE_TEST_SUITE_P(
    Amounts, MoneyFormatTest,
    ::testing::Values(ShownAmount{"zero", 0.0}, ShownAmount{"negativeZero", -0.0}, ShownAmount{"oneCent", 0.01},
                      ShownAmount{"minusOneCent", -0.01}, ShownAmount{"belowHalfACentNegative", -0.004},
                      ShownAmount{"halfACentNegative", -0.005}, ShownAmount{"halfACent", 0.005},
                      ShownAmount{"tenCents", 0.1}, ShownAmount{"sumOfTenthAndFifth", 0.1 + 0.2},
                      ShownAmount{"halfUpFromBinary", 2.675}, ShownAmount{"halfDownNegative", -2.675},
                      ShownAmount{"halfOfThree", 1.005}, ShownAmount{"halfOfThreeNegative", -1.005},
                      ShownAmount{"wholeAmount", 95.5}, ShownAmount{"ninesCarry", 9.995},
                      ShownAmount{"ninesCarryNegative", -99.995}, ShownAmount{"manyDecimals", 123.456789},
                      ShownAmount{"hundredMillionLessACent", 1e8 - 0.01}, ShownAmount{"singlePrecisionSum", 16777217.0},
                      ShownAmount{"largeWithCents", 1234567890123.45},
                      ShownAmount{"lastDigitsExact", 9999999999999.99},
                      ShownAmount{"firstPrintedByPrintf", 10000000000000.0},
                      ShownAmount{"largestExact", money::kLargestExactAmount},
                      ShownAmount{"beyondExactNegative", -1e15}, ShownAmount{"huge", 1e300},
                      ShownAmount{"infinity", std::numeric_limits<double>::infinity()},
                      ShownAmount{"minusInfinity", -std::numeric_limits<double>::infinity()},
                      ShownAmount{"notANumber", std::numeric_limits<double>::quiet_NaN()}),
    [](const ::testing::TestParamInfo<ShownAmount>& info) { return std::string(info.param.name); });

TEST(MoneyTest, ShowsWhatPrintfShowsOverEveryMagnitude)
{
    // Cents and half cents from a hundredth to a hundred thousand billion, both signs.
    quint64 state = 88172645463325252ull;
    // The seed is fixed, so each run goes through the same 200000 amounts and a failure can be
    // repeated.
    for (int i = 0; i < 200000; ++i) {
        // An xorshift step. The state must not start at zero, as zero would stay zero for good.
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // 0 to 16, used as the power of ten that sets the magnitude.
        const int digits = int(state % 17);
        // Forty bits of the state divided by 2^40 give a fraction from 0 up to but not including
        // 1, which is then scaled: a half with digits = 3 gives 500.
        const double whole = double(state >> 20 & 0xFFFFFFFFFFull) / double(1ull << 40) * std::pow(10.0, digits);
        // Bit 0 picks the sign. Bit 1 picks whether the amount is moved to the nearest half cent,
        // where rounding is hardest: 1.2362 * 200 = 247.24, rounded to 247, gives 1.235.
        const double amount = (state & 1 ? -1.0 : 1.0) * (state & 2 ? std::round(whole * 200.0) / 200.0 : whole);
        // ASSERT ends the loop at the first difference, so one fault does not print thousands of
        // lines.
        ASSERT_EQ(money::Format(amount), QString::asprintf("%.02f", money::RoundCents(amount))) << amount;
    }
}

TEST(MoneyTest, WholeNumbersRoundHalfAwayFromZero)
{
    // 2.4999999999 shows "3" because cents come first: it is 2.50 in cents, and that half rounds
    // up. Rounded straight to a whole number it would be 2. -0.4 shows "0", without a sign.
    const struct {
        double amount;
        const char* shown;
    } cases[] = {{99.5, "100"}, {99.4, "99"},   {123.456, "123"}, {98.5, "99"}, {2.4999999999, "3"},
                 {0.0, "0"},    {-0.4, "0"},    {-2.5, "-3"},     {620.5, "621"}};
    for (const auto& c : cases)
        EXPECT_EQ(money::FormatWhole(c.amount), QString::fromLatin1(c.shown)) << c.amount;
}

TEST(MoneyTest, ComparesInWholeCents)
{
    // As doubles the two sides differ in the last bits; both are 30 cents.
    EXPECT_TRUE(money::SameCents(0.1 + 0.2, 0.3));
    EXPECT_EQ(money::CompareCents(620.51, 620.50), 1);
    // 620.504 rounds to 62050 cents, the same as 620.50, so the two compare equal.
    EXPECT_EQ(money::CompareCents(620.50, 620.504), 0);
    // The sign is judged after rounding: -0.004 is 0 cents and not negative, while -0.005 rounds
    // away from zero to -1 cent.
    EXPECT_FALSE(money::IsNegative(-0.004));
    EXPECT_TRUE(money::IsNegative(-0.005));
    EXPECT_TRUE(money::IsZero(0.004));
    EXPECT_TRUE(money::IsPositive(0.01));
}

// Values no parser lets through still convert without undefined behaviour.
TEST(MoneyTest, CentsOfValuesBeyondAnyFieldAreClamped)
{
    // 2^53, or 9007199254740992: up to here a double holds each whole number exactly.
    const qint64 limit = qint64(1) << 53;
    // NaN compares false with both limits, so clamping by comparison alone would let it through to
    // the integer conversion.
    EXPECT_EQ(money::ToCents(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(money::ToCents(std::numeric_limits<double>::infinity()), limit);
    EXPECT_EQ(money::ToCents(-std::numeric_limits<double>::infinity()), -limit);
    EXPECT_EQ(money::ToCents(1e308), limit);
    EXPECT_EQ(money::ToCents(-1e308), -limit);
    // One below the limit, so the largest exact amount is still told apart from a clamped one.
    EXPECT_EQ(money::ToCents(money::kLargestExactAmount), 9007199254740991);
}

struct ParseCase {
    const char* name;
    // UTF-8, and not owned: the text has to outlive the tests, as literals and the strings at
    // namespace scope do.
    const char* text;
    money::AmountField field;
    bool ok;
    double value; // when ok
    // None goes with ok = true only. A refused case that names no kind fails in the test's switch.
    enum Refusal { None, NotANumber, OutOfRange, TooManyDecimals } refusal;
};

void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.name;
}

class AmountParserTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(AmountParserTest, TakesOnlyRealAmountsOfTheField)
{
    const ParseCase& c = GetParam();
    // Read as UTF-8 because one case holds full-width digits.
    const money::ParsedAmount parsed = money::ParseAmount(QString::fromUtf8(c.text), c.field);
    EXPECT_EQ(parsed.ok, c.ok);
    if (c.ok) {
        EXPECT_DOUBLE_EQ(parsed.value, c.value);
        // "-0.00" is accepted as zero and has to come out without the sign. EXPECT_DOUBLE_EQ takes
        // -0.0 and 0.0 as equal, so the sign needs its own check.
        EXPECT_FALSE(std::signbit(parsed.value));
        EXPECT_TRUE(parsed.refusal.isEmpty());
        return;
    }
    // The whole text is compared. The range and decimals texts are built for the field, so a
    // refusal worded for another field fails too.
    switch (c.refusal) {
    case ParseCase::NotANumber: EXPECT_EQ(parsed.refusal, money::NotANumberText()); break;
    case ParseCase::OutOfRange: EXPECT_EQ(parsed.refusal, money::OutOfRangeText(c.field)); break;
    case ParseCase::TooManyDecimals: EXPECT_EQ(parsed.refusal, money::TooManyDecimalsText(c.field)); break;
    case ParseCase::None: ADD_FAILURE() << "a refusal needs its kind"; break;
    }
}

constexpr money::AmountField kPay = money::kPaymentField;
constexpr money::AmountField kRate = money::kRateField;
constexpr money::AmountField kCount = money::kQuantityField;

// "0." and `zeros` zeros, then `last` (nothing: the zeros end the text):
// from 323 zeros on the number is closer to zero than a double can be.
std::string PointZeros(const char* sign, int zeros, const char* last)
{
    // PointZeros("-", 2, "1") gives "-0.001".
    return std::string(sign) + "0." + std::string(std::size_t(zeros), '0') + last;
}

// This string and those below have to stay above kParseCases: objects of one source file are
// initialized in order, and the table takes their c_str() pointers. This one is 1e-323, which a
// double can still hold as a value above zero.
const std::string kNearZero322 = PointZeros("", 322, "1");
// 1e-324, less than half the smallest double above zero, so converting it gives plain zero. The
// decimals therefore have to be judged from the text, not from the converted value.
const std::string kNearZero323 = PointZeros("", 323, "1");
const std::string kNearZero400 = PointZeros("", 400, "7");
// substr(1) drops the leading "0", so the text begins with the point.
const std::string kNearZeroNoLeadingZero = PointZeros("", 323, "1").substr(1);
const std::string kNearZeroNegative = PointZeros("-", 323, "1");
const std::string kOnlyZeros = PointZeros("", 400, "");

// Where a text breaks more than one rule, the expected refusal shows which is judged first: a
// negative number with 324 decimals is out of range, not too long in decimals. Four hundred nines
// overflow a double but are still a number, so they are out of range as well. Zeros at the end do
// not count as decimals, and an exponent makes the text no number.
const ParseCase kParseCases[] = {
    {"whole", "236", kPay, true, 236, ParseCase::None},
    {"cents", "95.50", kPay, true, 95.5, ParseCase::None},
    {"blanksAround", "  12.5 ", kPay, true, 12.5, ParseCase::None},
    {"leadingPoint", ".5", kPay, true, 0.5, ParseCase::None},
    {"trailingPoint", "7.", kPay, true, 7, ParseCase::None},
    {"trailingZerosAreNotDecimals", "12.5000", kPay, true, 12.5, ParseCase::None},
    {"leadingZeros", "000000000000012", kPay, true, 12, ParseCase::None},
    {"plusSign", "+3", kPay, true, 3, ParseCase::None},
    {"zero", "0", kPay, true, 0, ParseCase::None},
    {"minusZero", "-0.00", kPay, true, 0, ParseCase::None},
    {"largestPayment", "99999999.99", kPay, true, 99999999.99, ParseCase::None},
    {"empty", "", kPay, false, 0, ParseCase::NotANumber},
    {"blank", "   ", kPay, false, 0, ParseCase::NotANumber},
    {"letters", "abc", kPay, false, 0, ParseCase::NotANumber},
    {"numberThenLetters", "12abc", kPay, false, 0, ParseCase::NotANumber},
    {"nan", "nan", kPay, false, 0, ParseCase::NotANumber},
    {"inf", "inf", kPay, false, 0, ParseCase::NotANumber},
    {"infinity", "-Infinity", kPay, false, 0, ParseCase::NotANumber},
    {"exponent", "1e308", kPay, false, 0, ParseCase::NotANumber},
    {"hexadecimal", "0x10", kPay, false, 0, ParseCase::NotANumber},
    {"thousandsSeparator", "1,000", kPay, false, 0, ParseCase::NotANumber},
    {"twoPoints", "1.2.3", kPay, false, 0, ParseCase::NotANumber},
    {"signOnly", "-", kPay, false, 0, ParseCase::NotANumber},
    {"pointOnly", ".", kPay, false, 0, ParseCase::NotANumber},
    {"fullWidthDigits", "１００", kPay, false, 0, ParseCase::NotANumber},
    {"negativePayment", "-100", kPay, false, 0, ParseCase::OutOfRange},
    {"negativeCent", "-0.01", kPay, false, 0, ParseCase::OutOfRange},
    {"paymentAboveLargest", "100000000", kPay, false, 0, ParseCase::OutOfRange},
    {"fourHundredDigits", "9999999999999999999999999999999999999999999999999999999999999999999999999999999999"
                          "9999999999999999999999999999999999999999999999999999999999999999999999999999999999"
                          "9999999999999999999999999999999999999999999999999999999999999999999999999999999999"
                          "9999999999999999999999999999999999999999999999999999999999999999999999999999999999"
                          "99999999999999999999999999999999999999999999999999999999999999999999999999999999",
     kPay, false, 0, ParseCase::OutOfRange},
    {"threeDecimals", "12.345", kPay, false, 0, ParseCase::TooManyDecimals},
    // Decimals a double cannot hold are still too many decimals, not no number.
    {"nearZero322Zeros", kNearZero322.c_str(), kPay, false, 0, ParseCase::TooManyDecimals},
    {"nearZero323Zeros", kNearZero323.c_str(), kPay, false, 0, ParseCase::TooManyDecimals},
    {"nearZero400Zeros", kNearZero400.c_str(), kPay, false, 0, ParseCase::TooManyDecimals},
    {"nearZeroWithoutLeadingZero", kNearZeroNoLeadingZero.c_str(), kPay, false, 0, ParseCase::TooManyDecimals},
    {"nearZeroRate", kNearZero323.c_str(), kRate, false, 0, ParseCase::TooManyDecimals},
    {"nearZeroBelowZero", kNearZeroNegative.c_str(), kPay, false, 0, ParseCase::OutOfRange},
    {"onlyZerosAfterThePoint", kOnlyZeros.c_str(), kPay, true, 0, ParseCase::None},
    {"rateOfOne", "1", kRate, true, 1, ParseCase::None},
    {"rateNinetyPercent", "0.9", kRate, true, 0.9, ParseCase::None},
    {"rateSixDecimals", "0.887512", kRate, true, 0.887512, ParseCase::None},
    {"rateFree", "0", kRate, true, 0, ParseCase::None},
    {"rateNegative", "-1", kRate, false, 0, ParseCase::OutOfRange},
    {"rateAboveOne", "1.01", kRate, false, 0, ParseCase::OutOfRange},
    {"rateSevenDecimals", "0.8875123", kRate, false, 0, ParseCase::TooManyDecimals},
    {"countHalf", "0.5", kCount, true, 0.5, ParseCase::None},
    {"countNegative", "-2", kCount, false, 0, ParseCase::OutOfRange},
    {"countTooLarge", "100000", kCount, false, 0, ParseCase::OutOfRange},
};

INSTANTIATE_TEST_SUITE_P(Texts, AmountParserTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A figure from another system (a pay-TV fee) may be a text of millions of
// digits; it is read in time that grows with its length, not faster.
TEST(AmountParserLongText, MillionsOfLeadingZerosAreReadAsTheNumber)
{
    // The zeros must neither count against the range nor slow the reading down; what remains is
    // 12.50.
    const money::ParsedAmount parsed =
        money::ParseAmount(QString(2'000'000, u'0') + QStringLiteral("12.50"), money::kPaymentField);
    EXPECT_TRUE(parsed.ok) << parsed.refusal.toStdString();
    EXPECT_DOUBLE_EQ(parsed.value, 12.5);
    // Two million nines are far beyond both the field and a double; the text has to be refused,
    // not wrapped or cut to something that fits.
    EXPECT_FALSE(money::ParseAmount(QString(2'000'000, u'9'), money::kPaymentField).ok);
}

TEST(AmountParserTest, RefusalsNameTheFieldsBounds)
{
    // These are the texts the user sees. The bounds are written as plain decimals, 99999999.99 in
    // full and 0 and 1 without decimals.
    EXPECT_EQ(money::OutOfRangeText(money::kPaymentField), QStringLiteral("请输入一个介于0和99999999.99之间的数字。"));
    EXPECT_EQ(money::OutOfRangeText(money::kRateField), QStringLiteral("请输入一个介于0和1之间的数字。"));
    EXPECT_EQ(money::TooManyDecimalsText(money::kPaymentField), QStringLiteral("小数位数不能超过2位。"));
}

// A value carried or computed rather than typed meets the rules of its
// shortest decimal text: what the parser would say of it.
TEST(AmountParserTest, AValueNotTypedIsJudgedAsItsShortestText)
{
    // An empty `told` means the value is accepted. 99999999.995 has too many decimals and is also
    // too large, and the range is told first. 1e17 is judged as a number although its shortest
    // form may use an exponent, which the parser refuses in typed text. Minus infinity counts as
    // no number, not as one below the range.
    const struct {
        double value;
        QString told;
    } cases[] = {
        {0.1, QString()},
        {12.5, QString()},
        {99999999.99, QString()},
        {0.1 + 0.2, money::TooManyDecimalsText(money::kPaymentField)}, // 0.30000000000000004
        {99999999.995, money::OutOfRangeText(money::kPaymentField)}, // above the largest amount
        {12.345, money::TooManyDecimalsText(money::kPaymentField)},
        {1e17, money::OutOfRangeText(money::kPaymentField)},
        {-0.01, money::OutOfRangeText(money::kPaymentField)},
        {std::nan(""), money::NotANumberText()},
        {-std::numeric_limits<double>::infinity(), money::NotANumberText()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(money::AmountRefusal(c.value, money::kPaymentField), c.told) << c.value;
}

TEST(EditInputTest, RefusalIsShownTheEditKeepsTheFocusAndTheValueStays)
{
    QDialog dialog;
    auto* edit = new QLineEdit(&dialog);
    // A value no step here would produce by chance, so it shows that a refused read leaves the
    // variable alone.
    double value = 7.0;
    {
        // Limited to this block, so the script made after it starts with no boxes and the last
        // check counts only the accepted read.
        platform::MessageBoxScript boxes;
        edit->setText(QStringLiteral("nan"));
        EXPECT_FALSE(platform::ReadAmountEdit(edit, money::kPaymentField, value));
        // ASSERT, because the next lines index the first box.
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, money::NotANumberText());
        EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("提示"));
        EXPECT_DOUBLE_EQ(value, 7.0);
        // The refused text is left selected, so the next key replaces it.
        EXPECT_EQ(edit->selectedText(), QStringLiteral("nan"));
    }
    platform::MessageBoxScript boxes;
    edit->setText(QStringLiteral("12.5"));
    EXPECT_TRUE(platform::ReadAmountEdit(edit, money::kPaymentField, value));
    EXPECT_DOUBLE_EQ(value, 12.5);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// The box of a refusal takes the focus; when the window gives it back the
// refused text is selected again, so the next key replaces it, whatever
// moved the caret in between. A click into the edit leaves the caret alone.
TEST(EditInputTest, ARefusedEditSelectsItsTextWhenItsWindowComesBack)
{
    QDialog dialog;
    auto* edit = new QLineEdit(&dialog);
    double value = 0.0;
    platform::MessageBoxScript boxes;
    edit->setText(QStringLiteral("0.00476"));
    EXPECT_FALSE(platform::ReadAmountEdit(edit, money::kPaymentField, value));
    // setText drops the selection the refusal made, standing in for whatever moves the caret
    // before the window comes back.
    edit->setText(QStringLiteral("0.00"));
    EXPECT_FALSE(edit->hasSelectedText());
    // The event is sent by hand with the reason Qt gives when a window becomes active, so the test
    // does not depend on a real window being activated.
    QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(edit, &back);
    // With the text selected again the keys replace it. Without that they would be added to "0.00"
    // and give "0.00476", the very text that was refused.
    QTest::keyClicks(edit, QStringLiteral("476"));
    EXPECT_EQ(edit->text(), QStringLiteral("476"));
    EXPECT_TRUE(platform::ReadAmountEdit(edit, money::kPaymentField, value));
    EXPECT_DOUBLE_EQ(value, 476.0);

    QFocusEvent click(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(edit, &click);
    EXPECT_FALSE(edit->hasSelectedText());
    // Asked again for the same edit, it keeps the one watcher it has.
    const qsizetype children = edit->children().size();
    // The refusal above has already set up the watching, so two further calls must add no child
    // object to the edit.
    platform::SelectAllOnReturn(edit);
    platform::SelectAllOnReturn(edit);
    EXPECT_EQ(edit->children().size(), children);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

// A field focused after its window showed (what the window loaded shown
// since) takes the keys typed in place of the value it shows, through the
// widget it hands its focus to too; one that is no edit only gets the focus.
TEST(EditInputTest, AFieldFocusedForTypingTakesTheKeysInPlaceOfItsValue)
{
    QDialog dialog;
    auto* first = new QLineEdit(&dialog);
    auto* cash = new QLineEdit(&dialog);
    auto* picker = new QWidget(&dialog);
    auto* initials = new QLineEdit(picker);
    // Focus given to `picker` lands on `initials`, so the selecting has to follow the proxy and
    // not stop at the outer widget.
    picker->setFocusProxy(initials);
    auto* button = new QPushButton(QStringLiteral("结账"), &dialog);
    dialog.show();
    first->setFocus();
    // Set after the dialog is shown, so the new value is not selected when the focus arrives.
    cash->setText(QStringLiteral("0.00"));
    platform::FocusForTyping(cash);
    // The dialog's own focus widget is asked, not the application's, since it is known even when
    // the window is not active.
    EXPECT_EQ(dialog.focusWidget(), cash);
    // Without the selection the keys would be added to the value and give "0.00476".
    QTest::keyClicks(dialog.focusWidget(), QStringLiteral("476"));
    EXPECT_EQ(cash->text(), QStringLiteral("476"));

    initials->setText(QStringLiteral("cs"));
    platform::FocusForTyping(picker);
    EXPECT_EQ(dialog.focusWidget(), initials);
    QTest::keyClicks(dialog.focusWidget(), QStringLiteral("pj"));
    EXPECT_EQ(initials->text(), QStringLiteral("pj"));

    platform::FocusForTyping(button);
    EXPECT_EQ(dialog.focusWidget(), button);
    // Null is accepted and leaves the focus where it was.
    platform::FocusForTyping(nullptr);
    EXPECT_EQ(dialog.focusWidget(), button);
    dialog.hide();
}

TEST(EditInputTest, TextEditStopsAtTheColumnsGbkSize)
{
    QLineEdit edit;
    // In GBK an ASCII letter takes one byte and a Chinese character two, so a limit in bytes
    // differs from QLineEdit's own limit in characters.
    platform::LimitGbkBytes(&edit, 5);
    QTest::keyClicks(&edit, QStringLiteral("ab"));
    edit.insert(QStringLiteral("备"));
    edit.insert(QStringLiteral("注"));
    QTest::keyClicks(&edit, QStringLiteral("c"));
    // "ab备" is 4 bytes: "注" would make 6 and is refused, "c" makes 5.
    EXPECT_EQ(edit.text(), QStringLiteral("ab备c"));
    // setText is cut to fit rather than refused. Each character here is two bytes, so two make 4
    // and a third would make 6: the text ends at 4 bytes, as half a character is never kept.
    edit.setText(QStringLiteral("房间房间"));
    EXPECT_EQ(edit.text(), QStringLiteral("房间"));
    edit.setText(QStringLiteral("abcdefgh"));
    EXPECT_EQ(edit.text(), QStringLiteral("abcde"));
}

struct TimeCase {
    const char* name;
    const char* text;
    QTime expected; // invalid: refused
};

void PrintTo(const TimeCase& c, std::ostream* out)
{
    *out << c.name;
}

class TimeOfDayTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeOfDayTest, ReadsTheFormsTheSuiteWrites)
{
    const TimeCase& c = GetParam();
    const QTime time = platform::ParseTimeOfDay(QString::fromUtf8(c.text));
    // Validity is compared first, so a text wrongly taken or refused shows as that; the times are
    // compared only where one is expected.
    EXPECT_EQ(time.isValid(), c.expected.isValid());
    if (c.expected.isValid()) {
        EXPECT_EQ(time, c.expected);
    }
}

// The hour may have one digit but the minute needs two: "8:30" is taken, "18:0" is not. Blanks
// around the text are ignored, while letters after it refuse the whole. "24:00" is refused, not
// read as midnight.
const TimeCase kTimeCases[] = {
    {"withSeconds", "18:00:00", QTime(18, 0)},
    {"hourAndMinute", "18:00", QTime(18, 0)},
    {"oneDigitHour", "8:30", QTime(8, 30)},
    {"secondsKept", "23:59:59", QTime(23, 59, 59)},
    {"midnight", "00:00", QTime(0, 0)},
    {"blanksAround", " 08:00:00 ", QTime(8, 0)},
    {"empty", "", QTime()},
    {"hourOnly", "18", QTime()},
    {"hour24", "24:00", QTime()},
    {"minute60", "12:60", QTime()},
    {"letters", "ab:cd", QTime()},
    {"dotted", "18.00", QTime()},
    {"oneDigitMinute", "18:0", QTime()},
    {"trailingText", "18:00pm", QTime()},
};

INSTANTIATE_TEST_SUITE_P(Texts, TimeOfDayTest, ::testing::ValuesIn(kTimeCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
