// The context's helpers that do not touch the database: pinyin initials,
// GUID keys, binary values and text to float.

#include <Varnik/Global.h>
#include <Varnik/LoginName.h>

#include <platform/Gbk.h>

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Takes a zero-terminated literal of raw GBK bytes, so a zero byte inside it would cut the text
// short.
QString Gbk(const char* bytes)
{
    return platform::FromGbk(QByteArray(bytes));
}

// One row of the GetJp table. The name becomes the suffix of the test's name, so it has to be
// unique among the rows and made of letters and digits.
struct JpCase {
    const char* name;
    QString text;
    QString initials;
};

class GetJpTest : public ::testing::TestWithParam<JpCase> {};

TEST_P(GetJpTest, GivesTheInitials)
{
    CGlobal global;
    // QString compares a null string and an empty one as equal, so the rows expecting QString()
    // pass whichever of the two GetJp returns.
    EXPECT_EQ(global.GetJp(GetParam().text), GetParam().initials);
}

// GetJp reads the GBK bytes two at a time, and its result ends at the first pair that has no
// initial. In levelTwoSecond the pairs are D5C5, D8A1 and C8FD: the first gives z, the second has
// no initial, and the s that C8FD gives in zhangSan no longer appears. In leadingLetter the letter
// shifts the pairing to 61D5, C5C8 and a lone FD, so nothing comes out. longText has 300
// characters but yields 254 initials, which is the longest result.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetJpTest,
    ::testing::Values(JpCase{"zhangSan", Gbk("\xD5\xC5\xC8\xFD"), QStringLiteral("zs")},
                      JpCase{"zhongGuoRen", Gbk("\xD6\xD0\xB9\xFA\xC8\xCB"), QStringLiteral("zgr")},
                      JpCase{"empty", QString(), QString()},
                      // The odd last byte has no partner and is left out.
                      JpCase{"oddByteCount", Gbk("\xD5\xC5\xC8\xFD") + QStringLiteral("a"), QStringLiteral("zs")},
                      // A single-byte character pairs with its neighbour.
                      JpCase{"leadingLetter", QStringLiteral("a") + Gbk("\xD5\xC5\xC8\xFD"), QString()},
                      JpCase{"levelTwoSecond", Gbk("\xD5\xC5\xD8\xA1\xC8\xFD"), QStringLiteral("z")},
                      JpCase{"firstGapSecond", Gbk("\xD5\xC5\xCB\xF5\xC8\xFD"), QStringLiteral("z")},
                      JpCase{"secondGapSecond", Gbk("\xD5\xC5\xD1\xA0\xC8\xFD"), QStringLiteral("z")},
                      JpCase{"fullWidthFirst", Gbk("\xA3\xA1\xD5\xC5"), QString()},
                      JpCase{"longText", Gbk("\xD5\xC5").repeated(300), QStringLiteral("z").repeated(254)}),
    [](const ::testing::TestParamInfo<JpCase>& info) { return std::string(info.param.name); });

struct ConvertCase {
    const char* name;
    // The first GBK byte is the high half and the second the low half, so the bytes D8 A1 are the
    // code 0xD8A1.
    unsigned short code;
    // A zero character, not the digit '0', stands for a code without an initial.
    char initial;
};

class ConvertTest : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertTest, FindsTheInitialOfACode)
{
    CGlobal global;
    EXPECT_EQ(global.convert(GetParam().code), GetParam().initial);
}

// The rows sit on the edges of the ranges, where a wrong bound would show. Codes from 0xB0A1 to
// 0xD7F9 can have an initial, except in two gaps: one between 0xCBF0 (the last s) and 0xCBFA (the
// first t), the other between 0xD188 (the last x) and 0xD1B9 (the first y). One step outside,
// 0xB0A0 and 0xD7FA already give zero.
INSTANTIATE_TEST_SUITE_P(Cases, ConvertTest,
                         ::testing::Values(ConvertCase{"belowLevelOne", 0xB0A0, 0},
                                           ConvertCase{"firstOfA", 0xB0A1, 'a'},
                                           ConvertCase{"lastOfS", 0xCBF0, 's'},
                                           ConvertCase{"inFirstGap", 0xCBF5, 0},
                                           ConvertCase{"firstOfT", 0xCBFA, 't'},
                                           ConvertCase{"lastOfX", 0xD188, 'x'},
                                           ConvertCase{"inSecondGap", 0xD1A0, 0},
                                           ConvertCase{"firstOfY", 0xD1B9, 'y'},
                                           ConvertCase{"lastOfZ", 0xD7F9, 'z'},
                                           ConvertCase{"pastLevelOne", 0xD7FA, 0},
                                           ConvertCase{"levelTwo", 0xD8A1, 0},
                                           ConvertCase{"ascii", 0x4142, 0}),
                         [](const ::testing::TestParamInfo<ConvertCase>& info) { return std::string(info.param.name); });

