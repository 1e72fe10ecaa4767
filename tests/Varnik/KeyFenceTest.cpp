// What a look-up of an earlier press's key leaves behind, on both engines:
// a key it does not find is fenced where its posting would have kept it,
// so that posting can never land afterwards, and a key that comes back
// legitimately takes the fence over. On PostgreSQL, a posting whose COMMIT
// the server still works on while the look-up runs is waited for and
// found, or the look-up answers that it cannot tell, never that nothing
// was kept. And the identity each database holds, by which the
// workstation's record names it.

#include <DatabaseHolder.h>
#include <DatabaseTest.h>
#include <TestSupport.h>

#include <Varnik/DatabaseIdentity.h>
#include <Varnik/PressRecord.h>
#include <Varnik/PressSeries.h>
#include <Varnik/TwoDatabasePosting.h>

#include <Schemore/SchemaProcedure.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Tablor/BusyWait.h>
#include <Tablor/ConnectionString.h>
#include <Tablor/FaultInjection.h>

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using testsupport::Engine;

namespace {

const QString kKey = QStringLiteral("deposit:0123456789abcdef0123456789abcdef:fedcba9876543210fedcba9876543210");

const char* PlaceName(KeyPlace place)
{
    switch (place) {
    case KeyPlace::Main: return "Main";
    case KeyPlace::Member: return "Member";
    case KeyPlace::Both: return "Both";
    }
    return "";
}

// Both databases of an installation, the schema tool's own, and a member
// holding 1500.00; `Row` is what the suite's table gives a case.
template <class Row>
class KeyFenceFixture : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        schemore::PrepareOptions options;
        options.compact = false;
        m_mainScratch
            = std::make_unique<testsupport::ScratchDatabase>(EngineOf(), testsupport::ScratchSchema::Main, options);
        m_memberScratch
            = std::make_unique<testsupport::ScratchDatabase>(EngineOf(), testsupport::ScratchSchema::Member, options);
        if (!m_mainScratch->Available() || !m_memberScratch->Available())
            GTEST_SKIP() << "no PostgreSQL test cluster";
        ASSERT_EQ(m_main.Open(m_mainScratch->ConnectionString()), 1);
        ASSERT_EQ(m_member.Open(m_memberScratch->ConnectionString()), 1);
        testsupport::RunStatement(&m_member,
                                  QStringLiteral("insert into tbl_Member_Manage (nMemberID, strMemberNumber, "
                                                 "strMemberName, fRemainMoney, fIntegral, fxncz) "
                                                 "values (1, '80001', '张三', 1500, 120, 0)"));
        tablor::testing::ClearFaults();
    }
    void TearDown() override
    {
        tablor::testing::ClearFaults();
        m_main.Close();
        m_member.Close();
    }
    virtual Engine EngineOf() const = 0;

    int Count(CADODatabase& db, const QString& sql, const QVariantList& params = {})
    {
        return testsupport::ReadCount(&db, sql, params);
    }
    // The member's balance in cents.
    int Balance() { return Count(m_member, QStringLiteral("select fRemainMoney*100 from tbl_Member_Manage")); }

    // A posting of `key` where `place` keeps it, as its press's own
    // posting makes it: 50.00 paid, a payment row on the main side.
    PostingOutcome PostPayment(CADODatabase& main, CADODatabase& member, KeyPlace place, const QString& key)
    {
        const auto payment = [](CADODatabase& db) {
            tablor::Execute(db, QStringLiteral("insert into tbl_jz_skjl (strczlx, ffkje) values ('前台收银', 50)"));
        };
        const auto paid = [](CADODatabase& db) {
            tablor::Execute(db, QStringLiteral("update tbl_Member_Manage set fRemainMoney=fRemainMoney-50"));
        };
        switch (place) {
        case KeyPlace::Main: {
            const KeyedPosting posted = PostKeyed(main, place, key, MemberMovement(), [&] { payment(main); });
            return posted.end == KeyedPosting::End::Posted ? PostingOutcome::Posted : PostingOutcome::Failed;
        }
        case KeyPlace::Member: {
            const KeyedPosting posted = PostKeyed(member, place, key, MemberMovement(QStringLiteral("80001"), -50, 0, 0),
                                                  [&] { paid(member); });
            return posted.end == KeyedPosting::End::Posted ? PostingOutcome::Posted : PostingOutcome::Failed;
        }
        case KeyPlace::Both: {
            TwoDatabasePostingSteps steps;
            steps.key = key;
            steps.movement = MemberMovement(QStringLiteral("80001"), -50, 0, 0);
            steps.writeMain = payment;
            return TwoDatabasePosting(main, member).Post(steps).outcome;
        }
        }
        return PostingOutcome::Failed;
    }
    // "payments|balance in cents".
    QString Money()
    {
        return QStringLiteral("%1|%2").arg(Count(m_main, QStringLiteral("select count(*) from tbl_jz_skjl"))).arg(Balance());
    }

    std::unique_ptr<testsupport::ScratchDatabase> m_mainScratch;
    std::unique_ptr<testsupport::ScratchDatabase> m_memberScratch;
    CADODatabase m_main;
    CADODatabase m_member;
};

