// The print layout file: its bytes, the round trip, files that hold more or
// fewer columns than the page, damaged files that leave the defaults, and
// files refused before they are read.

#include <reports/PrintLayout.h>

#include <platform/Gbk.h>
#include <platform/MessageBox.h>
#include <platform/ProgramFiles.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

// The cashier page's default layout.
void CashierDefaults(CPrintLayout& layout)
{
    // The ten widths add up to 1: 0.2 + 0.12 + seven times 0.08 + 0.12. The tests below rely on
    // this order, with 收款时间 at index 0, 现金 at 3 and 系统 at 9.
    const std::pair<const char*, float> columns[] = {{"收款时间", 0.2f}, {"收银员", 0.12f}, {"金额", 0.08f},
                                                     {"现金", 0.08f},     {"代金券", 0.08f}, {"信用卡", 0.08f},
                                                     {"会员卡", 0.08f},   {"预授权", 0.08f}, {"预授权完成", 0.08f},
                                                     {"系统", 0.12f}};
    for (const auto& [caption, width] : columns)
        layout.AddColumn(QString::fromUtf8(caption), width);
}

// The value's bytes as they lie in memory, so on a little-endian machine Int32(10) is 0a 00 00 00.
QByteArray Int32(qint32 value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), 4);
}

QByteArray Float32(float value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), 4);
}

// One column as the file holds it: the print flag, one byte of length, the caption in GBK and the
// width. The length counts bytes, not characters: 甲 takes 2, which makes a record of 4 + 1 + 2 + 4
// = 11 bytes.
QByteArray Record(qint32 print, const QString& caption, float width)
{
    const QByteArray text = platform::ToGbk(caption);
    return Int32(print) + QByteArray(1, char(text.size())) + text + Float32(width);
}

