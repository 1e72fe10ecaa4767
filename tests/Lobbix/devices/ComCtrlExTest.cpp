/*
 * Runs CComCtrlEx against a pseudo-terminal and checks what it makes of the bytes a card reader
 * sends. The fixture holds both ends: tests open the reader on the slave's path, write to the
 * master and then run the Qt event loop until CardNoRead arrives or a time limit passes. The
 * number is then read from m_strCardNo. A spy has to be attached before the bytes are sent, or the
 * signal could be missed.
 */
#include <devices/ComCtrlEx.h>

#include <QObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pseudo-terminal pair: the reader opens the slave by its path, the test
// plays the card reader on the master.
class PseudoTerminal {
public:
    PseudoTerminal()
    {
        // When openpty fails, m_path stays empty and both descriptors stay -1; SetUp turns the
        // empty path into a failure before a test body runs.
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) == 0)
            m_path = QString::fromLocal8Bit(name);
    }
    ~PseudoTerminal()
    {
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    QString Path() const { return m_path; }
    bool Send(const QByteArray& bytes) const
    {
        return ::write(m_master, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    }
    // Line settings belong to the terminal and not to one descriptor, so the slave held here shows
    // what the reader set through its own.
    termios Line() const
    {
        termios line{};
        ::tcgetattr(m_slave, &line);
        return line;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};

class ComCtrlExTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_pty.Path().isEmpty()); }

    PseudoTerminal m_pty;
    QObject m_owner;
};

struct Swipe {
    const char* name;
    QByteArray sent;
    QString cardNo;
};

class ComCtrlExSwipeTest : public ComCtrlExTest, public ::testing::WithParamInterface<Swipe> {};

TEST_P(ComCtrlExSwipeTest, StoresTheTrimmedFirstTenCharactersAndTellsTheOwnerOnce)
{
    CComCtrlEx reader;
    ASSERT_EQ(reader.Open(&m_owner, m_pty.Path()), 1);
    QSignalSpy told(&reader, &CComCtrlEx::CardNoRead);
    ASSERT_TRUE(m_pty.Send(GetParam().sent));
    ASSERT_TRUE(told.wait(3000));
    EXPECT_EQ(reader.m_strCardNo, GetParam().cardNo);
    // The first wait returns at the first signal. These 300 ms more let a second one arrive, for
    // instance for the digits left over after the tenth.
    QTest::qWait(300);
    EXPECT_EQ(told.count(), 1);
}

// The cut to ten characters comes before the trimming: two spaces and thirteen digits give "
// 12345678", which trims to eight digits. The length 7 keeps the zero byte and the "99" after it
// in the sent bytes.
INSTANTIATE_TEST_SUITE_P(
    Cards, ComCtrlExSwipeTest,
    ::testing::Values(Swipe{"thirteenDigitsCrLf", "1234567890123\r\n", QStringLiteral("1234567890")},
                      Swipe{"fourDigitsBetweenSpaces", " 1234 ", QStringLiteral("1234")},
                      Swipe{"twoSpacesThenThirteenDigits", "  1234567890123", QStringLiteral("12345678")},
                      Swipe{"stopsAtZeroByte", QByteArray("8800\0" "99", 7), QStringLiteral("8800")}),
    [](const ::testing::TestParamInfo<Swipe>& info) { return std::string(info.param.name); });

TEST_F(ComCtrlExTest, PortRunsAt1200Baud8N1)
{
    CComCtrlEx reader;
    ASSERT_EQ(reader.Open(&m_owner, m_pty.Path()), 1);
    const termios line = m_pty.Line();
    EXPECT_EQ(::cfgetispeed(&line), static_cast<speed_t>(B1200));
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB), 0u);
}

// The refused second Open must leave the running reader untouched, so a card sent afterwards still
// arrives.
TEST_F(ComCtrlExTest, SecondOpenFailsAndTheFirstThreadKeepsReading)
{
    CComCtrlEx reader;
    ASSERT_EQ(reader.Open(&m_owner, m_pty.Path()), 1);
    EXPECT_EQ(reader.Open(&m_owner, m_pty.Path()), 0);
    QSignalSpy told(&reader, &CComCtrlEx::CardNoRead);
    ASSERT_TRUE(m_pty.Send("5566\r\n"));
    ASSERT_TRUE(told.wait(3000));
    EXPECT_EQ(reader.m_strCardNo, QStringLiteral("5566"));
}

TEST_F(ComCtrlExTest, PortHeldByAnotherReaderCannotBeOpened)
{
    CComCtrlEx holder;
    ASSERT_EQ(holder.Open(&m_owner, m_pty.Path()), 1);
    CComCtrlEx other;
    EXPECT_EQ(other.Open(&m_owner, m_pty.Path()), 0);
    EXPECT_FALSE(other.IsOpen());
    // The same object that was refused can open the port once the holder has let it go.
    holder.Close();
    EXPECT_EQ(other.Open(&m_owner, m_pty.Path()), 1);
}

TEST_F(ComCtrlExTest, MissingPortCannotBeOpened)
{
    CComCtrlEx reader;
    EXPECT_EQ(reader.Open(&m_owner, QStringLiteral("/dev/no-such-card-reader")), 0);
    EXPECT_EQ(reader.Open(&m_owner, QStringLiteral("not a port")), 0);
    EXPECT_FALSE(reader.IsOpen());
}

TEST_F(ComCtrlExTest, AfterCloseACardTellsNobody)
{
    CComCtrlEx reader;
    ASSERT_EQ(reader.Open(&m_owner, m_pty.Path()), 1);
    QSignalSpy told(&reader, &CComCtrlEx::CardNoRead);
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    m_pty.Send("1234567890\r\n");
    // Silence can only be shown by waiting: half a second passes with the event loop running.
    QTest::qWait(500);
    EXPECT_EQ(told.count(), 0);
    EXPECT_TRUE(reader.m_strCardNo.isEmpty());
}

TEST_F(ComCtrlExTest, WithoutOwnerTheNumberIsStoredButNobodyIsTold)
{
    CComCtrlEx reader;
    ASSERT_EQ(reader.Open(nullptr, m_pty.Path()), 1);
    QSignalSpy told(&reader, &CComCtrlEx::CardNoRead);
    ASSERT_TRUE(m_pty.Send("4321\r\n"));
    // However long the reader thread takes on a busy machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reader.m_strCardNo == QStringLiteral("4321"); }, 10000));
    // Repeats the condition so that a failure prints the number actually stored.
    EXPECT_EQ(reader.m_strCardNo, QStringLiteral("4321"));
    EXPECT_EQ(told.count(), 0);
}

} // namespace
