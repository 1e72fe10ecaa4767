/*
 * Prints receipts through CLPTCtrlEx into an ordinary file that stands in for the printer port,
 * then compares every byte with golden files or with text built in the test. A receipt runs from
 * BeginPrint through PrintLine to EndPrint, and m_nMode decides both the frame around it and the
 * width of its lines. The remaining tests use ports that are missing, locked, full or planted by
 * another account, where the three calls must return 0.
 */
#include <devices/LPTCtrlEx.h>

#include "TestSupport.h"

#include <OtherUser.h>

#include <platform/Gbk.h>
#include <platform/MessageBox.h>
#include <platform/ProgramFiles.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using testsupport::ReadFile;

// The golden files are read from the source tree, so a change in layout needs a new golden file
// along with the code.
QByteArray Golden(const char* name)
{
    return testsupport::GoldenBytes(testsupport::SourceDir() + QStringLiteral("/tests/Lobbix/devices/golden/")
                                    + QLatin1String(name));
}

class LPTCtrlExTest : public ::testing::Test {
protected:
    // CLPTCtrlEx does not create its port, so the file has to exist before a test prints.
    void SetUp() override
    {
        m_port = m_folder.filePath(QStringLiteral("lp0"));
        QFile port(m_port); // the printer device exists before printing
        ASSERT_TRUE(port.open(QIODevice::WriteOnly));
    }
    ReceiptPrinterSettings Settings(const QString& title1 = QStringLiteral("A"),
                                    const QString& title2 = QStringLiteral("B")) const
    {
        // The order is port, title1, title2, footer1, footer2; this is an aggregate, so swapped
        // texts would still compile.
        return {m_port, title1, title2, QStringLiteral("C"), QStringLiteral("D")};
    }
    QByteArray Printed() const { return ReadFile(m_port); }

    QTemporaryDir m_folder;
    QString m_port;
};

// m_nMode is left alone here, so this also fixes which frame a printer uses by default.
TEST_F(LPTCtrlExTest, NarrowReceiptIsFramedByTitlesAndFooters)
{
    CLPTCtrlEx printer(Settings());
    EXPECT_EQ(printer.BeginPrint(), 1);
    EXPECT_EQ(printer.PrintLine(QStringLiteral("X")), 1);
    EXPECT_EQ(printer.EndPrint(), 1);
    EXPECT_EQ(Printed(), Golden("receipt-mode1-frame.bin"));
}

TEST_F(LPTCtrlExTest, NarrowReceiptCutsGbkTextAtWholeCharacters)
{
    ReceiptPrinterSettings settings = Settings(QStringLiteral("金海湾大酒店前台收银结账单据打印测试用"),
                                               QStringLiteral("欢迎光临"));
    settings.footer1 = QStringLiteral("谢谢惠顾");
    settings.footer2 = QStringLiteral("电话:12345678  ");
    {
        // There is no EndPrint call: the destructor ends the receipt, so the port is read after
        // the block.
        CLPTCtrlEx printer(settings);
        printer.BeginPrint();
        printer.PrintLine(QStringLiteral("房号:305  金额:150.50"));
        // At 34 bytes the cut would fall inside a character: "a" and 16 characters take 33 bytes,
        // a 17th would need 35. The line therefore ends after 33.
        printer.PrintLine(QStringLiteral("a") + QString(20, QChar(0x623F))); // 41 bytes
        printer.PrintLine(QStringLiteral("    "));
    }
    EXPECT_EQ(Printed(), Golden("receipt-mode1-gbk.bin"));
}