// Each test gets a fixture of its own and so a new, empty folder; no layout file is left over from
// another test.
class PrintLayoutFile : public ::testing::Test {
protected:
    QString Path() const { return PrintLayoutPath(m_folder.path(), 1); }
    // A failed ASSERT here leaves only this function, and the test goes on. The bytes are flushed
    // when `file` goes out of scope, so a Load after the call sees them all.
    void Write(const QByteArray& bytes)
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A file that cannot be opened reads as empty bytes, so the comparison in the test fails
    // instead.
    QByteArray Read() const
    {
        QFile file(Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir m_folder;
};

TEST_F(PrintLayoutFile, TheDefaultCashierLayoutIsWrittenAsTheArchiveOfPlainValues)
{
    CPrintLayout layout;
    CashierDefaults(layout);
    ASSERT_TRUE(layout.Save(Path()));
    const QByteArray bytes = Read();
    // 12 bytes of header, then the first record: 1, length 8, "收款时间" in GBK, 0.2f.
    EXPECT_EQ(bytes.left(12), Int32(0) + Int32(0) + Int32(10));
    // The width is spelled out as bytes rather than made with Float32, which pins the
    // little-endian form of 0.2f. The record is 4 + 1 + 8 + 4 = 17 bytes long.
    const QByteArray first = Int32(1) + QByteArray(1, '\x08') + platform::ToGbk(QStringLiteral("收款时间"))
                             + QByteArray::fromHex("cdcc4c3e");
    EXPECT_EQ(bytes.mid(12, first.size()), first);
}

TEST_F(PrintLayoutFile, ALayoutReadBackHoldsOrientationFlagsCaptionsAndWidths)
{
    CPrintLayout saved;
    CashierDefaults(saved);
    // Every value set here differs from the defaults, so a Load that returned true without filling
    // the layout would be noticed.
    saved.m_nReserved = 7;
    saved.m_nOrient = 1;
    saved.Column(1)->m_bPrint = 0;
    saved.Column(2)->m_strCaption = QStringLiteral("收款金额");
    saved.Column(9)->m_fWidth = 0.3f;
    ASSERT_TRUE(saved.Save(Path()));

    CPrintLayout read;
    // Load fills columns that are already there and adds none, so the defaults have to be set up
    // first.
    CashierDefaults(read);
    ASSERT_TRUE(read.Load(Path()));
    EXPECT_EQ(read.m_nReserved, 7);
    EXPECT_EQ(read.m_nOrient, 1);
    EXPECT_FALSE(read.Landscape());
    EXPECT_EQ(read.Column(1)->m_bPrint, 0);
    EXPECT_EQ(read.Column(2)->m_strCaption, QStringLiteral("收款金额"));
    // Exact equality holds because the width is stored as the float's own four bytes, without a
    // conversion to text.
    EXPECT_EQ(read.Column(9)->m_fWidth, 0.3f);
    EXPECT_EQ(read.GetCount(), 10);
}

TEST_F(PrintLayoutFile, RecordsBeyondThePageColumnsAreSkippedAndMissingOnesKeepTheirDefaults)
{
    // 25 records meet 10 columns: records 0 to 9 are taken, so the last column becomes 列9, and the
    // other 15 are passed over.
    QByteArray many = Int32(0) + Int32(1) + Int32(25);
    for (int i = 0; i < 25; ++i)
        many += Record(0, QStringLiteral("列%1").arg(i), 0.04f);
    Write(many);
    CPrintLayout layout;
    CashierDefaults(layout);
    ASSERT_TRUE(layout.Load(Path()));
    EXPECT_EQ(layout.GetCount(), 10);
    EXPECT_EQ(layout.Column(9)->m_strCaption, QStringLiteral("列9"));

    Write(Int32(0) + Int32(0) + Int32(3) + Record(0, QStringLiteral("甲"), 0.5f) + Record(1, QStringLiteral("乙"), 0.1f)
          + Record(1, QStringLiteral("丙"), 0.1f));
    // A fresh layout, since the first one already carries the captions of the long file and could
    // not show which defaults were kept.
    CPrintLayout few;
    CashierDefaults(few);
    ASSERT_TRUE(few.Load(Path()));
    EXPECT_EQ(few.Column(0)->m_strCaption, QStringLiteral("甲"));
    EXPECT_EQ(few.Column(0)->m_bPrint, 0);
    EXPECT_EQ(few.Column(3)->m_strCaption, QStringLiteral("现金"));
    EXPECT_EQ(few.Column(3)->m_fWidth, 0.08f);
}

TEST_F(PrintLayoutFile, ACaptionWrittenAsSixteenBitCharactersIsRead)
{
    const QString caption = QStringLiteral("时间");
    // The marker ff fe ff announces 16-bit characters, and the length after it counts characters:
    // 2 here, followed by 4 bytes of text.
    QByteArray wide = QByteArray("\xff\xfe\xff", 3) + QByteArray(1, char(caption.size()));
    wide += QByteArray(reinterpret_cast<const char*>(caption.utf16()), caption.size() * 2);
    Write(Int32(0) + Int32(0) + Int32(1) + Int32(1) + wide + Float32(0.5f));
    CPrintLayout layout;
    CashierDefaults(layout);
    ASSERT_TRUE(layout.Load(Path()));
    EXPECT_EQ(layout.Column(0)->m_strCaption, caption);
    EXPECT_EQ(layout.Column(0)->m_fWidth, 0.5f);
}

struct DamagedFile {
    const char* name;
    QByteArray bytes;
};

// The parameter comes through WithParamInterface because PrintLayoutFile already derives from
// Test; TestWithParam would bring in a second Test base.
class DamagedLayoutFile : public PrintLayoutFile, public ::testing::WithParamInterface<DamagedFile> {};

TEST_P(DamagedLayoutFile, LeavesTheLayoutAsItWas)
{
    Write(GetParam().bytes);
    CPrintLayout layout;
    CashierDefaults(layout);
    EXPECT_FALSE(layout.Load(Path()));
    // Five of the six files carry a 1 in the orientation's place, so a 0 here shows that a refused
    // file's header was not applied either.
    EXPECT_EQ(layout.m_nOrient, 0);
    EXPECT_EQ(layout.Column(0)->m_strCaption, QStringLiteral("收款时间"));
    EXPECT_EQ(layout.Column(0)->m_fWidth, 0.2f);
    EXPECT_EQ(layout.Column(0)->m_bPrint, 1);
}

// recordCutShort begins with a whole record (甲, 0.5, not printed) before one that announces 16
// caption bytes and has 2. It fails if Load changes columns before the last record has been read.
// widthNotANumber is complete in length and is refused for its value alone.
INSTANTIATE_TEST_SUITE_P(
    PrintLayout, DamagedLayoutFile,
    ::testing::Values(DamagedFile{"empty", QByteArray()},
                      DamagedFile{"shortHeader", Int32(0) + Int32(1)},
                      DamagedFile{"negativeCount", Int32(0) + Int32(1) + Int32(-1)},
                      DamagedFile{"recordCutShort", Int32(0) + Int32(1) + Int32(2) + Record(0, QStringLiteral("甲"), 0.5f)
                                                        + Int32(1) + QByteArray(1, '\x10') + QByteArray("ab")},
                      DamagedFile{"captionBeyondTheFile", Int32(0) + Int32(1) + Int32(1) + Int32(1)
                                                              + QByteArray("\xff\xff\xff\xff\xff\x7f", 6)},
                      DamagedFile{"widthNotANumber", Int32(0) + Int32(1) + Int32(1)
                                                         + Record(1, QStringLiteral("甲"),
                                                                  std::numeric_limits<float>::quiet_NaN())}),
    [](const ::testing::TestParamInfo<DamagedFile>& info) { return std::string(info.param.name); });

TEST_F(PrintLayoutFile, NoFileLeavesTheLayoutAndAFolderThatCannotBeWrittenSavesNothing)
{
    CPrintLayout layout;
    CashierDefaults(layout);
    EXPECT_FALSE(layout.Load(Path()));
    // The folder `missing` does not exist, and Save does not create it.
    EXPECT_FALSE(layout.Save(m_folder.path() + QStringLiteral("/missing/pset1.dat")));
}

TEST_F(PrintLayoutFile, ALinkToADeviceOrAnOversizeFileIsRefusedByName)
{
    // The oversize file has a valid header with no records and is 12 bytes over the limit, so only
    // its size can have it refused. The device has no end, so it must be refused before its
    // content is read.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"linkToDevZero", [&] { QFile::link(QStringLiteral("/dev/zero"), Path()); }},
        {"oversize",
         [&] { Write(Int32(0) + Int32(1) + Int32(0) + QByteArray(platform::kProgramDataFileLimit, '\0')); }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        // Takes away the link itself, not the device. If it stayed, the next case's Write would go
        // through it into /dev/zero and leave no oversize file.
        QFile::remove(Path());
        make();
        // A new script for each case, in place before Load, so the count below covers this case's
        // message only.
        platform::MessageBoxScript boxes;
        CPrintLayout layout;
        CashierDefaults(layout);
        EXPECT_FALSE(layout.Load(Path()));
        EXPECT_EQ(layout.Column(0)->m_strCaption, QStringLiteral("收款时间"));
        // ASSERT rather than EXPECT, because the next line reads the first text.
        ASSERT_EQ(boxes.Texts().size(), 1u);
        EXPECT_EQ(boxes.Texts()[0], platform::RefusedFileText(Path(), platform::kProgramDataFileLimit));
    }
}

} // namespace