class KeyFenceTest : public KeyFenceFixture<Engine> {
protected:
    Engine EngineOf() const override { return GetParam(); }
};

// ---- The databases' identity --------------------------------------------------------------

// Made on the first use (the schema tool leaves it to the programs, so a
// copy of a database never opened gets its own), read once for an open
// connection, the same whatever spelling reaches the database, another for
// the other database.
TEST_P(KeyFenceTest, ADatabaseIsKnownByTheIdentityItHoldsWhateverNamesIt)
{
    EXPECT_EQ(Count(m_main, QStringLiteral("select count(*) from tbl_system_Identity")), 0);
    const QString main = varnik::DatabaseIdentity(m_main);
    EXPECT_EQ(main.size(), 36) << main.toStdString();
    EXPECT_EQ(Count(m_main, QStringLiteral("select count(*) from tbl_system_Identity")), 1);
    tablor::testing::ClearFaults();
    EXPECT_EQ(varnik::DatabaseIdentity(m_main), main);
    EXPECT_EQ(tablor::testing::StatementsRun(), 0);
    EXPECT_NE(varnik::DatabaseIdentity(m_member), main);

    // Another spelling of the same database: another host name for the
    // server, the folder through "/./".
    QString spelled = m_mainScratch->ConnectionString();
    const QString source = tablor::ConnectionString::Parse(spelled)->Value(QStringLiteral("Data Source"));
    if (EngineOf() == Engine::PostgreSQL) {
        ASSERT_TRUE(source.startsWith(QStringLiteral("127.0.0.1:"))) << source.toStdString();
        spelled.replace(source, QStringLiteral("localhost") + source.mid(9));
    } else {
        spelled.replace(source, source + QStringLiteral("/."));
    }
    CADODatabase other;
    ASSERT_EQ(other.Open(spelled), 1) << other.LastOpenError().toStdString();
    EXPECT_NE(other.Location(), m_main.Location());
    EXPECT_EQ(varnik::DatabaseIdentity(other), main);

    // A connection opened again elsewhere reads it again.
    ASSERT_EQ(other.Open(m_memberScratch->ConnectionString()), 1);
    EXPECT_EQ(varnik::DatabaseIdentity(other), varnik::DatabaseIdentity(m_member));
}

