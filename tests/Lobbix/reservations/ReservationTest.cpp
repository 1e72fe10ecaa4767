// Reservations in list form without their dialogs, on both engines: the
// entry's checks in the suite's order and what a save writes, the state
// changes, and the hold-until range of the list.

#include "ReservationsFixture.h"

#include <common/Codes.h>
#include <reservations/ReservationBook.h>

#include <gtest/gtest.h>

namespace {

using testsupport::Engine;
using reservation::ReservationSaveOutcome;

// Still ahead of the clock in every save here, the latest of which is made at 14:10, so this hold
// end is accepted unless a case replaces it.
const QDateTime kToday18(kNow.date(), QTime(18, 0, 0));

// An entry that passes the checks whenever the number is known in the saving venue kind. The id,
// guest kind and company keep their defaults, which a save treats as a new walk-in reservation
// without a company.
reservation::ReservationEntry Entry(const QString& number)
{
    reservation::ReservationEntry entry;
    entry.number = number;
    entry.reserver = QStringLiteral("张先生");
    entry.contact = QStringLiteral("13800000001");
    entry.holdStart = kNow;
    entry.holdEnd = kToday18;
    return entry;
}

class ReservationTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so the bodies can rely on an open
        // database of venue kind 1.
        if (!m_desk.Make(GetParam(), 1))
            GTEST_SKIP() << "no database for this engine";
    }
    // Counts the whole table, whatever the state or venue kind, so a row written by mistake cannot
    // hide from it.
    int Reservations() { return m_desk.Count(QStringLiteral("select count(*) from tbl_yd_ydb")); }

    ReservationsDesk m_desk;
};

// The first two cases also carry a hold end of 13:00, an hour past. That they are refused for
// their number shows that the number is checked before the time. Number 001 exists, but in venue
// kind 2, and the save is made for kind 1. The last case is past by a single second.
TEST_P(ReservationTest, EntryIsCheckedInTheSuitesOrderAndRefusalsWriteNothing)
{
    struct Case {
        const char* name;
        QString number;
        QDateTime holdEnd;
        ReservationSaveOutcome expected;
    };
    const Case cases[] = {
        {"NoNumber", QString(), kNow.addSecs(-3600), ReservationSaveOutcome::NumberMissing},
        {"UnknownNumber", QStringLiteral("999"), kNow.addSecs(-3600), ReservationSaveOutcome::NumberUnknown},
        {"HandTagOfAnotherVenueKind", QStringLiteral("001"), kToday18, ReservationSaveOutcome::NumberUnknown},
        {"HoldEndPassed", QStringLiteral("101"), kNow.addSecs(-1), ReservationSaveOutcome::HoldEndPassed},
    };
    for (const Case& c : cases) {
        reservation::ReservationEntry entry = Entry(c.number);
        entry.holdEnd = c.holdEnd;
        // After the entry come the venue kind of the saving workstation, the current time and the
        // account that saves.
        EXPECT_EQ(reservation::SaveReservation(*m_desk.Db(), entry, 1, kNow, 1).outcome,
                  c.expected)
            << c.name;
    }
    EXPECT_EQ(Reservations(), 0);
}

TEST_P(ReservationTest, NewWalkInReservationIsReservedForTheVenueKind)
{
    reservation::ReservationEntry entry = Entry(QStringLiteral("201"));
    // A hold start after the hold end is not checked.
    entry.holdStart = kToday18.addSecs(3600);
    const reservation::ReservationSaveResult result =
        reservation::SaveReservation(*m_desk.Db(), entry, 1, kNow, 1);
    ASSERT_EQ(result.outcome, ReservationSaveOutcome::Saved) << result.message.toStdString();

    reservation::Reservation stored;
    ASSERT_TRUE(reservation::LoadReservation(*m_desk.Db(), result.id, stored));
    EXPECT_EQ(stored.number, QStringLiteral("201"));
    // The entry carries only the number's text; the save looks up its id within the venue kind.
    EXPECT_EQ(stored.numberId, m_desk.NumberId(QStringLiteral("201"), 1));
    EXPECT_EQ(stored.reserver, QStringLiteral("张先生"));
    EXPECT_EQ(stored.contact, QStringLiteral("13800000001"));
    EXPECT_EQ(stored.entered, kNow);
    // Stored as given: 19:00, although the hold ends at 18:00.
    EXPECT_EQ(stored.holdStart, kToday18.addSecs(3600));
    EXPECT_EQ(stored.holdEnd, kToday18);
    EXPECT_EQ(stored.state, lobbix::Value(lobbix::ReservationState::Reserved));
    EXPECT_EQ(stored.venueKind, 1);
    // The login belongs to account 1, passed as the last argument of the save.
    EXPECT_EQ(stored.login, QStringLiteral("admin"));
    EXPECT_EQ(stored.guestKind, lobbix::Value(lobbix::ReservationGuestKind::WalkIn));
    EXPECT_EQ(stored.companyId, 0);
    EXPECT_EQ(stored.companyName, QString());
}

