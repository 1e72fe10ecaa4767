// The byte forms the panels share with other workstations and with older
// files: archive texts and the 512-byte datagrams.

#include <panels/ArchiveText.h>
#include <panels/BroadSock.h>

#include <platform/Gbk.h>

#include <gtest/gtest.h>

namespace {

// The name becomes the suffix of the test's name, so it must be unique and hold only letters,
// digits or underscores. The other two are the length of the text and the exact bytes expected in
// front of it.
struct LengthCase {
    const char* name;
    int bytes;
    QByteArray prefix;
};

class ArchiveTextLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ArchiveTextLength, PrefixFormAndRoundTrip)
{
    const LengthCase& c = GetParam();
    // The letter a is one byte in GBK, so c.bytes is both the character count and the stored
    // length.
    const QString text(c.bytes, QLatin1Char('a'));
    QByteArray out;
    panels::WriteArchiveText(out, text);
    EXPECT_EQ(out.left(c.prefix.size()).toHex(' '), c.prefix.toHex(' '));
    // The exact total shows that no terminator follows the text.
    EXPECT_EQ(out.size(), c.prefix.size() + c.bytes);

    panels::ArchiveReader reader(out);
    QString back;
    ASSERT_TRUE(reader.ReadText(back));
    EXPECT_EQ(back, text);
}

// Each pair sits on a boundary between prefix forms. Up to 254 the length is one byte; from 255 it
// is ff and a little-endian 16-bit value, so 65533 gives ff fd ff. 65534 would still fit 16 bits
// but already takes ff ff ff and a 32-bit value; 70000 is 0x11170, stored as 70 11 01 00.
INSTANTIATE_TEST_SUITE_P(
    Forms, ArchiveTextLength,
    ::testing::Values(LengthCase{"Empty", 0, QByteArray::fromHex("00")},
                      LengthCase{"LongestOneByte", 254, QByteArray::fromHex("fe")},
                      LengthCase{"ShortestThreeByte", 255, QByteArray::fromHex("ffff00")},
                      LengthCase{"LongestThreeByte", 65533, QByteArray::fromHex("fffdff")},
                      LengthCase{"ShortestSevenByte", 65534, QByteArray::fromHex("fffffffeff0000")},
                      LengthCase{"SevenByte", 70000, QByteArray::fromHex("ffffff70110100")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveText, LengthCountsGbkBytes)
{
    QByteArray out;
    panels::WriteArchiveText(out, QStringLiteral("房间"));
    // Two characters give four GBK bytes, hence 04; a count of characters would give 02.
    EXPECT_EQ(out, QByteArray::fromHex("04") + platform::ToGbk(QStringLiteral("房间")));
}

TEST(ArchiveText, ShortInputFailsAndStaysFailed)
{
    // The prefix announces five bytes but only three follow.
    panels::ArchiveReader reader(QByteArray::fromHex("05616263"));
    QString text;
    EXPECT_FALSE(reader.ReadText(text));
    qint32 value = 0;
    // The failed read marks the reader itself, so a caller may check Ok() once after several
    // reads.
    EXPECT_FALSE(reader.ReadInt32(value));
    EXPECT_FALSE(reader.Ok());
}

TEST(BroadcastDatagram, TextThenZerosToExactly512Bytes)
{
    const QString text = QStringLiteral("05-01 14:00:05 前台甲");
    const QByteArray gbk = platform::ToGbk(text);
    const QByteArray datagram = MakeBroadcastDatagram(text);
    ASSERT_EQ(datagram.size(), 512);
    EXPECT_EQ(datagram.left(gbk.size()), gbk);
    // The text takes 21 bytes, 15 ASCII and 6 for the three Chinese characters, which leaves 491
    // zeros.
    EXPECT_EQ(datagram.mid(gbk.size()), QByteArray(512 - gbk.size(), '\0'));
    EXPECT_EQ(BroadcastDatagramText(datagram), text);
}

TEST(BroadcastDatagram, LongTextIsCutWithoutSplittingACharacter)
{
    // 300 two-byte characters: the 511th byte would be half of the 256th.
    const QString text(300, QChar(0x623F));
    const QByteArray datagram = MakeBroadcastDatagram(text);
    ASSERT_EQ(datagram.size(), 512);
    // The 255 whole characters fill 510 bytes, and the two zeros left over still mark the end for
    // the receiver.
    EXPECT_EQ(datagram.mid(510), QByteArray(2, '\0'));
    EXPECT_EQ(BroadcastDatagramText(datagram), QString(255, QChar(0x623F)));
}

TEST(BroadcastDatagram, ReceivedTextEndsAtFirstZeroOrAtTheBufferEnd)
{
    // The explicit length keeps the zero inside the array; without it the array would end at "ab"
    // and the cut would go untested.
    EXPECT_EQ(BroadcastDatagramText(QByteArray("ab\0cd", 5)), QStringLiteral("ab"));
    EXPECT_EQ(BroadcastDatagramText(QByteArray(1024, 'x')), QString(1024, QLatin1Char('x')));
}

TEST(BroadcastDatagram, TheProgramBroadcastsToPort5000)
{
    const BroadcastEndpoint endpoint = DefaultBroadcastEndpoint();
    EXPECT_EQ(endpoint.sendAddress, QHostAddress(QHostAddress::Broadcast));
    EXPECT_EQ(endpoint.sendPort, 5000);
    // Sending and listening use the same port, so stations with these defaults can hear one
    // another.
    EXPECT_EQ(endpoint.listenPort, 5000);
}

} // namespace