// Two programs opening a database that has none yet agree on one.
TEST_P(KeyFenceTest, TwoConnectionsMakingTheIdentityAtOnceAgreeOnOne)
{
    constexpr int kConnections = 4;
    std::vector<QString> made(kConnections);
    std::atomic<int> ready = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < kConnections; ++i)
        threads.emplace_back([&, i] {
            CADODatabase db;
            if (db.Open(m_memberScratch->ConnectionString()) != 1)
                return;
            ++ready;
            while (ready < kConnections)
                std::this_thread::yield();
            try {
                made[size_t(i)] = varnik::DatabaseIdentity(db);
            } catch (const CAdoError& error) {
                made[size_t(i)] = QStringLiteral("failed: ") + error.Description();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(Count(m_member, QStringLiteral("select count(*) from tbl_system_Identity")), 1);
    const QString stored = testsupport::ReadText(&m_member, QStringLiteral("select strIdentity from tbl_system_Identity"));
    for (const QString& identity : made)
        EXPECT_EQ(identity, stored);
}

// ---- The fence ----------------------------------------------------------------------------

class KeyFencePlaceTest : public KeyFenceFixture<std::tuple<Engine, KeyPlace>> {
protected:
    Engine EngineOf() const override { return std::get<0>(GetParam()); }
    KeyPlace Place() const { return std::get<1>(GetParam()); }
    // The row the fence wrote: "committed" of the main database's, "state|member|movement" of the journal's.
    QString FenceRow()
    {
        if (Place() == KeyPlace::Main)
            return testsupport::ReadText(&m_main, QStringLiteral("select nCommitted from tbl_jz_Posting where strPostingToken=?"),
                                         {PostingKeyToken(kKey)});
        return testsupport::ReadRows(&m_member,
                                     QStringLiteral("select nState, strMemberNumber, fRemainChange, strPostingToken "
                                                    "from tbl_Member_Posting where strPostingKey=?"),
                                     {kKey})
            .join(QLatin1Char(';'));
    }
};

// The look-up finds nothing and fences the key: answered not posted, again
// and again; the earlier press's own posting coming after it (its commit
// held up, its program killed) is refused by the key and leaves nothing,
// and the fence is no posting to the journal's readers.
TEST_P(KeyFencePlaceTest, AKeyNotFoundIsFencedAndItsEarlierPostingCanNeverLandAfterIt)
{
    EXPECT_EQ(LookUpKey(&m_main, &m_member, kKey, Place()), KeyFound::NotPosted);
    const QString fence = FenceRow();
    EXPECT_EQ(fence, Place() == KeyPlace::Main ? QStringLiteral("0") : QStringLiteral("2||0|") + PostingKeyToken(kKey));
    EXPECT_EQ(LookUpKey(&m_main, &m_member, kKey, Place()), KeyFound::NotPosted);

    TwoDatabasePosting posting(m_main, m_member);
    EXPECT_TRUE(posting.RecoverPending().empty());
    EXPECT_TRUE(posting.RecoverMember(QStringLiteral("80001")).empty());
    EXPECT_EQ(Money(), QStringLiteral("0|150000"));

    if (Place() == KeyPlace::Both) {
        // A posting of the key that starts afresh takes the fence over as it
        // takes over an attempt given up (the earlier attempt's own insert
        // of its journal row is refused by the key, as below).
        EXPECT_EQ(PostPayment(m_main, m_member, Place(), kKey), PostingOutcome::Posted);
        EXPECT_EQ(Money(), QStringLiteral("1|145000"));
        EXPECT_EQ(LookUpKey(&m_main, &m_member, kKey, Place()), KeyFound::Posted);
        return;
    }
    // The earlier press's posting, its own key: refused, nothing of it kept.
    EXPECT_EQ(PostPayment(m_main, m_member, Place(), kKey), PostingOutcome::Failed);
    EXPECT_EQ(Money(), QStringLiteral("0|150000"));
    EXPECT_EQ(FenceRow(), fence);
    EXPECT_EQ(LookUpKey(&m_main, &m_member, kKey, Place()), KeyFound::NotPosted);
}

// A key found posted is answered so, and nothing is written for it.
TEST_P(KeyFencePlaceTest, AKeyFoundPostedIsAnsweredWithoutAFence)
{
    ASSERT_EQ(PostPayment(m_main, m_member, Place(), kKey), PostingOutcome::Posted);
    const QString before = FenceRow();
    const int decisions = Count(m_main, QStringLiteral("select count(*) from tbl_jz_Posting"));
    EXPECT_EQ(LookUpKey(&m_main, &m_member, kKey, Place()), KeyFound::Posted);
    EXPECT_EQ(FenceRow(), before);
    EXPECT_EQ(Count(m_main, QStringLiteral("select count(*) from tbl_jz_Posting")), decisions);
}

// A bill's settlement key, recorded by a press whose own key is another,
// comes back after a look-up fenced it: the settlement takes the fence over
// and is posted once; a second is refused as posted before.
TEST_P(KeyFencePlaceTest, AKeyThatComesBackUnderAnotherPressTakesTheFenceOver)
{
    const QString settlement = QStringLiteral("checkout:B202605010001");
    EXPECT_EQ(LookUpKey(&m_main, &m_member, settlement, Place()), KeyFound::NotPosted);
    QTemporaryDir record;
    const QString folder = pressrecord::SetFolder(record.path() + QStringLiteral("/unknown-presses"));
    const auto press = [&] {
        pressrecord::PressUnderWay underWay({QStringLiteral("settle"), kKey, Place(), QStringLiteral("digest"),
                                             QStringLiteral("series"), pressrecord::DatabasesOf(&m_main, &m_member),
                                             PostingThatStands{}});
        const PostingOutcome outcome = PostPayment(m_main, m_member, Place(), settlement);
        underWay.WriteOff();
        return outcome;
    };
    EXPECT_EQ(press(), PostingOutcome::Posted);
    EXPECT_EQ(Money(), Place() == KeyPlace::Main ? QStringLiteral("1|150000")
                       : Place() == KeyPlace::Member ? QStringLiteral("0|145000")
                                                     : QStringLiteral("1|145000"));
    EXPECT_EQ(LookUpKey(&m_main, &m_member, settlement, Place()), KeyFound::Posted);
    EXPECT_NE(press(), PostingOutcome::Posted);
    EXPECT_EQ(LookUpKey(&m_main, &m_member, settlement, Place()), KeyFound::Posted);
    pressrecord::SetFolder(folder);
}

// A fence that cannot be written (the database held past the busy bound)
// is no answer: not known, nothing written.
TEST_P(KeyFencePlaceTest, AFenceThatCannotBeWrittenWithinTheBoundIsNoAnswer)
{
    const QString connection = Place() == KeyPlace::Main ? m_mainScratch->ConnectionString()
                                                         : m_memberScratch->ConnectionString();
    const testsupport::BusyWaitForTest bounds{200, 600};
    {
        // Another desk's long posting holds what the fence writes: the
        // whole database on SQLite, the table on PostgreSQL.
        std::unique_ptr<testsupport::SqliteDatabaseHolder> holder;
        CADODatabase other;
        if (EngineOf() == Engine::SQLite) {
            holder = std::make_unique<testsupport::SqliteDatabaseHolder>(connection, 20000);
            ASSERT_TRUE(holder->Holding());
        } else {
            ASSERT_EQ(other.Open(connection), 1);
            other.BeginTrans();
            tablor::Execute(other, Place() == KeyPlace::Main
                                       ? QStringLiteral("lock table tbl_jz_Posting in exclusive mode")
                                       : QStringLiteral("lock table tbl_Member_Posting in exclusive mode"));
        }
        EXPECT_EQ(LookUpKey(&m_main, &m_member, kKey, Place()), KeyFound::NotKnown);
        if (other.IsOpen())
            other.RollbackTrans();
    }
    EXPECT_EQ(FenceRow(), Place() == KeyPlace::Main ? QStringLiteral("<none>") : QString());
    // Free again, the look-up fences it.
    EXPECT_EQ(LookUpKey(&m_main, &m_member, kKey, Place()), KeyFound::NotPosted);
}

// ---- A posting whose COMMIT the server still works on (PostgreSQL) -------------------------

// A posting of the key on another desk whose COMMIT is slow (a deferred
// trigger that sleeps on the row that keeps its key), looked up meanwhile
// on connections of their own, as the program started again after a kill
// looks it up.
struct CommitCase {
    const char* name;
    KeyPlace place;
    bool commitFails;  // the COMMIT fails in the end (the trigger raises)
    bool boundShorter; // the look-up's busy bound ends before the COMMIT does
    KeyFound found;    // what the look-up answers meanwhile
};

void PrintTo(const CommitCase& c, std::ostream* out)
{
    *out << c.name;
}

const CommitCase kCommitCases[] = {
    {"MainLands", KeyPlace::Main, false, false, KeyFound::Posted},
    {"MemberLands", KeyPlace::Member, false, false, KeyFound::Posted},
    {"BothLands", KeyPlace::Both, false, false, KeyFound::Posted},
    {"MainOutlastsTheBound", KeyPlace::Main, false, true, KeyFound::NotKnown},
    {"BothOutlastsTheBound", KeyPlace::Both, false, true, KeyFound::NotKnown},
    {"MainFailsAtItsCommit", KeyPlace::Main, true, false, KeyFound::NotPosted},
    {"MemberFailsAtItsCommit", KeyPlace::Member, true, false, KeyFound::NotPosted},
};

class CommitUnderWayTest : public KeyFenceFixture<CommitCase> {
protected:
    Engine EngineOf() const override { return Engine::PostgreSQL; }
    void SetUp() override
    {
        KeyFenceFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const CommitCase& c = GetParam();
        // The row that keeps the key: the main database's decision, or the
        // member journal's row (not a fence's, undone).
        testsupport::RunStatement(
            &Held(), QStringLiteral("create function test_slow_commit() returns trigger language plpgsql as $f$ "
                                    "begin perform pg_sleep(2); if TG_ARGV[0] = 'fail' then "
                                    "raise exception 'refused at its commit'; end if; return null; end $f$"));
        testsupport::RunStatement(
            &Held(), QStringLiteral("create constraint trigger test_slow_commit after insert on %1 deferrable "
                                    "initially deferred for each row when (%2) execute function test_slow_commit('%3')")
                         .arg(c.place == KeyPlace::Main ? QStringLiteral("tbl_jz_Posting") : QStringLiteral("tbl_Member_Posting"),
                              c.place == KeyPlace::Main ? QStringLiteral("new.nCommitted = 1") : QStringLiteral("new.nState <> 2"),
                              c.commitFails ? QStringLiteral("fail") : QStringLiteral("pass")));
        m_made = true;
    }
    void TearDown() override
    {
        if (m_made) {
            testsupport::RunStatement(&Held(), QStringLiteral("drop trigger test_slow_commit on %1")
                                                   .arg(GetParam().place == KeyPlace::Main ? QStringLiteral("tbl_jz_Posting")
                                                                                          : QStringLiteral("tbl_Member_Posting")));
            testsupport::RunStatement(&Held(), QStringLiteral("drop function test_slow_commit()"));
        }
        KeyFenceFixture::TearDown();
    }
    // The database whose COMMIT is slow.
    CADODatabase& Held() { return GetParam().place == KeyPlace::Main ? m_main : m_member; }
    // Waits until a session of that database sleeps in its COMMIT.
    bool CommitUnderWay()
    {
        for (int tries = 0; tries < 3000; ++tries) {
            if (Count(Held(), QStringLiteral("select count(*) from pg_stat_activity where datname=current_database() "
                                             "and wait_event='PgSleep'"))
                > 0)
                return true;
            QThread::msleep(10);
        }
        return false;
    }

    bool m_made = false;
};

TEST_P(CommitUnderWayTest, TheLookUpWaitsForItOrCannotTellButNeverFindsNothingWhileItMayLand)
{
    const CommitCase& c = GetParam();
    std::atomic<int> outcome = -1;
    std::thread desk([&] {
        CADODatabase main;
        CADODatabase member;
        if (main.Open(m_mainScratch->ConnectionString()) == 1 && member.Open(m_memberScratch->ConnectionString()) == 1)
            outcome = int(PostPayment(main, member, c.place, kKey));
    });
    ASSERT_TRUE(CommitUnderWay());
    KeyFound found = KeyFound::Running;
    {
        // The desk's bound, ended before the COMMIT where the case says so.
        const tablor::BusyBoundScope bound(std::chrono::steady_clock::now()
                                           + std::chrono::milliseconds(c.boundShorter ? 300 : 30000));
        found = LookUpKey(&m_main, &m_member, kKey, c.place);
    }
    desk.join();
    EXPECT_EQ(found, c.found);
    const bool landed = !c.commitFails;
    EXPECT_EQ(outcome == int(PostingOutcome::Posted), landed);
    EXPECT_EQ(Money(), !landed ? QStringLiteral("0|150000")
                       : c.place == KeyPlace::Member ? QStringLiteral("0|145000")
                       : c.place == KeyPlace::Main   ? QStringLiteral("1|150000")
                                                     : QStringLiteral("1|145000"));
    // Once it ended, what it left is the answer, for good: a COMMIT that
    // failed finds its key fenced, and it can never land.
    EXPECT_EQ(LookUpKey(&m_main, &m_member, kKey, c.place), landed ? KeyFound::Posted : KeyFound::NotPosted);
    if (!landed) {
        EXPECT_EQ(PostPayment(m_main, m_member, c.place, kKey), PostingOutcome::Failed);
        EXPECT_EQ(Money(), QStringLiteral("0|150000"));
    }
}

INSTANTIATE_TEST_SUITE_P(Postings, CommitUnderWayTest, ::testing::ValuesIn(kCommitCases),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Places, KeyFencePlaceTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::Values(KeyPlace::Main, KeyPlace::Member, KeyPlace::Both)),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param)) + PlaceName(std::get<1>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Engines, KeyFenceTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         testsupport::EngineParamName);

} // namespace
