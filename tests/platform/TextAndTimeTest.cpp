// GBK text, dates and spans, device names.

#include <platform/DateTime.h>
#include <platform/Devices.h>
#include <platform/Gbk.h>
#include <platform/PasswordHash.h>

#include <gtest/gtest.h>

using namespace platform;

// Checks the platform's text, time, device-name and password helpers by comparing their results
// for fixed inputs with exact expected values. The tests share no state, so they can run in any
// order. Where a conversion has an inverse (GBK text, automation dates, spans added to and taken
// from a moment), both directions are checked. The table tests use EXPECT and print the input, so
// one failing case is named and does not hide those after it.
TEST(GbkTest, ConvertsMeasuresAndCutsWithoutSplittingCharacters)
{
    const QString text = QStringLiteral("房间A101");
    // The literal is split because a hex escape takes every hex digit after it: unsplit, the A101
    // would be read as part of \xe4.
    EXPECT_EQ(ToGbk(text), QByteArray("\xb7\xbf\xbc\xe4" "A101"));
    EXPECT_EQ(FromGbk(ToGbk(text)), text);
    // The length is in GBK bytes, not characters: two Chinese characters at 2 bytes each plus 4
    // ASCII bytes give 8, while the QString holds 6.
    EXPECT_EQ(GbkLength(text), 8);

    struct Case {
        QString text;
        int limit;
        QString expected;
    };
    const std::vector<Case> cases{
        {QStringLiteral("abcdef"), 4, QStringLiteral("abcd")},
        {QStringLiteral("房间A101"), 3, QStringLiteral("房")},   // the second character straddles
        {QStringLiteral("房间A101"), 4, QStringLiteral("房间")},
        {QStringLiteral("房间A101"), 8, QStringLiteral("房间A101")},
        {QStringLiteral("房间A101"), 0, QString()},
        {QStringLiteral("a房"), 2, QStringLiteral("a")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CutGbk(c.text, c.limit), c.expected) << c.text.toStdString() << " " << c.limit;
        // Cutting bytes that are already encoded must stop at the same character as cutting the
        // text, so both forms share one table.
        EXPECT_EQ(CutGbkBytes(ToGbk(c.text), c.limit), ToGbk(c.expected));
    }
    // A half character at the end of received bytes is dropped, not garbled.
    EXPECT_EQ(FromGbk(QByteArray("AB\xb7")), QStringLiteral("AB"));
}

TEST(DateTimeTest, FormatsInTheSuitesForms)
{
    const QDateTime moment(QDate(2026, 3, 7), QTime(9, 5, 4));
    EXPECT_EQ(FormatDateTime(moment), QStringLiteral("2026-03-07 09:05:04"));
    EXPECT_EQ(FormatDate(moment), QStringLiteral("2026-03-07"));
    EXPECT_EQ(FormatStrftime(moment, QStringLiteral("%Y-%m-%d %H:%M:%S")), QStringLiteral("2026-03-07 09:05:04"));
    EXPECT_EQ(FormatStrftime(moment, QStringLiteral("%y%m%d%H")), QStringLiteral("26030709"));
    // The # flag drops the leading zero, so 03 becomes 3. The day of the year keeps its three
    // digits: 31 + 28 + 7 = 66 gives 066.
    EXPECT_EQ(FormatStrftime(moment, QStringLiteral("%#m月%#d日 %I%p %j %%")), QStringLiteral("3月7日 09AM 066 %"));
    EXPECT_EQ(FormatStrftime(QDateTime(), QStringLiteral("%Y")), QString());
}

// The stored form is written digit by digit; it must be the text Qt's own
// format gives, at every part's edges.
TEST(DateTimeTest, StoredFormIsQtsOwnText)
{
    // Years 1 and 999 need padding to four digits, while 10000 and -44 do not fit four digits. The
    // 999 ms must be dropped, not rounded up, and 02:30 on 2026-10-25 occurs twice in zones such
    // as Central Europe's.
    const QDateTime moments[] = {
        QDateTime(QDate(2026, 3, 7), QTime(9, 5, 4)),        QDateTime(QDate(1800, 1, 1), QTime(0, 0, 1)),
        QDateTime(QDate(1, 1, 1), QTime(0, 0, 0)),           QDateTime(QDate(999, 12, 31), QTime(23, 59, 59)),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)),   QDateTime(QDate(2024, 2, 29), QTime(12, 30, 0, 999)),
        QDateTime(QDate(10000, 1, 1), QTime(0, 0, 0)),       QDateTime(QDate(-44, 3, 15), QTime(12, 0, 0)),
        QDateTime(QDate(2026, 10, 25), QTime(2, 30, 0)),     QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC),
    };
    for (const QDateTime& moment : moments)
        EXPECT_EQ(FormatDateTime(moment), moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
            << moment.toString(Qt::ISODateWithMs).toStdString();
    EXPECT_EQ(FormatDateTime(QDateTime()), QString());
}