TEST_F(LPTCtrlExTest, WideReceiptPutsTitlesAtColumn21AndKeepsLongerLines)
{
    CLPTCtrlEx printer(Settings(QStringLiteral("ABCD"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123")));
    // Set before BeginPrint, because the titles are printed there and their place depends on the
    // mode.
    printer.m_nMode = 2;
    printer.BeginPrint();
    QString forty;
    for (int i = 0; i < 40; ++i)
        forty += QChar(u'0' + i % 10);
    QString sixty;
    // The letters show where the line is cut: 52 bytes are exactly the alphabet twice, so the
    // printed part ends in "z".
    for (int i = 0; i < 60; ++i)
        sixty += QChar(u'a' + i % 26);
    printer.PrintLine(forty);
    printer.PrintLine(sixty);
    printer.EndPrint();
    EXPECT_EQ(Printed(), Golden("receipt-mode2-titles.bin"));
}

TEST_F(LPTCtrlExTest, OtherModesPrintOnlyTheCallersLines)
{
    CLPTCtrlEx printer(Settings());
    printer.m_nMode = 3;
    printer.BeginPrint();
    printer.PrintLine(QStringLiteral("X"));
    printer.PrintLine(QStringLiteral("Y"));
    printer.EndPrint();
    EXPECT_EQ(Printed(), Golden("receipt-mode3-bare.bin"));
}

// One line as the port receives it, by mode.
struct LineCase {
    const char* name;
    int mode;
    QString line;
    QByteArray printed;
};

class LPTCtrlExLineTest : public LPTCtrlExTest, public ::testing::WithParamInterface<LineCase> {};

// Only the line is printed in the row's mode. Head and foot use mode 9, so the bytes around the
// line are the same for every row, and a line of spaces leaves three line feeds in the port.
TEST_P(LPTCtrlExLineTest, LineIsTrimmedCutAndEndedByOneLineFeed)
{
    const LineCase& param = GetParam();
    CLPTCtrlEx printer(Settings());
    printer.m_nMode = 9; // head and foot without titles, rules or footers
    printer.BeginPrint();
    // The width is chosen when a line is printed, not at BeginPrint, so the mode may change in
    // between.
    printer.m_nMode = param.mode;
    printer.PrintLine(param.line);
    printer.m_nMode = 9;
    printer.EndPrint();
    EXPECT_EQ(Printed(), "\n\n" + param.printed + "\n");
}

// Trimming takes spaces, tabs and returns from the end and keeps leading spaces. Mode 1 cuts at 34
// bytes, modes 0 and 2 at 52. Thirty Chinese characters are 60 bytes in GBK, and 52 bytes hold 26
// of them.
INSTANTIATE_TEST_SUITE_P(
    Lines, LPTCtrlExLineTest,
    ::testing::Values(LineCase{"onlySpaces", 1, QStringLiteral("     "), ""},
                      LineCase{"trailingTabAndReturn", 1, QStringLiteral(" x\t\r"), " x"},
                      LineCase{"narrowFortyBytesCutAt34", 1, QString(40, QLatin1Char('n')), QByteArray(34, 'n')},
                      LineCase{"wideFortyBytesWhole", 2, QString(40, QLatin1Char('w')), QByteArray(40, 'w')},
                      LineCase{"wideSixtyBytesCutAt52", 2, QString(60, QLatin1Char('w')), QByteArray(52, 'w')},
                      LineCase{"otherModeSixtyBytesCutAt52", 0, QString(60, QLatin1Char('o')), QByteArray(52, 'o')},
                      LineCase{"wideChineseCutAt26Characters", 2, QString(30, QChar(0x623F)),
                               platform::ToGbk(QString(26, QChar(0x623F)))}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST_F(LPTCtrlExTest, FootIsPrintedOnceWhenTheDestructorEndsAgain)
{
    {
        CLPTCtrlEx printer(Settings());
        printer.BeginPrint();
        printer.PrintLine(QStringLiteral("X"));
        EXPECT_EQ(printer.EndPrint(), 1);
        // The second call must add nothing, and neither may the destructor: the port has to equal
        // the receipt that was ended once.
        EXPECT_EQ(printer.EndPrint(), 0); // nothing open any more
    }
    EXPECT_EQ(Printed(), Golden("receipt-mode1-frame.bin"));
}

TEST_F(LPTCtrlExTest, MissingPortPrintsNothingAndSaysSo)
{
    ReceiptPrinterSettings settings = Settings();
    // Only lp0 was created in the folder. The last check shows that printing to a missing device
    // does not leave a plain file in its place.
    settings.port = m_folder.filePath(QStringLiteral("lp9"));
    CLPTCtrlEx printer(settings);
    EXPECT_EQ(printer.BeginPrint(), 0);
    EXPECT_EQ(printer.PrintLine(QStringLiteral("X")), 0);
    EXPECT_EQ(printer.EndPrint(), 0);
    EXPECT_FALSE(QFile::exists(settings.port));
}

TEST_F(LPTCtrlExTest, BusyPortPrintsNothingAndSaysSo)
{
    const int holder = ::open(m_port.toLocal8Bit().constData(), O_WRONLY);
    ASSERT_GE(holder, 0);
    // A flock lock belongs to the open file, so it also conflicts with a second open in the same
    // process. BeginPrint has to give up at once; if it waited for the lock, this test would hang.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    {
        CLPTCtrlEx printer(Settings());
        EXPECT_EQ(printer.BeginPrint(), 0);
        EXPECT_EQ(printer.EndPrint(), 0);
    }
    ::close(holder);
    // The port is read after the printer is gone, so the destructor is covered as well.
    EXPECT_TRUE(Printed().isEmpty());
}

TEST_F(LPTCtrlExTest, PortThatRefusesWritesIsReported)
{
    ReceiptPrinterSettings settings = Settings();
    // On Linux this device opens normally but fails each write with "no space left". BeginPrint
    // already returns 0, so the failure of the head is noticed there and not at the end.
    settings.port = QStringLiteral("/dev/full");
    CLPTCtrlEx printer(settings);
    EXPECT_EQ(printer.BeginPrint(), 0);
    EXPECT_EQ(printer.PrintLine(QStringLiteral("X")), 0);
    EXPECT_EQ(printer.EndPrint(), 0);
}

// Where others may add names (a sticky folder all share), what another
// account put at the printer file's name is never printed to: a second
// name for a file elsewhere, or a device of its own (a whiteout, 0:0). The
// operator is told once, naming it, and nothing is written anywhere.
struct PlantedPort {
    const char* name;
    // Puts the planted thing at `port`; `elsewhere` is a file outside the shared folder that must
    // keep its content.
    std::function<void(const QString& port, const QString& elsewhere)> make;
};

void PrintTo(const PlantedPort& c, std::ostream* out)
{
    *out << c.name;
}

class LPTCtrlExPlantTest : public ::testing::TestWithParam<PlantedPort> {};

TEST_P(LPTCtrlExPlantTest, IsNeverPrintedTo)
{
    if (!testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    QTemporaryDir root;
    const QString shared = root.filePath(QStringLiteral("shared"));
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere/secret"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("elsewhere"))));
    {
        QFile secret(elsewhere);
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("secret\n");
    }
    // The mode is set by chmod because the one given at creation is reduced by the process's
    // umask.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString port = shared + QStringLiteral("/receipt-printer.prn");
    GetParam().make(port, elsewhere);

    // Collects the message boxes, so it has to exist before the printer can raise one.
    platform::MessageBoxScript boxes;
    {
        CLPTCtrlEx printer({port, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
        EXPECT_EQ(printer.BeginPrint(), 0);
        EXPECT_EQ(printer.PrintLine(QStringLiteral("王五 201")), 0);
        EXPECT_EQ(printer.EndPrint(), 0);
    }
    // Three calls fail, yet one message is expected: the refusal is told at the first and not
    // repeated.
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{platform::RefusedWriteText(port)});
    EXPECT_EQ(ReadFile(elsewhere), QByteArray("secret\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Plants, LPTCtrlExPlantTest,
    ::testing::Values(PlantedPort{"SecondNameOfAFileElsewhere",
                                  [](const QString& port, const QString& elsewhere) {
                                      // A hard link is an ordinary file under a second name, so a
                                      // check for symbolic links would not notice it. Bytes
                                      // printed to the port would appear in the file elsewhere.
                                      ASSERT_EQ(::link(QFile::encodeName(elsewhere).constData(),
                                                       QFile::encodeName(port).constData()),
                                                0);
                                  }},
                      PlantedPort{"AnotherUsersWhiteout",
                                  [](const QString& port, const QString&) {
                                      // The device number 0:0 marks a whiteout on Linux. It is
                                      // made by the test's own user first and then handed over,
                                      // since its owner is part of the case.
                                      ASSERT_EQ(::mknod(QFile::encodeName(port).constData(), S_IFCHR | 0666,
                                                        makedev(0, 0)),
                                                0);
                                      ASSERT_TRUE(testsupport::GiveToAnotherUser(port));
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
