/*
 * Checks three lock encoder classes, CLockAdel, CLockLtkj and CLockPMs, against simulated vendor
 * libraries. Each test opens an encoder, runs card operations and compares the log of library
 * calls, arguments included, with the expected text; the simulated card keeps its content between
 * encoder objects. The libraries disagree about success: the first two answer 0 and the third
 * answers 1, while the classes turn both into 1 for success and 0 for failure. A last group
 * installs the libraries in the program folder under different owners.
 */
#include "SimDeviceEnvironment.h"

#include <devices/LockAdel.h>
#include <devices/LockLtkj.h>
#include <devices/LockPMs.h>

#include <OtherUser.h>

#include <platform/FileRule.h>
#include <platform/ProgramFiles.h>
#include <platform/Reporting.h>

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// These names select a library's log in SimDeviceEnvironment and, in the installation tests, the
// simulated library to be copied.
const QString kAdel = QStringLiteral("LOCK9200T");
const QString kLtkj = QStringLiteral("rfwrcom32");
const QString kPms = QStringLiteral("HotelLock");

QDateTime At(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// Lock kind 1: the room code on the card is "010" and the whole room.
struct AdelRoom {
    const char* name;
    const char* room;
    // What the library must receive: "305" becomes "010305".
    const char* roomCode;
};

class LockAdelRoomTest : public ::testing::TestWithParam<AdelRoom> {
protected:
    SimDeviceEnvironment m_sim;
};

TEST_P(LockAdelRoomTest, IssuedCardCarriesTheWholeRoomAndReadsItBack)
{
    const AdelRoom& param = GetParam();
    // The text is start and end joined, twelve digits each, from year to minute, without a
    // separator.
    const QString validity = CLockAdel::ValidityText(At(2026, 1, 5, 10, 20), At(2026, 1, 6, 12, 0));
    ASSERT_EQ(validity, QStringLiteral("202601051020202601061200"));
    {
        // Ending the block closes the session and completes the log; the card stays in the
        // simulation.
        CLockAdel lock;
        ASSERT_EQ(lock.Open(QStringLiteral("(local)")), 1);
        EXPECT_EQ(lock.IssueCard(QString::fromLatin1(param.room), validity), 1);
        EXPECT_EQ(lock.Close(), 1);
    }
    EXPECT_EQ(m_sim.Calls(kAdel),
              QStringList({QStringLiteral("Init(\"(local)\", 1, 0, 1) = 0"),
                           QStringLiteral("IssueCard(\"%1\", \"00\", \"202601051020202601061200\", \"\", \"\", 1, 0, "
                                          "\"\", \"\") = 0")
                               .arg(QLatin1String(param.roomCode)),
                           QStringLiteral("EndSession() = 0")}));

    // A new encoder reads the card back, so room and validity cannot come from the object that
    // issued it.
    CLockAdel lock;
    ASSERT_EQ(lock.Open(QStringLiteral("(local)")), 1);
    QString room;
    QString readValidity;
    ASSERT_EQ(lock.ReadCard(room, readValidity), 1);
    EXPECT_EQ(room, QString::fromLatin1(param.room));
    EXPECT_EQ(readValidity, validity);
    // Erasing is confirmed by the next read, which has to fail on the empty card.
    EXPECT_EQ(lock.EraseCard(), 1);
    EXPECT_EQ(lock.ReadCard(room, readValidity), 0);
}

INSTANTIATE_TEST_SUITE_P(Rooms, LockAdelRoomTest,
                         ::testing::Values(AdelRoom{"threeCharacters", "305", "010305"},
                                           AdelRoom{"fourCharacters", "1203", "0101203"},
                                           AdelRoom{"sevenCharacters", "A101203", "010A101203"}),
                         [](const ::testing::TestParamInfo<AdelRoom>& info) { return std::string(info.param.name); });

// Seven characters still fit, as the row A101203 shows; eight are refused before the library is
// called, so the log ends at Init. A shortened code could name a different room.
TEST(LockAdelTest, RoomTooLongForTheCardIsRefusedWithoutIssuing)
{
    SimDeviceEnvironment sim;
    CLockAdel lock;
    ASSERT_EQ(lock.Open(QStringLiteral("(local)")), 1);
    EXPECT_EQ(lock.IssueCard(QStringLiteral("12345678"), QStringLiteral("202601051020202601061200")), 0);
    EXPECT_EQ(sim.Calls(kAdel), QStringList({QStringLiteral("Init(\"(local)\", 1, 0, 1) = 0")}));
}

// The card is prepared directly, not issued by the class. Reading drops the first three characters
// and returns the rest as the room.
TEST(LockAdelTest, CardWrittenWithAThreeCharacterCodeGivesItsRoom)
{
    SimDeviceEnvironment sim;
    sim.PutCard({{QStringLiteral("adel.room"), QStringLiteral("010305")},
                 {QStringLiteral("adel.validity"), QStringLiteral("202601051020202601061200")}});
    CLockAdel lock;
    ASSERT_EQ(lock.Open(QStringLiteral("(local)")), 1);
    QString room;
    QString validity;
    ASSERT_EQ(lock.ReadCard(room, validity), 1);
    EXPECT_EQ(room, QStringLiteral("305"));
}

// Init answers 1, which is a failure for this library. The encoder then stays closed, and issuing,
// erasing and closing return 0 without reaching the library.
TEST(LockAdelTest, UnreachableServiceRefusesEveryOperation)
{
    SimDeviceEnvironment sim;
    sim.Fail("Init");
    CLockAdel lock;
    EXPECT_EQ(lock.Open(QStringLiteral("(local)")), 0);
    EXPECT_EQ(lock.m_bOpen, 0);
    EXPECT_EQ(lock.IssueCard(QStringLiteral("305"), QStringLiteral("202601051020202601061200")), 0);
    EXPECT_EQ(lock.EraseCard(), 0);
    EXPECT_EQ(lock.Close(), 0);
    EXPECT_EQ(sim.Calls(kAdel), QStringList({QStringLiteral("Init(\"(local)\", 1, 0, 1) = 1")}));
}

TEST(LockAdelTest, ServerNameIsCutTo254Bytes)
{
    SimDeviceEnvironment sim;
    CLockAdel lock;
    ASSERT_EQ(lock.Open(QString(300, QLatin1Char('s'))), 1);
    // The log shows what the library got: 254 of the 300 characters.
    EXPECT_EQ(sim.Calls(kAdel).value(0),
              QStringLiteral("Init(\"%1\", 1, 0, 1) = 0").arg(QString(254, QLatin1Char('s'))));
}

// Lock kind 2: the length of stay a card holds.
struct Stay {
    const char* name;
    QDateTime departure;
    // 0 counts hours and 1 counts days, as the rows below show.
    int unit;
    int duration;
};

class LockLtkjStayTest : public ::testing::TestWithParam<Stay> {};

TEST_P(LockLtkjStayTest, StartedHoursCountWholeAndLongStaysTurnToDays)
{
    // Every row counts from this moment, 5 January 10:20.
    const QDateTime issue = At(2026, 1, 5, 10, 20);
    const CLockLtkj::StayLength length = CLockLtkj::CardStayLength(issue, GetParam().departure);
    EXPECT_EQ(length.unit, GetParam().unit);
    EXPECT_EQ(length.duration, GetParam().duration);
}

// Started hours count whole: two hours and one minute make 3. Up to 63 hours the stay is kept in
// hours; one minute more turns it into started days, so 63 hours 1 minute gives 3 days and 72
// hours 1 minute gives 4. Seconds are dropped first, which is why 63 hours and 30 seconds still
// count as 63 hours.
INSTANTIATE_TEST_SUITE_P(
    Stays, LockLtkjStayTest,
    ::testing::Values(Stay{"twoHoursOneMinute", At(2026, 1, 5, 12, 21), 0, 3},
                      Stay{"twentyFiveHoursForty", At(2026, 1, 6, 12, 0), 0, 26},
                      Stay{"sixtyThreeHours", At(2026, 1, 8, 1, 20), 0, 63},
                      Stay{"sixtyThreeHoursHalfMinuteIgnored", At(2026, 1, 8, 1, 20, 30), 0, 63},
                      Stay{"sixtyThreeHoursOneMinute", At(2026, 1, 8, 1, 21), 1, 3},
                      Stay{"sixtyThreeHoursThirtyMinutes", At(2026, 1, 8, 1, 50), 1, 3},
                      Stay{"seventyTwoHours", At(2026, 1, 8, 10, 20), 1, 3},
                      Stay{"seventyTwoHoursOneMinute", At(2026, 1, 8, 10, 21), 1, 4}),
    [](const ::testing::TestParamInfo<Stay>& info) { return std::string(info.param.name); });

TEST(LockLtkjTest, StartTextIsYearMonthDayHourWithoutTheCentury)
{
    // 9:58 gives hour 09: the minutes are cut off, not rounded.
    EXPECT_EQ(CLockLtkj::StartText(At(2026, 1, 5, 9, 58)), QStringLiteral("26010509"));
}

TEST(LockLtkjTest, GuestCardAndCancelPassTheirArgumentsInOrder)
{
    SimDeviceEnvironment sim;
    {
        CLockLtkj lock;
        ASSERT_EQ(lock.Open(3, 9600), 1);
        EXPECT_EQ(lock.WriteTrack(QStringLiteral("A1B2C3D4"), QStringLiteral("26010510"), 5, 0, 26, 0), 1);
        char lockData[8] = {};
        char extra[10] = {};
        ASSERT_EQ(lock.ReadTrack(lockData, extra), 1);
        // The length is given because the eight characters fill the buffer and leave no closing
        // zero.
        EXPECT_EQ(QByteArray(lockData, 8), QByteArray("A1B2C3D4"));
        // The cancel call goes through the same function as a guest card, with the last argument 1
        // and the stay set to zero.
        EXPECT_EQ(lock.WriteTrack(QStringLiteral("E7D4A9F2"), QStringLiteral("38264951"), 0, 0, 0, 1), 1);
        EXPECT_EQ(lock.Close(), 1);
        // The second Close has nothing to close: it returns 0 and leaves no entry in the log.
        EXPECT_EQ(lock.Close(), 0);
    }
    EXPECT_EQ(sim.Calls(kLtkj),
              QStringList({QStringLiteral("mif_selecom(3, 9600) = 0"),
                           QStringLiteral("tem_writemsdata1(\"A1B2C3D4\", \"26010510\", 5, 0, 26, 0) = 0"),
                           QStringLiteral("tem_readmsdata1() -> \"A1B2C3D4\" = 0"),
                           QStringLiteral("tem_writemsdata1(\"E7D4A9F2\", \"38264951\", 0, 0, 0, 1) = 0"),
                           QStringLiteral("mif_closecom() = 0")}));
}

TEST(LockLtkjTest, RefusedPortAndRefusedWriteGiveZero)
{
    SimDeviceEnvironment sim;
    // Several failures are separated by commas. A bare name fails with the library's usual error,
    // here 1, and "=7" sets a result of its own.
    sim.Fail("mif_selecom,tem_writemsdata1=7");
    CLockLtkj lock;
    EXPECT_EQ(lock.Open(3, 9600), 0);
    EXPECT_EQ(lock.m_bOpen, 0);
    // Unlike CLockAdel, this class hands the write to the library even though the port did not
    // open, and the 0 comes from the library's answer 7. Close, however, makes no call.
    EXPECT_EQ(lock.WriteTrack(QStringLiteral("A1B2C3D4"), QStringLiteral("26010510"), 1, 0, 2, 0), 0);
    EXPECT_EQ(lock.Close(), 0);
    EXPECT_EQ(sim.Calls(kLtkj), QStringList({QStringLiteral("mif_selecom(3, 9600) = 1"),
                                            QStringLiteral("tem_writemsdata1(\"A1B2C3D4\", \"26010510\", 1, 0, 2, "
                                                           "0) = 7")}));
}

// Lock kind 3.
TEST(LockPMsTest, GuestCardPassesItsArgumentsAndReadsBackTheRoom)
{
    SimDeviceEnvironment sim;
    short passwords[8] = {11, 12, 13, 14, 15, 16, 17, 18};
    // Text buffers for the library to use; the log shows them as "_", so their content is not
    // compared.
    char scratch[6][64] = {};
    {
        CLockPMs lock;
        // Open makes two calls, first the lock type and then the port, and both must answer 1.
        ASSERT_EQ(lock.Open(2, 1), 1);
        EXPECT_EQ(lock.SystemInit(passwords), 1);
        EXPECT_EQ(lock.ClearCard(scratch[0]), 1);
        short room = 305;
        short start[5] = {2026, 1, 5, 9, 58};
        short end[5] = {2026, 1, 7, 12, 0};
        EXPECT_EQ(lock.MakeGuestCard(scratch[0], scratch[1], 0, scratch[2], scratch[3], &room, 1, scratch[4],
                                     scratch[5], start, end),
                  1);
        // ReadCard takes pointers where MakeGuestCard takes plain values. The log prints what they
        // held on entry, which is why it shows &0 for the room although 305 comes back.
        short arg3 = 0;
        short arg7 = 1;
        short readRoom = 0;
        short readStart[5] = {};
        short readEnd[5] = {};
        EXPECT_EQ(lock.ReadCard(scratch[0], scratch[1], &arg3, scratch[2], scratch[3], &readRoom, &arg7, scratch[4],
                                scratch[5], readStart, readEnd),
                  1);
        EXPECT_EQ(readRoom, 305);
        // Compares all five numbers of the end time, from year to minute.
        EXPECT_EQ(std::memcmp(readEnd, end, sizeof end), 0);
        EXPECT_EQ(lock.Close(1), 1);
        EXPECT_EQ(lock.Close(1), 0);
    }
    EXPECT_EQ(sim.Calls(kPms),
              QStringList({QStringLiteral("SelectDoorLockType(2) = 1"), QStringLiteral("MakeCardOpenPort(1) = 1"),
                           QStringLiteral("SystemInitialization(8 passwords) = 1"),
                           QStringLiteral("ClearCardData(_) = 1"),
                           QStringLiteral("MakeGuestCard(_, _, 0, _, _, &305, 1, _, _, &[2026,1,5,9,58], "
                                          "&[2026,1,7,12,0]) = 1"),
                           QStringLiteral("ReadCard(_, _, &0, _, _, &0, &1, _, _, _, _) -> 305 = 1"),
                           QStringLiteral("MakeCardClosePort(1) = 1")}));
}

// In this library 0 is the refusal. The port must not be opened after it, so the log has no
// MakeCardOpenPort entry.
TEST(LockPMsTest, RefusedLockTypeOpensNoPort)
{
    SimDeviceEnvironment sim;
    sim.Fail("SelectDoorLockType");
    CLockPMs lock;
    EXPECT_EQ(lock.Open(2, 1), 0);
    EXPECT_EQ(lock.m_bOpen, 0);
    EXPECT_EQ(sim.Calls(kPms), QStringList({QStringLiteral("SelectDoorLockType(2) = 0")}));
}

TEST(LockPMsTest, MissingLibraryRefusesWithoutCallingAnything)
{
    SimDeviceEnvironment sim;
    short passwords[8] = {};
    CLockPMs lock(QStringLiteral("HotelLockNotInstalled"));
    EXPECT_EQ(lock.Open(2, 1), 0);
    EXPECT_EQ(lock.SystemInit(passwords), 0);
    EXPECT_EQ(lock.Close(1), 0);
    EXPECT_TRUE(sim.Calls(kPms).isEmpty());
}

// Each encoder's library as a venue installs it, in its program folder:
// the user's own loads and the encoder answers; another account's is never
// loaded, the encoder is as without its library (every operation 0,
// nothing called), and the refusal is told once however often the desk
// tries.
struct EncoderLibrary {
    const char* name;
    // The library whose simulation is installed under a new name; its calls are still logged under
    // this one.
    QString simulated;
    // True when the installed file belongs to another account; such rows are expected to be
    // refused.
    bool givenAway;
    // Opens an encoder of the library `library` and closes it again: 1
    // when it opened.
    std::function<int(const QString& library)> openAndClose;
};

void PrintTo(const EncoderLibrary& c, std::ostream* out)
{
    *out << c.name;
}

class LockEncoderLibraryTest : public ::testing::TestWithParam<EncoderLibrary> {
protected:
    SimDeviceEnvironment m_sim;
};

TEST_P(LockEncoderLibraryTest, OnlyTheUsersOwnLibraryIsLoadedAndARefusalIsToldOnce)
{
    const EncoderLibrary& c = GetParam();
    if (c.givenAway && !testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    const QString name = c.simulated + QStringLiteral("InTheProgramFolder");
    const ProgramFolderLibrary installed(c.simulated, name, 0755, c.givenAway);
    ASSERT_TRUE(installed.Made());
    std::vector<QString> reports;
    // Catches the reports in a list; the guard below puts the previous reporter back before the
    // list is destroyed.
    const platform::Reporter previous
        = platform::SetReporter([&](const QString& text, const QString&) { reports.push_back(text); });
    const auto restore = qScopeGuard([&] { platform::SetReporter(previous); });

    // Each attempt builds a new encoder, so telling a refusal once cannot depend on state kept in
    // one object.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(c.openAndClose(name), c.givenAway ? 0 : 1);
    if (c.givenAway) {
        EXPECT_TRUE(m_sim.Calls(c.simulated).isEmpty());
        // The folder has mode 0755, so the reason is the file's owner, and the library is named
        // both as the file and as the cause.
        EXPECT_EQ(reports, std::vector<QString>{platform::RefusedLibraryText(
                               installed.Library(), installed.Library(), platform::filerule::Refusal::Owner, false)});
    } else {
        EXPECT_FALSE(m_sim.Calls(c.simulated).isEmpty());
        EXPECT_TRUE(reports.empty());
    }
}

int OpenAndCloseAdel(const QString& library)
{
    CLockAdel lock(library);
    // The result is kept before Close, which returns one of its own. Closing after a failed Open
    // does nothing, so one path serves both outcomes.
    const int opened = lock.Open(QStringLiteral("(local)"));
    lock.Close();
    return opened;
}

int OpenAndCloseLtkj(const QString& library)
{
    CLockLtkj lock(library);
    const int opened = lock.Open(1, 9600);
    lock.Close();
    return opened;
}

int OpenAndClosePms(const QString& library)
{
    CLockPMs lock(library);
    const int opened = lock.Open(2, 1);
    lock.Close(1);
    return opened;
}

// Every encoder appears twice, with the user's own library and with another account's, so a class
// that loads its library without the ownership check fails its second row.
INSTANTIATE_TEST_SUITE_P(Encoders, LockEncoderLibraryTest,
                         ::testing::Values(EncoderLibrary{"lock9200tTheUsersOwn", kAdel, false, OpenAndCloseAdel},
                                           EncoderLibrary{"lock9200tAnotherAccounts", kAdel, true, OpenAndCloseAdel},
                                           EncoderLibrary{"rfwrcom32TheUsersOwn", kLtkj, false, OpenAndCloseLtkj},
                                           EncoderLibrary{"rfwrcom32AnotherAccounts", kLtkj, true, OpenAndCloseLtkj},
                                           EncoderLibrary{"hotelLockTheUsersOwn", kPms, false, OpenAndClosePms},
                                           EncoderLibrary{"hotelLockAnotherAccounts", kPms, true, OpenAndClosePms}),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers Close before any Open, as when an encoder is created and dropped unused: it returns 0,
// and the logs of all three libraries stay empty.
TEST(LockEncoderTest, ClosingAnEncoderNeverOpenedCallsNothing)
{
    SimDeviceEnvironment sim;
    CLockAdel adel;
    CLockLtkj ltkj;
    CLockPMs pms;
    EXPECT_EQ(adel.Close(), 0);
    EXPECT_EQ(ltkj.Close(), 0);
    EXPECT_EQ(pms.Close(1), 0);
    EXPECT_TRUE(sim.Calls(kAdel).isEmpty());
    EXPECT_TRUE(sim.Calls(kLtkj).isEmpty());
    EXPECT_TRUE(sim.Calls(kPms).isEmpty());
}

} // namespace