TEST(InTest, BoundsAreInclusive)
{
    CGlobal global;
    // The two bounds come first and the value to test last, so this asks whether 10 lies in 10 to
    // 20.
    EXPECT_TRUE(global.In(10, 20, 10));
    EXPECT_TRUE(global.In(10, 20, 20));
    EXPECT_FALSE(global.In(10, 20, 9));
    EXPECT_FALSE(global.In(10, 20, 21));
}

TEST(GuidTextTest, ThirtyTwoLowercaseHexDigitsNewEveryCall)
{
    CGlobal global;
    // The key is bare hex digits: braces, hyphens or capitals, as GUIDs are often written, would
    // fail the match.
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString guid = global.Afx_GetGUIDStr();
        // ASSERT leaves the test at the first malformed key, so a wrong format is reported once
        // and not a thousand times.
        ASSERT_TRUE(form.match(guid).hasMatch()) << guid.toStdString();
        seen.insert(guid);
    }
    // A set keeps equal keys once, so a single repeat would bring the size down to 999.
    EXPECT_EQ(seen.size(), 1000);
}

TEST(BinaryValueTest, EmptyFileGivesNoArrayAndStaysAsItWas)
{
    CGlobal global;
    QByteArray file;
    // isNull asks for more than isEmpty: an array that is empty but not null would fail here. A
    // null file pointer, tried below, has to give the same null array.
    EXPECT_TRUE(global.MemFile2SafeArray(&file).isNull());
    EXPECT_TRUE(file.isEmpty());
    EXPECT_TRUE(global.MemFile2SafeArray(nullptr).isNull());
}

TEST(BinaryValueTest, FileBytesMoveIntoTheArray)
{
    CGlobal global;
    QByteArray picture(1000, '\0');
    // The product is cut to one byte, so the pattern runs through all 256 values and starts over,
    // with zero bytes at 0, 256, 512 and 768. A transfer that stopped at a zero byte would
    // therefore be caught.
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<char>(i * 7);
    // A separate QByteArray keeps the expected bytes in picture when the call empties file.
    QByteArray file = picture;
    const QByteArray array = global.MemFile2SafeArray(&file);
    EXPECT_EQ(array, picture);
    EXPECT_TRUE(file.isEmpty());
}

TEST(BinaryValueTest, ArrayBytesBecomeTheFile)
{
    CGlobal global;
    const QByteArray array("0123456789");
    QByteArray file("old content");
    // A count of 0 means the whole array, and 1 is the success result. The old content is
    // replaced, not added to.
    EXPECT_EQ(global.SafeArray2MemFile(array, &file, 0), 1);
    EXPECT_EQ(file, array);
    // A count above 0 takes that many bytes from the front: 4 of the 10 leave "0123", and the file
    // shrinks to fit.
    EXPECT_EQ(global.SafeArray2MemFile(array, &file, 4), 1);
    EXPECT_EQ(file, QByteArray("0123"));
}

TEST(BinaryValueTest, CountBeyondTheArrayFailsAndLeavesTheFile)
{
    CGlobal global;
    QByteArray file("old");
    // The array holds 10 bytes, so a count of 11 is refused outright and not cut down to 10.
    EXPECT_EQ(global.SafeArray2MemFile(QByteArray("0123456789"), &file, 11), 0);
    // Although 0 otherwise means the whole array, an empty array is a failure and does not clear
    // the file.
    EXPECT_EQ(global.SafeArray2MemFile(QByteArray(), &file, 0), 0);
    EXPECT_EQ(global.SafeArray2MemFile(QByteArray("0123"), nullptr, 0), 0);
    // One check after the calls is enough, since a write by either of the first two would still
    // show here.
    EXPECT_EQ(file, QByteArray("old"));
}

struct FloatCase {
    const char* name;
    // Read as UTF-8, which matters for the row whose number is followed by a Chinese character.
    const char* text;
    float value;
};

class StringTofloatTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(StringTofloatTest, ReadsTheLeadingNumber)
{
    CGlobal global;
    // EXPECT_FLOAT_EQ allows a difference of a few units in the last place, so the rows do not
    // demand a bit-exact result.
    EXPECT_FLOAT_EQ(global.StringTofloat(QString::fromUtf8(GetParam().text)), GetParam().value);
}

// Leading blanks are skipped and reading stops at the first character that cannot continue the
// number: "1,5" gives 1, because the comma is neither a decimal point nor a separator. An exponent
// is understood, so "-1.5e2" is -1.5 times 100, or -150. Text without a number gives 0, which a
// caller cannot tell from a typed "0".
INSTANTIATE_TEST_SUITE_P(Cases, StringTofloatTest,
                         ::testing::Values(FloatCase{"decimal", "12.5", 12.5f},
                                           FloatCase{"letters", "abc", 0.0f},
                                           FloatCase{"empty", "", 0.0f},
                                           FloatCase{"leadingBlanksAndTail", "  3.25元", 3.25f},
                                           FloatCase{"negativeExponent", "-1.5e2", -150.0f},
                                           FloatCase{"commaEndsTheNumber", "1,5", 1.0f},
                                           FloatCase{"narrowedToFloat", "0.1", 0.1f}),
                         [](const ::testing::TestParamInfo<FloatCase>& info) { return std::string(info.param.name); });

// Login names: the stored form and the comparison key.
struct LoginCase {
    const char* name;
    // Zero-terminated UTF-16, so U+0000 cannot be tried here. A character above U+FFFF, such as a
    // tag character, takes two units.
    const char16_t* typed;
    const char16_t* stored; // NormalizedLogin
    const char16_t* key;    // LoginKey
};

class LoginNameTest : public ::testing::TestWithParam<LoginCase> {};