TEST(DateTimeTest, ParsesStoredAndTypedForms)
{
    struct Case {
        const char* text;
        QDateTime expected;
    };
    const QDateTime full(QDate(2026, 12, 1), QTime(8, 0, 30));
    // The fraction and the +08 offset are both dropped: the clock time is taken as written, as
    // local time. An impossible date or hour gives an invalid result and is not rolled over, so
    // 2026-02-30 does not become 2 March.
    const std::vector<Case> cases{
        {"2026-12-01 08:00:30", full},
        {"2026-12-01T08:00:30.250", full},
        {"2026/12/1 8:00:30", full},
        {"2026-12-01 08:00:30+08", full},
        {"2026-12-01 08:00", QDateTime(QDate(2026, 12, 1), QTime(8, 0))},
        {"2026-12-01", QDateTime(QDate(2026, 12, 1), QTime(0, 0))},
        {"2026-02-30", QDateTime()},
        {"2026-12-01 25:00:00", QDateTime()},
        {"yesterday", QDateTime()},
        {"", QDateTime()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDateTime(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(DateTimeTest, AutomationDatesRoundTrip)
{
    EXPECT_EQ(ToOleDate(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    EXPECT_EQ(ToOleDate(QDateTime(QDate(2000, 1, 1), QTime(12, 0))), 36526.5);
    // Before day zero the whole part counts days back but the fraction still runs forward from
    // midnight: the day before is -1 and 06:00 is .25, written -1.25, where plain subtraction
    // would give -0.75.
    EXPECT_EQ(ToOleDate(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    EXPECT_EQ(FromOleDate(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    const QDateTime moment(QDate(2026, 12, 12), QTime(23, 59, 59));
    // 86399/86400 of a day has no exact double, so reading it back has to round to return the same
    // moment.
    EXPECT_EQ(FromOleDate(ToOleDate(moment)), moment);
    EXPECT_FALSE(FromOleDate(1e12).isValid());
}

TEST(DateTimeTest, SpansGiveWholeUnitsAndTotals)
{
    const QDateTime in(QDate(2026, 12, 10), QTime(22, 15, 0));
    const QDateTime out(QDate(2026, 12, 12), QTime(1, 45, 30));
    const DateTimeSpan span = DateTimeSpan::Between(in, out);
    // The span is 27 h 30 min 30 s. GetDays to GetSeconds split it into 1 day 3:30:30, while the
    // Whole and Total forms give the full length in one unit, the latter with its fraction: 1650.5
    // minutes.
    EXPECT_EQ(span.GetDays(), 1);
    EXPECT_EQ(span.GetHours(), 3);
    EXPECT_EQ(span.GetMinutes(), 30);
    EXPECT_EQ(span.GetSeconds(), 30);
    EXPECT_EQ(span.WholeHours(), 27);
    EXPECT_EQ(span.WholeMinutes(), 27 * 60 + 30);
    EXPECT_DOUBLE_EQ(span.GetTotalMinutes(), 27 * 60 + 30.5);
    EXPECT_EQ(in + span, out);
    EXPECT_EQ(out - span, in);
    const DateTimeSpan back = DateTimeSpan::Between(out, in);
    // A reversed span has every part negative, cut toward zero: -1 day and -3 hours, not -2 days
    // and 20 hours.
    EXPECT_EQ(back.GetDays(), -1);
    EXPECT_EQ(back.GetHours(), -3);
    EXPECT_EQ(DateTimeSpan(1, 2, 3, 4).GetTotalSeconds(), 86400 + 7200 + 180 + 4);
}

TEST(DeviceNameTest, MapsPortNamesToDeviceFiles)
{
    struct Case {
        const char* name;
        const char* device;
    };
    // Ports count from 1 and device files from 0, so COM12 is ttyS11 and COM0 has none. Case,
    // outer blanks and a closing colon do not matter; an absolute path passes unchanged, and other
    // names give an empty string.
    for (const auto& c : {Case{"COM1", "/dev/ttyS0"}, Case{"com2:", "/dev/ttyS1"}, Case{" COM12 ", "/dev/ttyS11"},
                          Case{"LPT1", "/dev/lp0"}, Case{"lpt2", "/dev/lp1"}, Case{"/dev/pts/7", "/dev/pts/7"},
                          Case{"/tmp/receipt.bin", "/tmp/receipt.bin"}, Case{"COM0", ""}, Case{"USB001", ""},
                          Case{"", ""}})
        EXPECT_EQ(MapDeviceName(QString::fromUtf8(c.name)), QString::fromUtf8(c.device)) << c.name;
}

TEST(PasswordHashTest, HashVerifiesOnlyItsOwnPassword)
{
    const QString hash = platform::HashPassword(QStringLiteral("8888"));
    ASSERT_TRUE(platform::IsPasswordHash(hash));
    EXPECT_TRUE(platform::VerifyPassword(QStringLiteral("8888"), hash));
    EXPECT_FALSE(platform::VerifyPassword(QStringLiteral("8889"), hash));
    EXPECT_FALSE(platform::VerifyPassword(QString(), hash));
    // A clear-text value left in a column is never accepted as its own hash.
    EXPECT_FALSE(platform::VerifyPassword(QStringLiteral("8888"), QStringLiteral("8888")));
    // Hashing one password twice gives different texts, so a password can be checked only through
    // VerifyPassword, not by hashing it again and comparing.
    EXPECT_NE(hash, platform::HashPassword(QStringLiteral("8888")));  // salted
}