TEST_P(ReservationTest, EditKeepsStateAndVenueKindAndACompanyStaysAsChosen)
{
    reservation::ReservationEntry entry = Entry(QStringLiteral("101"));
    entry.guestKind = lobbix::Value(lobbix::ReservationGuestKind::Contract);
    entry.companyId = 7;
    entry.companyName = QStringLiteral("西湖科技");
    const int id = reservation::SaveReservation(*m_desk.Db(), entry, 1, kNow, 1).id;
    ASSERT_GT(id, 0);
    // Set directly in the table so that the edit has a state other than the default to keep. It
    // also shows that SaveReservation does not refuse a checked-in reservation itself: whether one
    // may be edited is a separate question, put to IsEditable.
    m_desk.Run(QStringLiteral("update tbl_yd_ydb set nzt=1 where nydsy=?"), {id});

    // With an id the save updates that row instead of adding one, which is why the count is still
    // 1 at the end.
    entry.id = id;
    entry.number = QStringLiteral("202");
    entry.reserver = QStringLiteral("李女士");
    // Switched back to walk-in after choosing: both stored as they stand.
    entry.guestKind = lobbix::Value(lobbix::ReservationGuestKind::WalkIn);
    const QDateTime later = kNow.addSecs(600);
    const int clerk = m_desk.AddAccount(QStringLiteral("clerk"));
    ASSERT_EQ(reservation::SaveReservation(*m_desk.Db(), entry, 2, later, clerk).outcome,
              ReservationSaveOutcome::NumberUnknown)
        << "202 is looked up in the saving workstation's venue kind";
    ASSERT_EQ(reservation::SaveReservation(*m_desk.Db(), entry, 1, later, clerk).outcome,
              ReservationSaveOutcome::Saved);

    reservation::Reservation stored;
    ASSERT_TRUE(reservation::LoadReservation(*m_desk.Db(), id, stored));
    EXPECT_EQ(stored.number, QStringLiteral("202"));
    EXPECT_EQ(stored.numberId, m_desk.NumberId(QStringLiteral("202"), 1));
    EXPECT_EQ(stored.reserver, QStringLiteral("李女士"));
    // An edit stamps the row anew: the entry time moves from 14:00 to 14:10 and the login from
    // admin to clerk, while the state set above stays.
    EXPECT_EQ(stored.entered, later);
    EXPECT_EQ(stored.login, QStringLiteral("clerk"));
    EXPECT_EQ(stored.state, 1);
    EXPECT_EQ(stored.guestKind, 0);
    // The guest kind does not clear the company: a walk-in row may still carry id 7 and its name,
    // so code reading these rows must not take a company id as proof of a contract guest.
    EXPECT_EQ(stored.companyId, 7);
    EXPECT_EQ(stored.companyName, QStringLiteral("西湖科技"));
    EXPECT_EQ(Reservations(), 1);

    // No row has this id. The number and the hold end are still valid, so the refusal can only
    // come from the missing row, and the count shows that none was added in its place.
    entry.id = id + 100;
    EXPECT_EQ(reservation::SaveReservation(*m_desk.Db(), entry, 1, later, clerk).outcome,
              ReservationSaveOutcome::ReservationGone);
    EXPECT_EQ(Reservations(), 1);
}