TEST_P(LoginNameTest, NormalisesAndFolds)
{
    const QString typed = QString::fromUtf16(GetParam().typed);
    EXPECT_EQ(varnik::NormalizedLogin(typed), QString::fromUtf16(GetParam().stored));
    EXPECT_EQ(varnik::LoginKey(typed), QString::fromUtf16(GetParam().key));
    // The stored form is a fixed point, and looks like what was typed.
    EXPECT_EQ(varnik::NormalizedLogin(varnik::NormalizedLogin(typed)), varnik::NormalizedLogin(typed));
    // The key is the same whether it is made from the typed text or from the stored form, so a
    // stored login can be matched against a freshly typed one.
    EXPECT_EQ(varnik::LoginKey(varnik::NormalizedLogin(typed)), varnik::LoginKey(typed));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginNameTest,
    ::testing::Values(LoginCase{"plain", u"admin", u"admin", u"admin"},
                      LoginCase{"upperCase", u"ADMIN", u"ADMIN", u"admin"},
                      LoginCase{"fullWidth", u"\uFF41\uFF44\uFF4D\uFF49\uFF4E", u"admin", u"admin"},
                      LoginCase{"blanksAtBothEnds", u" \tadmin \u3000", u"admin", u"admin"},
                      LoginCase{"blankInside", u"wang li", u"wangli", u"wangli"},
                      LoginCase{"zeroWidthSpace", u"ad\u200Bmin", u"admin", u"admin"},
                      LoginCase{"zeroWidthJoiners", u"a\u200Cd\u200Dmin", u"admin", u"admin"},
                      LoginCase{"softHyphen", u"ad\u00ADmin", u"admin", u"admin"},
                      LoginCase{"controlCharacter", u"ad\u0001min\u007F", u"admin", u"admin"},
                      LoginCase{"lineSeparator", u"ad\u2028min", u"admin", u"admin"},
                      LoginCase{"hangulFiller", u"\u3164admin", u"admin", u"admin"},
                      LoginCase{"tagCharacter", u"admin\U000E0001", u"admin", u"admin"},
                      LoginCase{"dottedCapitalI", u"ADM\u0130N", u"ADM\u0130N", u"admin"},
                      LoginCase{"dotlessI", u"adm\u0131n", u"adm\u0131n", u"admin"},
                      LoginCase{"capitalIWithCombiningDot", u"ADMI\u0307N", u"ADM\u0130N", u"admin"},
                      LoginCase{"ligature", u"\uFB01le", u"file", u"file"},
                      LoginCase{"chinese", u"\u738B \u4E3D", u"\u738B\u4E3D", u"\u738B\u4E3D"},
                      LoginCase{"accentKept", u"Jos\u00E9", u"Jos\u00E9", u"jos\u00E9"},
                      LoginCase{"decomposedAccentComposed", u"Jose\u0301", u"Jos\u00E9", u"jos\u00E9"},
                      LoginCase{"nothingVisible", u"\u200B \u3000\uFEFF", u"", u""},
                      LoginCase{"khitanFiller", u"admin\U00016FE4", u"admin", u"admin"},
                      LoginCase{"unassignedInvisibleOperator", u"adm\u2065in", u"admin", u"admin"},
                      LoginCase{"unassignedSpecials", u"\uFFF0ad\uFFF8min", u"admin", u"admin"},
                      LoginCase{"interlinearAnnotation", u"\uFFF9ad\uFFFAmin\uFFFB", u"admin", u"admin"},
                      LoginCase{"objectReplacement", u"admin\uFFFC", u"admin", u"admin"},
                      LoginCase{"brailleBlank", u"ad\u2800min", u"admin", u"admin"},
                      LoginCase{"replacementCharacterDraws", u"admin\uFFFD", u"admin\uFFFD", u"admin\uFFFD"},
                      LoginCase{"privateUseDraws", u"admin\uE000", u"admin\uE000", u"admin\uE000"},
                      LoginCase{"unassignedTags", u"\U000E0000admin\U000E0080\U000E0FFF", u"admin", u"admin"},
                      LoginCase{"arabicLetterMark", u"ad\u061Cmin", u"admin", u"admin"},
                      LoginCase{"shorthandFormat", u"ad\U0001BCA0min", u"admin", u"admin"},
                      LoginCase{"musicalBeam", u"ad\U0001D173min", u"admin", u"admin"},
                      LoginCase{"leadingCombiningMark", u"\u0301admin", u"admin", u"admin"},
                      LoginCase{"leadingSpacingMark", u"\u093Eadmin", u"admin", u"admin"},
                      LoginCase{"leadingEnclosingMark", u"\u20DDadmin", u"admin", u"admin"},
                      LoginCase{"markAfterDroppedBlanks", u" \u200B\u0301admin", u"admin", u"admin"},
                      LoginCase{"onlyMarks", u"\u0301\u0308\u20DD", u"", u""},
                      LoginCase{"markOnALetterKept", u"Jose\u0301\u0301", u"Jos\u00E9\u0301", u"jos\u00E9\u0301"},
                      LoginCase{"pastTheIgnorableRange", u"admin\U000E1000", u"admin\U000E1000", u"admin\U000E1000"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every code point Unicode lists as Default_Ignorable_Code_Point, assigned
// or not, leaves no trace in a login; the code points around the ranges do.
TEST(LoginNameIgnorables, EveryDefaultIgnorableCodePointIsDropped)
{
    // Both ends belong to the range; a lone code point has first equal to last.
    struct Range {
        char32_t first;
        char32_t last;
    };
    const Range ranges[] = {{0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C}, {0x115F, 0x1160},
                            {0x17B4, 0x17B5}, {0x180B, 0x180F}, {0x200B, 0x200F}, {0x202A, 0x202E},
                            {0x2060, 0x206F}, {0x3164, 0x3164}, {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF},
                            {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x16FE4, 0x16FE4}, {0x1BCA0, 0x1BCA3},
                            {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF}};
    // The code point goes between letters on purpose. At either end a blank would be trimmed
    // anyway, and at the start a combining mark is dropped even if it is not ignorable, which
    // would spoil the check of the neighbours below.
    const auto login = [](char32_t c) {
        return QStringLiteral("ad") + QString::fromUcs4(&c, 1) + QStringLiteral("min");
    };
    int checked = 0;
    for (const Range& range : ranges) {
        // EXPECT lets the loop go on after a failure, so a run names each code point that was
        // kept, in hex.
        for (char32_t c = range.first; c <= range.last; ++c, ++checked)
            EXPECT_EQ(varnik::NormalizedLogin(login(c)), QStringLiteral("admin")) << std::hex << unsigned(c);
    }
    // Guards the table against a mistyped bound: the last range holds 4096 code points and the
    // others 79 together, which makes 4175. A changed range needs a new total.
    EXPECT_EQ(checked, 4175);
    // Neighbours that draw something stay.
    for (const char32_t c : {char32_t(0x034E), char32_t(0x17B6), char32_t(0xFFFD), char32_t(0x16FE3),
                             char32_t(0x1D172), char32_t(0xE1000)})
        EXPECT_NE(varnik::NormalizedLogin(login(c)), QStringLiteral("admin")) << std::hex << unsigned(c);
}

} // namespace

