/*
 * Drives CIc4442Card against a simulated dculc library and checks the card's bytes, the calls made
 * and the results given back. SimDeviceEnvironment holds the card as text values, makes named
 * calls fail and returns the call log, so tests prepare the card first, let the class work and
 * then compare. Inner blocks end a CIc4442Card early where its destructor's calls, or the use of a
 * second object, matter. Further tests put links and library files of another account in the way;
 * these are skipped where the test cannot create such files.
 */
#include "SimDeviceEnvironment.h"

#include <OtherUser.h>
#include <TestSupport.h>

#include <devices/Ic4442Card.h>

#include <platform/FileRule.h>
#include <platform/ProgramFiles.h>
#include <platform/Reporting.h>

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

namespace {

// The record takes 199 bytes from here, so it ends before byte 232 and leaves the last 24 of the
// card's 256 bytes alone.
constexpr int kRecordAddress = 33;

class Ic4442CardTest : public ::testing::Test {
protected:
    // A card with the installation's PSC whose memory is all 0xFF, so the
    // test sees every byte a write leaves.
    void PutBlankCard(const QString& psc = QStringLiteral("490317"))
    {
        // The memory is kept as hex text: 512 digits make 256 bytes.
        m_sim.PutCard({{QStringLiteral("ic.psc"), psc},
                       {QStringLiteral("ic.memory"), QString(512, QLatin1Char('f'))}});
    }
    QByteArray CardMemory() const
    {
        return QByteArray::fromHex(m_sim.Card().value(QStringLiteral("ic.memory")).toLatin1());
    }