TEST_P(ReservationTest, StatesChangeFromAnyStateAndOnlyReservedIsEditable)
{
    const int id = m_desk.AddReservation(QStringLiteral("101"), 1, QStringLiteral("张先生"), kNow, kToday18);
    EXPECT_TRUE(reservation::IsEditable(*m_desk.Db(), id));
    const QDateTime later = kNow.addSecs(300);
    // Starting from reserved, the sequence leaves each of the three states at least once,
    // including the way back from cancelled to reserved.
    for (const lobbix::ReservationState state :
         {lobbix::ReservationState::CheckedIn, lobbix::ReservationState::Cancelled, lobbix::ReservationState::Reserved,
          lobbix::ReservationState::Cancelled}) {
        const reservation::StateChangeResult result = reservation::SetReservationState(
            *m_desk.Db(), id, lobbix::Value(state), later, 1);
        EXPECT_EQ(result.outcome, reservation::StateChangeOutcome::Changed);
        reservation::Reservation stored;
        ASSERT_TRUE(reservation::LoadReservation(*m_desk.Db(), id, stored));
        EXPECT_EQ(stored.state, lobbix::Value(state));
        // A state change stamps time and account as an edit does: 14:05 and admin replace the
        // 14:00 and "clerk" written by AddReservation. The reserver stays as it was.
        EXPECT_EQ(stored.entered, later);
        EXPECT_EQ(stored.login, QStringLiteral("admin"));
        EXPECT_EQ(stored.reserver, QStringLiteral("张先生"));
        EXPECT_EQ(reservation::IsEditable(*m_desk.Db(), id), state == lobbix::ReservationState::Reserved);
    }
    // Only one reservation was added, so the next id has no row, and the change reports this
    // instead of succeeding without effect.
    EXPECT_EQ(reservation::SetReservationState(*m_desk.Db(), id + 1, 1, later, 1).outcome,
              reservation::StateChangeOutcome::ReservationGone);
}

// Both bounds are exclusive: the hold end must lie after 12 May 00:00:00 and before 13 May
// 23:59:59. A and D sit exactly on a bound and drop out, B and C lie one second inside. E is
// cancelled and still listed; F falls in the range but belongs to venue kind 2.
TEST_P(ReservationTest, ListHoldsHoldEndsStrictlyInsideTheDays)
{
    const QDate from = kNow.date();
    const QDate to = from.addDays(1);
    const QDateTime start = kNow;
    m_desk.AddReservation(QStringLiteral("201"), 1, QStringLiteral("A"), start, QDateTime(from, QTime(0, 0, 0)));
    m_desk.AddReservation(QStringLiteral("201"), 1, QStringLiteral("B"), start, QDateTime(from, QTime(0, 0, 1)));
    m_desk.AddReservation(QStringLiteral("102"), 1, QStringLiteral("C"), start, QDateTime(to, QTime(23, 59, 58)));
    m_desk.AddReservation(QStringLiteral("101"), 1, QStringLiteral("D"), start, QDateTime(to, QTime(23, 59, 59)));
    m_desk.AddReservation(QStringLiteral("101"), 1, QStringLiteral("E"), start, QDateTime(from, QTime(12, 0, 0)), 2);
    m_desk.AddReservation(QStringLiteral("001"), 2, QStringLiteral("F"), start, QDateTime(from, QTime(12, 0, 0)));

    // Starts as false, so the check below proves that the call reported success and did not merely
    // leave the flag alone.
    bool ok = false;
    const std::vector<reservation::Reservation> list = reservation::ListReservations(*m_desk.Db(), 1, from, to, &ok);
    EXPECT_TRUE(ok);
    QStringList listed;
    for (const reservation::Reservation& r : list)
        listed << r.reserver;
    // In order of number these are 101, 102 and 201, the reverse of the order in which they were
    // inserted.
    EXPECT_EQ(listed, (QStringList{"E", "C", "B"})) << "by number, then hold end; every state";
}

// TEST_P bodies run only through an instantiation. This one covers both engines, and SetUp skips
// the one that is not available.
RESERVATIONS_ENGINES(ReservationTest);

TEST(ReservationStateText, NamesTheStates)
{
    EXPECT_EQ(reservation::StateText(0), QStringLiteral("预定"));
    EXPECT_EQ(reservation::StateText(1), QStringLiteral("入住"));
    EXPECT_EQ(reservation::StateText(2), QStringLiteral("取消预定"));
    // 7 is none of the three states and is expected to read as cancelled, not as an empty text.
    EXPECT_EQ(reservation::StateText(7), QStringLiteral("取消预定"));
}

} // namespace