    SimDeviceEnvironment m_sim;
};

// Pins the record's layout: card number in bytes 0 to 49, code at 50, balance at 54, points at 58,
// and zeros from 62 to 198. Cards already in use depend on these offsets, so a change here makes
// them unreadable.
TEST_F(Ic4442CardTest, WrittenRecordReadsBackAndLeavesTheRestOfTheRecordZero)
{
    PutBlankCard();
    {
        CIc4442Card card;
        card.Open();
        card.m_strCardNo = QStringLiteral("88001");
        card.m_nCardCode = 3;
        card.m_fBalance = 150.5f;
        card.m_fPoints = 20.0f;
        ASSERT_EQ(card.WriteCard(), 1);
    }
    const QByteArray memory = CardMemory();
    ASSERT_EQ(memory.size(), 256);
    const QByteArray record = memory.mid(kRecordAddress, 199);
    // Five characters are followed by 45 zero bytes, which fill the number's field of 50.
    EXPECT_EQ(record.left(5), QByteArray("88001"));
    EXPECT_EQ(record.mid(5, 45), QByteArray(45, '\0'));
    EXPECT_EQ(record.mid(50, 4), QByteArray::fromHex("03000000"));
    EXPECT_EQ(record.mid(54, 4), QByteArray::fromHex("00801643")); // 150.5f, little-endian
    EXPECT_EQ(record.mid(58, 4), QByteArray::fromHex("0000a041")); // 20.0f
    EXPECT_EQ(record.mid(62), QByteArray(137, '\0'));
    // The blank card's 0xFF bytes must survive on both sides: 33 before the record and 24 after
    // it.
    EXPECT_EQ(memory.left(kRecordAddress), QByteArray(kRecordAddress, '\xff'));
    EXPECT_EQ(memory.mid(kRecordAddress + 199), QByteArray(256 - kRecordAddress - 199, '\xff'));

    // A fresh object reads the card, so the values can only come from the card's memory.
    CIc4442Card card;
    card.Open();
    ASSERT_EQ(card.ReadCard(), 1);
    EXPECT_EQ(card.m_strCardNo, QStringLiteral("88001"));
    EXPECT_EQ(card.m_nCardCode, 3);
    EXPECT_EQ(card.m_fBalance, 150.5f);
    EXPECT_EQ(card.m_fPoints, 20.0f);
}

// Handle 0 is a valid reader here, so openness has to be tested as "not negative". A test for
// non-zero would treat this reader as closed and leave it unreleased.
TEST_F(Ic4442CardTest, ReadPresentsThePscThenReadsTheRecordAndCloseReleasesHandleZero)
{
    PutBlankCard();
    {
        CIc4442Card card;
        card.Open();
        EXPECT_EQ(card.m_hReader, 0);
        EXPECT_TRUE(card.IsReaderOpen());
        ASSERT_EQ(card.ReadCard(), 1);
    }
    // The attempt count is asked for before and after the PSC is presented, and the log masks the
    // PSC itself. IC_Down belongs to ReadCard, while IC_ExitComm comes from the destructor at the
    // end of the block.
    EXPECT_EQ(m_sim.Calls(QStringLiteral("dculc")),
              QStringList({QStringLiteral("IC_InitComm(100) = 0"), QStringLiteral("IC_Status(0) = 0"),
                           QStringLiteral("IC_InitType(0, 16) = 0"), QStringLiteral("IC_ReadCount_SLE4442(0) = 3"),
                           QStringLiteral("IC_CheckPass_4442hex(0, ******) = 0"),
                           QStringLiteral("IC_ReadCount_SLE4442(0) = 3"), QStringLiteral("IC_Read(0, 33, 199) = 0"),
                           QStringLiteral("IC_Down(0) = 0"), QStringLiteral("IC_ExitComm(0) = 0")}));
}

// The try-out libraries write their call log and their card file by the
// programs' own rule. In a try-out installation's folder that others may
// add names to, another account's link at the log's name is never written
// through, the card is replaced whole by a new file, never rewritten in
// place, and a link another account swapped in at the card's name is
// neither read nor written: the root-only files the links name stay as
// they were.
TEST_F(Ic4442CardTest, TheLogAndTheCardAreNeverWrittenThroughAnotherAccountsLink)
{
    if (!testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    QTemporaryDir shared;
    QTemporaryDir own;
    // Mode 01777 lets every account add names, while the sticky bit keeps accounts from removing
    // each other's.
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    const QString secret = own.filePath(QStringLiteral("crontab"));
    const auto putSecret = [&] {
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("secret\n");
    };
    putSecret();
    const QString log = shared.filePath(QStringLiteral("simdevices.log"));
    ASSERT_TRUE(QFile::link(secret, log));
    ASSERT_TRUE(testsupport::GiveToAnotherUser(log));
    const QString cardFile = shared.filePath(QStringLiteral("simcard-dculc.txt"));
    // From here on the simulated library logs to the planted link and keeps its card in the shared
    // folder.
    qputenv("SUITE_SIM_LOG_FILE", QFile::encodeName(log));
    qputenv("SUITE_SIM_CARD_FILE", QFile::encodeName(cardFile));
    {
        // The block closes the file, which flushes it, before the library reads the card.
        QFile card(cardFile);
        ASSERT_TRUE(card.open(QIODevice::WriteOnly));
        card.write("ic.psc=490317\nic.memory=" + QByteArray(512, 'f') + "\n");
    }
    // Held open, so that its inode cannot be taken by a new file.
    QFile before(cardFile);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray blank = before.readAll();
    {
        CIc4442Card card;
        card.Open();
        card.m_strCardNo = QStringLiteral("88001");
        card.m_nCardCode = 3;
        ASSERT_EQ(card.WriteCard(), 1);
    }
    // fstat on the open handle gives the original file, lstat gives whatever the name stands for
    // now without following a link. Different inode numbers show that the card was replaced.
    struct stat held {};
    ASSERT_EQ(::fstat(before.handle(), &held), 0);
    struct stat named {};
    ASSERT_EQ(::lstat(QFile::encodeName(cardFile).constData(), &named), 0);
    EXPECT_NE(named.st_ino, held.st_ino);
    // The first readAll left the position at the end of the file.
    ASSERT_TRUE(before.seek(0));
    EXPECT_EQ(before.readAll(), blank); // never rewritten in place
    // The card file holds memory as hex, so the number is looked for as "3838303031".
    EXPECT_TRUE(testsupport::ReadFile(cardFile).contains(QByteArray("88001").toHex()));
    EXPECT_EQ(testsupport::ReadFile(secret), QByteArray("secret\n"));

    // The second half swaps the card file itself for the other account's link; now both the read
    // and the write have to fail.
    ASSERT_TRUE(QFile::remove(cardFile));
    ASSERT_TRUE(QFile::link(secret, cardFile));
    ASSERT_TRUE(testsupport::GiveToAnotherUser(cardFile));
    {
        CIc4442Card card;
        card.Open();
        EXPECT_EQ(card.ReadCard(), 0);
        card.m_strCardNo = QStringLiteral("* * * * * root /tmp/theirs #");
        EXPECT_EQ(card.WriteCard(), 0);
    }
    EXPECT_EQ(testsupport::ReadFile(secret), QByteArray("secret\n"));
    // The listing shows that no additional file, such as a temporary one, was made beside the
    // link's target.
    EXPECT_EQ(QDir(own.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("crontab")});
}

// Fifty characters fill the number's field completely and leave no room for a closing zero, so
// reading has to stop at the field's width.
TEST_F(Ic4442CardTest, LongCardNumberIsWrittenAsItsFirstFiftyBytes)
{
    PutBlankCard();
    const QString sixty = QStringLiteral("123456789012345678901234567890123456789012345678901234567890");
    {
        CIc4442Card card;
        card.Open();
        card.m_strCardNo = sixty;
        ASSERT_EQ(card.WriteCard(), 1);
    }
    CIc4442Card card;
    card.Open();
    ASSERT_EQ(card.ReadCard(), 1);
    EXPECT_EQ(card.m_strCardNo, sixty.left(50));
}

// The card's PSC differs from the default 490317. The check fails with -3, the attempts fall from
// 3 to 2, and the object's fields keep what they held before the read.
TEST_F(Ic4442CardTest, ForeignPscIsRefusedAndCostsOneAttempt)
{
    PutBlankCard(QStringLiteral("123456"));
    CIc4442Card card;
    card.Open();
    card.m_strCardNo = QStringLiteral("kept");
    card.m_fBalance = 9.0f;
    EXPECT_EQ(card.ReadCard(), 0);
    EXPECT_EQ(card.m_nStatus, -3);
    EXPECT_EQ(card.m_strCardNo, QStringLiteral("kept"));
    EXPECT_EQ(card.m_fBalance, 9.0f);
    EXPECT_EQ(m_sim.Card().value(QStringLiteral("ic.attempts")), QStringLiteral("2"));
    // The opening bracket matters: without it the text would also match IC_ReadCount_SLE4442,
    // which is called.
    EXPECT_FALSE(m_sim.Calls(QStringLiteral("dculc")).join(QLatin1Char('\n')).contains(QStringLiteral("IC_Read(")));
}

TEST_F(Ic4442CardTest, FailedWriteLeavesTheCardAsItWas)
{
    PutBlankCard();
    const QByteArray before = CardMemory();
    m_sim.Fail("IC_Write");
    CIc4442Card card;
    card.Open();
    card.m_strCardNo = QStringLiteral("88001");
    card.m_fBalance = 10.0f;
    EXPECT_EQ(card.WriteCard(), 0);
    EXPECT_EQ(card.m_nStatus, -1);
    EXPECT_EQ(CardMemory(), before);
    // The log is taken while the card object still lives; its destructor would add IC_ExitComm,
    // and the last entry would no longer be the failed call.
    const QStringList calls = m_sim.Calls(QStringLiteral("dculc"));
    ASSERT_FALSE(calls.isEmpty());
    // The hex starts with "88001" and its first zero byte, enough to show that the record was
    // built before the write was refused.
    EXPECT_TRUE(calls.last().startsWith(QStringLiteral("IC_Write(0, 33, 199, 383830303100")));
}

// With a negative handle neither Close nor the destructor may call the library, so the failed
// IC_InitComm stays the one entry in the log.
TEST_F(Ic4442CardTest, FailedOpenIsNeverClosed)
{
    PutBlankCard();
    m_sim.Fail("IC_InitComm");
    {
        CIc4442Card card;
        card.Open();
        EXPECT_LT(card.m_hReader, 0);
        EXPECT_FALSE(card.IsReaderOpen());
        card.Close();
    }
    EXPECT_EQ(m_sim.Calls(QStringLiteral("dculc")), QStringList({QStringLiteral("IC_InitComm(100) = -1")}));
}

// The PSC is hex text and its case does not matter: "a1b2c3" opens a card that holds "A1B2C3".
TEST_F(Ic4442CardTest, PscComesFromTheInstallation)
{
    PutBlankCard(QStringLiteral("A1B2C3"));
    {
        CIc4442Card card(QStringLiteral("a1b2c3"));
        card.Open();
        EXPECT_EQ(card.ReadCard(), 1);
    }
    CIc4442Card card; // the default PSC is not this card's
    card.Open();
    EXPECT_EQ(card.ReadCard(), 0);
    EXPECT_EQ(card.m_nStatus, -3);
}

// A library name that cannot be found leaves the handle negative, and every later operation gives
// 0 instead of crashing on a function that was not resolved.
TEST_F(Ic4442CardTest, MissingLibraryFailsWithoutCallingAnything)
{
    PutBlankCard();
    CIc4442Card card(QString::fromLatin1(CIc4442Card::kDefaultPsc), QStringLiteral("dculcNotInstalled"));
    card.Open();
    EXPECT_LT(card.m_hReader, 0);
    EXPECT_EQ(card.ReadCard(), 0);
    EXPECT_EQ(card.WriteCard(), 0);
    card.Close();
    EXPECT_TRUE(m_sim.Calls(QStringLiteral("dculc")).isEmpty());
}

// The reader's library as a venue installs it, in its program folder: the
// user's own there loads and the simulated reader answers; another
// account's, or any in a folder all may write (a try-out installation
// there), is never loaded: the reader is as without its library, nothing
// is called, and the refusal is told once, naming the file and why.
struct ReaderLibrary {
    const char* name;
    // Rows with this set are skipped where the test cannot give a file to another account.
    bool needsOtherUser;
    mode_t folderMode;
    // The library file is handed to another account after it is put in the folder.
    bool givenAway;
    bool loads;
};

// GoogleTest finds this function by the parameter's type and prints the row's name instead of the
// struct's raw bytes.
void PrintTo(const ReaderLibrary& c, std::ostream* out)
{
    *out << c.name;
}

class Ic4442CardLibraryTest : public Ic4442CardTest, public ::testing::WithParamInterface<ReaderLibrary> {};

TEST_P(Ic4442CardLibraryTest, OnlyTheUsersOwnLibraryIsLoadedAndARefusalIsToldOnce)
{
    const ReaderLibrary& c = GetParam();
    if (c.needsOtherUser && !testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    // The installed copy has a name of its own, but its calls still appear in the log under dculc.
    const QString name = QStringLiteral("dculcInTheProgramFolder");
    const ProgramFolderLibrary installed(QStringLiteral("dculc"), name, c.folderMode, c.givenAway);
    ASSERT_TRUE(installed.Made());
    PutBlankCard();
    std::vector<QString> reports;
    const platform::Reporter previous
        = platform::SetReporter([&](const QString& text, const QString&) { reports.push_back(text); });
    // Declared after the list the reporter writes to, so it runs first on every way out, including
    // the early return, and the reporter never outlives the list.
    const auto restore = qScopeGuard([&] { platform::SetReporter(previous); });

    {
        CIc4442Card card(QString::fromLatin1(CIc4442Card::kDefaultPsc), name);
        card.Open();
        card.m_strCardNo = QStringLiteral("80001");
        card.m_nCardCode = 1;
        card.m_fBalance = 88.5f;
        EXPECT_EQ(card.WriteCard(), c.loads ? 1 : 0);
    }
    // This second object tries the same library again; the single report expected below therefore
    // covers both attempts.
    CIc4442Card card(QString::fromLatin1(CIc4442Card::kDefaultPsc), name);
    card.Open();
    EXPECT_EQ(card.IsReaderOpen(), c.loads);
    EXPECT_EQ(card.ReadCard(), c.loads ? 1 : 0);
    if (c.loads) {
        EXPECT_EQ(card.m_strCardNo, QStringLiteral("80001"));
        EXPECT_EQ(card.m_fBalance, 88.5f);
        EXPECT_TRUE(m_sim.Calls(QStringLiteral("dculc")).contains(QStringLiteral("IC_Read(0, 33, 199) = 0")));
        EXPECT_TRUE(reports.empty());
        return;
    }
    EXPECT_LT(card.m_hReader, 0);
    EXPECT_EQ(card.m_nStatus, -1);
    EXPECT_TRUE(m_sim.Calls(QStringLiteral("dculc")).isEmpty());
    EXPECT_EQ(CardMemory(), QByteArray(256, '\xff'));
    // The folder is judged before the file. In the row with mode 0777 and a file given away, the
    // reason told is the writable folder and not the owner; with mode 0755 the report names the
    // library file itself.
    const QString told = c.folderMode & S_IWOTH
        ? platform::RefusedLibraryText(installed.Library(), installed.Folder(), platform::filerule::Refusal::Writable,
                                       true)
        : platform::RefusedLibraryText(installed.Library(), installed.Library(), platform::filerule::Refusal::Owner,
                                       false);
    EXPECT_EQ(reports, std::vector<QString>{told});
}

// Loading needs both conditions: the user's own file and a folder others may not write to. Each of
// the three refused rows breaks one or both.
INSTANTIATE_TEST_SUITE_P(
    ProgramFolders, Ic4442CardLibraryTest,
    ::testing::Values(ReaderLibrary{"theUsersOwnInTheUsersFolder", false, 0755, false, true},
                      ReaderLibrary{"anotherAccountsInAFolderAllMayWrite", true, 0777, true, false},
                      ReaderLibrary{"theUsersOwnInATryOutFolderAllMayWrite", false, 0777, false, false},
                      ReaderLibrary{"anotherAccountsInTheUsersFolder", true, 0755, true, false}),
    [](const ::testing::TestParamInfo<ReaderLibrary>& info) { return std::string(info.param.name); });

// A read stops at the first failing step and keeps that step's result.
struct FailingStep {
    const char* name;
    // A bare call name gives -1 in these rows; "name=value" sets the result, as in
    // "IC_CheckPass_4442hex=1".
    QByteArray fail;      // empty: no card in the reader
    int status;
    const char* lastCall; // the call that failed
};

class Ic4442CardFailingStepTest : public Ic4442CardTest, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(Ic4442CardFailingStepTest, ReadReturnsZeroWithTheStepsResult)
{
    const FailingStep& step = GetParam();
    if (!step.fail.isEmpty())
        PutBlankCard();
    m_sim.Fail(step.fail);
    CIc4442Card card;
    card.Open();
    // A marker that has to survive the failure. In the powerDown row the 199 bytes were already
    // read, and 7 still stays: the fields are filled only after IC_Down has succeeded.
    card.m_nCardCode = 7;
    EXPECT_EQ(card.ReadCard(), 0);
    EXPECT_EQ(card.m_nStatus, step.status);
    EXPECT_EQ(card.m_nCardCode, 7);
    // Read before the destructor runs, so that the last entry is the failing step and not
    // IC_ExitComm.
    const QStringList calls = m_sim.Calls(QStringLiteral("dculc"));
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_TRUE(calls.last().startsWith(QLatin1String(step.lastCall))) << calls.last().toStdString();
}

// The rows follow the order of the steps inside a read. The psc row shows that a positive result
// counts as failure too, and the read row that "IC_Read" does not also stop IC_ReadCount_SLE4442.
INSTANTIATE_TEST_SUITE_P(
    Steps, Ic4442CardFailingStepTest,
    ::testing::Values(FailingStep{"noCard", {}, -2, "IC_ReadCount_SLE4442(0) = -2"},
                      FailingStep{"cardType", "IC_InitType", -1, "IC_InitType(0, 16) = -1"},
                      FailingStep{"attemptCount", "IC_ReadCount_SLE4442=-9", -9, "IC_ReadCount_SLE4442(0) = -9"},
                      FailingStep{"psc", "IC_CheckPass_4442hex=1", 1, "IC_CheckPass_4442hex(0, ******) = 1"},
                      FailingStep{"read", "IC_Read", -1, "IC_Read(0, 33, 199) = -1"},
                      FailingStep{"powerDown", "IC_Down", -1, "IC_Down(0) = -1"}),
    [](const ::testing::TestParamInfo<FailingStep>& info) { return std::string(info.param.name); });

} // namespace
