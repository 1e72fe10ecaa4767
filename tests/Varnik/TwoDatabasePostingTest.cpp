// The two-database posting on both engines: a member paying 50.00 from a
// balance of 1500.00 for a payment record in the main database. Whatever
// statement or commit fails, the two databases hold either the whole
// posting or none of it, and posting the key again completes it with one
// charge. Named by the posting and the step they break.

#include <DatabaseHolder.h>
#include <DatabaseTest.h>
#include <PostgresProxy.h>
#include <TestSupport.h>

#include <Varnik/TwoDatabasePosting.h>

#include <Schemore/SchemaProcedure.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/FaultInjection.h>
#include <Tablor/RowLock.h>
#include <Tablor/SessionLock.h>
#include <Tablor/StatementObserver.h>

#include <gtest/gtest.h>

#include <QThread>

#include <memory>
#include <thread>

using testsupport::Engine;

namespace {

const QString kKey = QStringLiteral("checkout:202605010200001");

// Thrown by the main side when the business refuses.
struct BillRefused {};

class TwoDatabasePostingTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // The schema tool's own tables.
        schemore::PrepareOptions options;
        options.compact = false;
        m_mainScratch
            = std::make_unique<testsupport::ScratchDatabase>(GetParam(), testsupport::ScratchSchema::Main, options);
        m_memberScratch
            = std::make_unique<testsupport::ScratchDatabase>(GetParam(), testsupport::ScratchSchema::Member, options);
        if (!m_mainScratch->Available() || !m_memberScratch->Available())
            GTEST_SKIP() << "no PostgreSQL test cluster";
        ASSERT_EQ(m_main.Open(m_mainScratch->ConnectionString()), 1);
        ASSERT_EQ(m_member.Open(m_memberScratch->ConnectionString()), 1);
        Run(m_member, QStringLiteral("insert into tbl_Member_Manage (nMemberID, strMemberNumber, strMemberName, "
                                     "fRemainMoney, fIntegral, fxncz) values (1, '80001', '张三', 1500, 120, 0)"));
        tablor::testing::ClearFaults();
    }

    void TearDown() override
    {
        tablor::testing::ClearFaults();
        m_other.reset();
        m_otherMain.Close();
        m_otherMember.Close();
        m_main.Close();
        m_member.Close();
    }

    static void Run(CADODatabase& db, const QString& sql, const QVariantList& params = {})
    {
        db.RunInTransaction([&] {
            CADORecordset rs(&db);
            rs.Execute(sql, params);
        });
    }

    static QString Scalar(CADODatabase& db, const QString& sql)
    {
        const std::unique_ptr<CADORecordset> rs(db.Query(sql));
        if (!rs || rs->IsEOF())
            return QString();
        return QString::asprintf("%.2f", rs->FieldFloat(0));
    }

    // The member pays 50.00 and earns 50 points; a consumption record on the
    // member side, a payment record on the main side.
    TwoDatabasePostingSteps Payment()
    {
        TwoDatabasePostingSteps steps;
        steps.key = kKey;
        steps.movement = {QStringLiteral("80001"), -50.0, 50.0, -50.0};
        steps.writeMemberRows = [](CADODatabase& member, PostingRows& rows) {
            CADORecordset rs(&member);
            rs.Open(QStringLiteral("select * from tbl_Member_Consume_Record where nMCR_RecordID=NULL"));
            rs.AddNew();
            rs.SetField(QStringLiteral("nMemberID"), 1);
            rs.SetField(QStringLiteral("strMemberNumber"), QStringLiteral("80001"));
            rs.SetField(QStringLiteral("fChangeMoney"), 50.0);
            rs.Update();
            rows.Add(QStringLiteral("tbl_Member_Consume_Record"), QStringLiteral("nMCR_RecordID"),
                     rs.FieldInt(QStringLiteral("nMCR_RecordID")));
        };
        steps.writeMain = [this](CADODatabase& main) {
            if (m_refuseBill)
                throw BillRefused{};
            CADORecordset rs(&main);
            rs.Execute(QStringLiteral("insert into tbl_jz_skjl (strczlx, ffkje, fhyk, fkh) values ('前台收银', 50, 50, '80001')"),
                       {});
        };
        return steps;
    }

    // "balance|points|records|payments".
    QString State()
    {
        return Scalar(m_member, QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber='80001'"))
               + "|"
               + Scalar(m_member, QStringLiteral("select fIntegral from tbl_Member_Manage where strMemberNumber='80001'"))
               + "|"
               + Scalar(m_member, QStringLiteral("select count(*) from tbl_Member_Consume_Record")) + "|"
               + Scalar(m_main, QStringLiteral("select count(*) from tbl_jz_skjl"));
    }

    const QString kNone = QStringLiteral("1500.00|120.00|0.00|0.00");
    const QString kOnce = QStringLiteral("1450.00|170.00|1.00|1.00");
    // Posted, the journal not yet marked: the points (a credit) come with the mark.
    const QString kPostedPointsToCome = QStringLiteral("1450.00|120.00|1.00|1.00");

    // Charged exactly once if and only if the bill is recorded; a credit
    // waits only while the journal is still pending.
    void ExpectAllOrNothing(const PostingResult& result, TwoDatabasePosting& posting)
    {
        const QString state = State();
        const bool pending = posting.JournalState(kKey) == TwoDatabasePosting::Pending;
        EXPECT_TRUE(state == kNone || state == kOnce || (pending && state == kPostedPointsToCome))
            << state.toStdString();
        EXPECT_EQ(state != kNone, result.outcome == PostingOutcome::Posted) << state.toStdString();
    }

    void ReopenMember() { ASSERT_EQ(m_member.Open(m_memberScratch->ConnectionString()), 1); }
    QString MainConnection() const { return m_mainScratch->ConnectionString(); }
    QString MemberConnection() const { return m_memberScratch->ConnectionString(); }

    // The text of the data error a posting failed with; "<none>" for no
    // failure or another one.
    static QString FailureText(const PostingResult& result)
    {
        try {
            if (result.failure)
                std::rethrow_exception(result.failure);
        } catch (const CAdoError& error) {
            return error.Description();
        } catch (...) {
        }
        return QStringLiteral("<none>");
    }

    // What a lost member session does to the attempt running on it: on
    // PostgreSQL the server ends the session, on SQLite its lock is let go.
    void LoseMemberSession(const QString& token)
    {
        if (GetParam() == Engine::PostgreSQL)
            ASSERT_TRUE(testsupport::EndServerSession(m_member, m_memberScratch->ConnectionString()));
        else
            tablor::ReleaseSessionLock(m_member, QStringLiteral("posting:") + token);
    }

    // The posting of a second workstation on its own connections to the
    // same two databases, opened on first use.
    TwoDatabasePosting& Other()
    {
        if (!m_other) {
            EXPECT_EQ(m_otherMain.Open(m_mainScratch->ConnectionString()), 1);
            EXPECT_EQ(m_otherMember.Open(m_memberScratch->ConnectionString()), 1);
            m_other = std::make_unique<TwoDatabasePosting>(m_otherMain, m_otherMember);
        }
        return *m_other;
    }

    // A second workstation's connections to the same two databases.
    void OpenSecondWorkstation(CADODatabase& main, CADODatabase& member)
    {
        ASSERT_EQ(main.Open(m_mainScratch->ConnectionString()), 1);
        ASSERT_EQ(member.Open(m_memberScratch->ConnectionString()), 1);
    }

    CADODatabase m_main;
    CADODatabase m_member;
    bool m_refuseBill = false;
    CADODatabase m_otherMain;
    CADODatabase m_otherMember;
    std::unique_ptr<TwoDatabasePosting> m_other;

private:
    std::unique_ptr<testsupport::ScratchDatabase> m_mainScratch;
    std::unique_ptr<testsupport::ScratchDatabase> m_memberScratch;
};

TEST_P(TwoDatabasePostingTest, MemberPaymentPostsBothSidesOnceAndNeverAgain)
{
    TwoDatabasePosting posting(m_main, m_member);
    EXPECT_EQ(posting.Post(Payment()).outcome, PostingOutcome::Posted);
    EXPECT_EQ(State(), kOnce);
    EXPECT_EQ(posting.JournalState(kKey), TwoDatabasePosting::Completed);

    const PostingResult again = posting.Post(Payment());
    EXPECT_EQ(again.outcome, PostingOutcome::AlreadyPosted);
    EXPECT_EQ(State(), kOnce);
}

TEST_P(TwoDatabasePostingTest, MemberPaymentRefusedBeforeAnyWrite)
{
    TwoDatabasePosting posting(m_main, m_member);
    TwoDatabasePostingSteps steps = Payment();
    steps.movement.storedValue = -1500.01;
    EXPECT_EQ(posting.Post(steps).outcome, PostingOutcome::InsufficientBalance);
    steps.movement.memberNumber = QStringLiteral("99999");
    EXPECT_EQ(posting.Post(steps).outcome, PostingOutcome::MemberMissing);
    EXPECT_EQ(State(), kNone);
    EXPECT_EQ(posting.JournalState(kKey), -1);

    // The whole balance is taken exactly.
    steps = Payment();
    steps.movement.storedValue = -1500.0;
    EXPECT_EQ(posting.Post(steps).outcome, PostingOutcome::Posted);
    EXPECT_EQ(Scalar(m_member, QStringLiteral("select fRemainMoney from tbl_Member_Manage")), QStringLiteral("0.00"));
}

// The main side refuses after the member side committed: the member's
// money comes back, the refusal reaches the caller, and the key can be
// posted later.
TEST_P(TwoDatabasePostingTest, MemberPaymentRefusedByTheBillIsUndone)
{
    TwoDatabasePosting posting(m_main, m_member);
    m_refuseBill = true;
    const PostingResult refused = posting.Post(Payment());
    EXPECT_EQ(refused.outcome, PostingOutcome::Failed);
    EXPECT_FALSE(refused.leftPending);
    EXPECT_THROW(std::rethrow_exception(refused.failure), BillRefused);
    EXPECT_EQ(State(), kNone);
    EXPECT_EQ(posting.JournalState(kKey), TwoDatabasePosting::Undone);

    m_refuseBill = false;
    EXPECT_EQ(posting.Post(Payment()).outcome, PostingOutcome::Posted);
    EXPECT_EQ(State(), kOnce);
}

TEST_P(TwoDatabasePostingTest, MemberPaymentWhoseDeviceFailsIsUndoneAndTheDevicePutBack)
{
    TwoDatabasePosting posting(m_main, m_member);
    TwoDatabasePostingSteps steps = Payment();
    int putBack = 0;
    steps.afterMemberCommit = [] { throw BillRefused{}; };
    steps.afterUndo = [&] { ++putBack; };
    EXPECT_EQ(posting.Post(steps).outcome, PostingOutcome::Failed);
    EXPECT_EQ(putBack, 1);
    EXPECT_EQ(State(), kNone);
}

// Every statement of a clean run, broken in turn.
TEST_P(TwoDatabasePostingTest, MemberPaymentBrokenAtEveryStatementIsAllOrNothingAndRetryPostsOnce)
{
    tablor::testing::ClearFaults();
    {
        TwoDatabasePosting clean(m_main, m_member);
        ASSERT_EQ(clean.Post(Payment()).outcome, PostingOutcome::Posted);
    }
    const int statements = tablor::testing::StatementsRun();
    ASSERT_GT(statements, 5);

    int undone = 0;
    for (int n = 1; n <= statements; ++n) {
        SCOPED_TRACE(testing::Message() << "statement " << n);
        TearDown();
        SetUp();
        TwoDatabasePosting posting(m_main, m_member);
        tablor::testing::FailStatement(n);
        const PostingResult broken = posting.Post(Payment());
        tablor::testing::ClearFaults();
        ExpectAllOrNothing(broken, posting);
        undone += posting.JournalState(kKey) == TwoDatabasePosting::Undone;

        const PostingResult retry = posting.Post(Payment());
        EXPECT_TRUE(retry.outcome == PostingOutcome::Posted || retry.outcome == PostingOutcome::AlreadyPosted);
        EXPECT_EQ(State(), kOnce);
        EXPECT_EQ(posting.JournalState(kKey), TwoDatabasePosting::Completed);
    }
    // Statements of the bill broke after the member had paid, and were undone.
    EXPECT_GT(undone, 0);
}

// Every commit of a clean run, broken in turn: the member's commit, the
// bill's commit, and the bookkeeping after them.
TEST_P(TwoDatabasePostingTest, MemberPaymentBrokenAtEveryCommitIsAllOrNothingAndRetryPostsOnce)
{
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(testing::Message() << "commit " << n);
        if (n > 1) {
            TearDown();
            SetUp();
        }
        TwoDatabasePosting posting(m_main, m_member);
        tablor::testing::FailCommit(n);
        const PostingResult broken = posting.Post(Payment());
        tablor::testing::ClearFaults();
        ExpectAllOrNothing(broken, posting);

        EXPECT_NE(posting.Post(Payment()).outcome, PostingOutcome::Failed);
        EXPECT_EQ(State(), kOnce);
    }
}

// The program stops between the two commits: the bill's commit fails and
// so does the give-up after it. The member has paid and the bill is not
// written; the retry undoes the old attempt and posts once.
TEST_P(TwoDatabasePostingTest, MemberPaymentStoppedBetweenTheCommitsIsResolvedByTheRetry)
{
    TwoDatabasePosting posting(m_main, m_member);
    TwoDatabasePostingSteps steps = Payment();
    steps.writeMain = [inner = steps.writeMain](CADODatabase& main) {
        inner(main);
        // The bill's commit fails, and so does the first statement of the
        // give-up that follows it.
        tablor::testing::FailCommit(1);
        tablor::testing::FailStatement(1);
    };
    const PostingResult halfDone = posting.Post(steps);
    tablor::testing::ClearFaults();
    EXPECT_EQ(halfDone.outcome, PostingOutcome::Failed);
    EXPECT_TRUE(halfDone.leftPending);
    // Paid and not recorded, the points not given: the credit waits for the decision.
    EXPECT_EQ(State(), QStringLiteral("1450.00|120.00|1.00|0.00"));
    EXPECT_EQ(posting.JournalState(kKey), TwoDatabasePosting::Pending);

    const PostingResult retry = posting.Post(Payment());
    EXPECT_EQ(retry.outcome, PostingOutcome::Posted);
    EXPECT_EQ(State(), kOnce);
}

// An attempt whose bill committed but whose journal was not marked: the
// sweep (any workstation's, at start-up or before the member's next
// posting) finishes it instead of undoing it, and gives the points then.
TEST_P(TwoDatabasePostingTest, MemberPaymentWithItsBillCommittedIsFinishedByTheSweep)
{
    TwoDatabasePostingSteps steps = Payment();
    steps.writeMain = [this, inner = steps.writeMain](CADODatabase& main) {
        inner(main);
        // The member database goes away before the journal's mark.
        m_member.Close();
    };
    EXPECT_EQ(TwoDatabasePosting(m_main, m_member).Post(steps).outcome, PostingOutcome::Posted);
    ReopenMember();
    TwoDatabasePosting posting(m_main, m_member);
    EXPECT_EQ(posting.JournalState(kKey), TwoDatabasePosting::Pending);
    EXPECT_EQ(State(), QStringLiteral("1450.00|120.00|1.00|1.00"));

    EXPECT_TRUE(Other().RecoverPending().empty());
    EXPECT_EQ(posting.JournalState(kKey), TwoDatabasePosting::Completed);
    EXPECT_EQ(State(), kOnce);
    // Resolved once: a second sweep changes nothing.
    Other().RecoverPending();
    EXPECT_EQ(State(), kOnce);
}

// Another workstation posting the same key while this one is between its
// commits never decides this attempt under it: it waits for it within its
// busy bound and then finds the key posted, or, when the attempt outlasts
// the bound, is refused as still running with nothing of its own written.
// This one posts either way and the member pays once.
TEST_P(TwoDatabasePostingTest, AttemptRunningOnAnotherWorkstationIsLeftToIt)
{
    const testsupport::BusyWaitForTest shortWait(500, 1000);
    TwoDatabasePosting& other = Other();

    // Outlasts the other's bound: the other workstation runs on this thread.
    TwoDatabasePostingSteps steps = Payment();
    PostingResult otherResult;
    bool recovered = true;
    steps.afterMemberCommit = [&] {
        otherResult = other.Post(Payment());
        recovered = other.Recover(kKey);
    };
    EXPECT_EQ(TwoDatabasePosting(m_main, m_member).Post(steps).outcome, PostingOutcome::Posted);
    EXPECT_EQ(otherResult.outcome, PostingOutcome::Running);
    EXPECT_FALSE(recovered);
    EXPECT_EQ(State(), kOnce);
    EXPECT_EQ(other.JournalState(kKey), TwoDatabasePosting::Completed);

    // Ends within it: the other workstation, on a thread of its own, finds the key posted.
    const QString second = QStringLiteral("checkout:202605010200002");
    steps = Payment();
    steps.key = second;
    std::thread otherDesk;
    steps.afterMemberCommit = [&] {
        otherDesk = std::thread([&] {
            TwoDatabasePostingSteps same = Payment();
            same.key = second;
            otherResult = other.Post(same);
        });
        QThread::msleep(200);
    };
    const PostingOutcome outcome = TwoDatabasePosting(m_main, m_member).Post(steps).outcome;
    otherDesk.join();
    EXPECT_EQ(outcome, PostingOutcome::Posted);
    EXPECT_EQ(otherResult.outcome, PostingOutcome::AlreadyPosted);
    EXPECT_EQ(State(), QStringLiteral("1400.00|220.00|2.00|2.00"));
}

// A recovery run on the posting's own connections while it runs (from one
// of its steps) finds it running: it neither decides it nor lets its lock
// go, and the posting completes once.
TEST_P(TwoDatabasePostingTest, AttemptRunningOnTheSameConnectionIsLeftToIt)
{
    TwoDatabasePosting posting(m_main, m_member);
    TwoDatabasePostingSteps steps = Payment();
    bool recovered = true;
    bool lockFree = true;
    steps.afterMemberCommit = [&] {
        TwoDatabasePosting sameDesk(m_main, m_member);
        recovered = sameDesk.Recover(kKey);
        EXPECT_TRUE(sameDesk.RecoverPending().empty());
        const std::unique_ptr<CADORecordset> rs(m_member.Query(
            QStringLiteral("select strPostingToken from tbl_Member_Posting where strPostingKey=?"), {kKey}));
        ASSERT_TRUE(rs && !rs->IsEOF());
        Other();
        lockFree = tablor::TrySessionLock(m_otherMember, QStringLiteral("posting:") + rs->FieldString(0));
    };
    EXPECT_EQ(posting.Post(steps).outcome, PostingOutcome::Posted);
    EXPECT_FALSE(recovered);
    EXPECT_FALSE(lockFree) << "the running posting's lock was let go";
    EXPECT_EQ(State(), kOnce);
    EXPECT_EQ(posting.JournalState(kKey), TwoDatabasePosting::Completed);
}

// An attempt whose session was lost while it ran (its lock gone with it)
// may be given up by another workstation between its commits: its main
// side then fails on the decision's key, and it answers TakenOver with
// nothing of it left, never the engine's refusal of the key.
TEST_P(TwoDatabasePostingTest, AttemptGivenUpElsewhereBetweenItsCommitsIsTakenOver)
{
    TwoDatabasePostingSteps steps = Payment();
    steps.afterMemberCommit = [this] {
        // What a give-up elsewhere records first: the decision not to post.
        const std::unique_ptr<CADORecordset> rs(m_member.Query(
            QStringLiteral("select strPostingToken from tbl_Member_Posting where strPostingKey=?"), {kKey}));
        ASSERT_TRUE(rs && !rs->IsEOF());
        Run(m_main,
            QStringLiteral("insert into tbl_jz_Posting (strPostingToken, strPostingKey, nCommitted, dtDecided) "
                           "values (?, ?, 0, GetDate())"),
            {rs->FieldString(0), kKey});
    };
    TwoDatabasePosting posting(m_main, m_member);
    const PostingResult result = posting.Post(steps);
    EXPECT_EQ(result.outcome, PostingOutcome::TakenOver);
    EXPECT_FALSE(result.leftPending);
    EXPECT_EQ(State(), kNone);
    EXPECT_EQ(posting.JournalState(kKey), TwoDatabasePosting::Undone);
}

// Two desks post one key at once: the other workstation posts it whole
// after this desk found the key free and before its member transaction
// begins, so this desk's journal row meets the key's unique index; then
// this desk's session is lost and the journal cannot be read back. The
// desk is told that what became of it is not known, in the system's words,
// never the engine's refusal of the key; the member is charged once.
TEST_P(TwoDatabasePostingTest, MemberSideMeetingTheKeyOfAnotherDeskThenLosingItsSessionIsToldAsNotKnown)
{
    TwoDatabasePosting& other = Other();
    const std::thread::id desk = std::this_thread::get_id();
    bool otherPosted = false;
    bool inOther = false;
    bool inserted = false;
    bool readBackLost = false;
    tablor::StatementObserver previous = tablor::SetStatementObserver([&](const QString& sql, const QVariantList&) {
        if (inOther || std::this_thread::get_id() != desk)
            return;
        if (!otherPosted && sql.startsWith(QLatin1String("BEGIN"))) {
            otherPosted = true;
            inOther = true;
            EXPECT_EQ(other.Post(Payment()).outcome, PostingOutcome::Posted);
            inOther = false;
            return;
        }
        if (otherPosted && sql.startsWith(QLatin1String("insert into tbl_Member_Posting")))
            inserted = true;
        if (inserted && !readBackLost
            && sql.startsWith(QLatin1String("select * from tbl_Member_Posting where strPostingKey"))) {
            readBackLost = true;
            throw CAdoError(tablor::ConnectionLostText(), QStringLiteral("08006"));
        }
    });
    const PostingResult result = TwoDatabasePosting(m_main, m_member).Post(Payment());
    tablor::SetStatementObserver(std::move(previous));
    ASSERT_TRUE(otherPosted);
    EXPECT_TRUE(inserted);
    EXPECT_TRUE(readBackLost);
    EXPECT_EQ(result.outcome, PostingOutcome::Failed);
    EXPECT_FALSE(result.leftPending);
    EXPECT_EQ(FailureText(result), tablor::ConnectionLostOutcomeUnknownText());
    EXPECT_EQ(State(), kOnce);
    EXPECT_EQ(other.JournalState(kKey), TwoDatabasePosting::Completed);
}

// The member session of a desk's attempt is lost between its commits and
// another workstation gives the attempt up meanwhile. What the desk is told
// comes from the decision and the journal read again: taken over when the
// other workstation undid it (whether the desk's own give-up then runs on a
// session opened anew or fails), and while the undo is still to come the
// failure of its own give-up with the pending line, never the engine's
// refusal of the decision's key.
TEST_P(TwoDatabasePostingTest, AttemptWhoseSessionIsLostAndGivenUpElsewhereIsToldWhatTheJournalSays)
{
    struct Case {
        const char* name;
        bool otherPostsTheKey; // else the other workstation has recorded its decision only
        bool undoFails;
        PostingOutcome outcome;
        bool leftPending;
        QString state;
    };
    const Case cases[] = {
        {"TakenOverUndoneOnASessionOpenedAnew", true, false, PostingOutcome::TakenOver, false, kOnce},
        {"TakenOverUndoFailing", true, true, PostingOutcome::TakenOver, false, kOnce},
        {"GivenUpElsewhereUndoStillToCome", false, true, PostingOutcome::Failed, true,
         QStringLiteral("1450.00|120.00|1.00|0.00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* table : {"tbl_Member_Consume_Record", "tbl_Member_Posting"})
            Run(m_member, QStringLiteral("delete from %1").arg(QLatin1String(table)));
        Run(m_member, QStringLiteral("update tbl_Member_Manage set fRemainMoney=1500, fIntegral=120, fxncz=0"));
        for (const char* table : {"tbl_jz_skjl", "tbl_jz_Posting"})
            Run(m_main, QStringLiteral("delete from %1").arg(QLatin1String(table)));
        ReopenMember();

        // The desk's own give-up claims its journal row first.
        testsupport::FailFirstStatement undoFails(QStringLiteral("update tbl_Member_Posting set nState=?"), false);
        TwoDatabasePostingSteps steps = Payment();
        PostingResult otherResult;
        steps.afterMemberCommit = [&] {
            QString token;
            {
                const std::unique_ptr<CADORecordset> rs(m_member.Query(
                    QStringLiteral("select strPostingToken from tbl_Member_Posting where strPostingKey=?"), {kKey}));
                ASSERT_TRUE(rs && !rs->IsEOF());
                token = rs->FieldString(0);
            }
            LoseMemberSession(token);
            if (c.otherPostsTheKey)
                otherResult = Other().Post(Payment());
            else
                Run(m_main,
                    QStringLiteral("insert into tbl_jz_Posting (strPostingToken, strPostingKey, nCommitted, dtDecided) "
                                   "values (?, ?, 0, GetDate())"),
                    {token, kKey});
            if (c.undoFails)
                undoFails.Arm();
        };
        TwoDatabasePosting posting(m_main, m_member);
        const PostingResult result = posting.Post(steps);
        EXPECT_EQ(undoFails.Failed(), c.undoFails);

        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.leftPending, c.leftPending);
        if (c.otherPostsTheKey) {
            EXPECT_EQ(otherResult.outcome, PostingOutcome::Posted);
        }
        if (result.outcome == PostingOutcome::Failed) {
            EXPECT_EQ(FailureText(result), tablor::ConnectionLostText());
        }
        EXPECT_EQ(State(), c.state);
        // Pending, it is given up by the next sweep, once.
        posting.RecoverPending();
        EXPECT_EQ(State(), c.otherPostsTheKey ? kOnce : kNone);
    }
}

// A row the main side writes held by another workstation past the busy
// bound (on SQLite the main database's one write lock): the posting is
// refused as busy within that bound, the member side given back at once,
// nothing left pending.
TEST_P(TwoDatabasePostingTest, MainSideHeldPastTheBusyBoundIsRefusedWithTheMemberSideGivenBack)
{
    Run(m_main, QStringLiteral("insert into tbl_jz_skjl (strczlx, ffkje) values ('held', 0)"));
    TwoDatabasePostingSteps steps = Payment();
    const auto writePayment = steps.writeMain;
    steps.writeMain = [&](CADODatabase& main) {
        writePayment(main);
        tablor::Execute(main, QStringLiteral("update tbl_jz_skjl set ffkje=ffkje+50 where strczlx='held'"));
    };
    TwoDatabasePosting posting(m_main, m_member);
    PostingResult result;
    if (GetParam() == Engine::SQLite) {
        EXPECT_TRUE(testsupport::ReturnsWhileHeld(MainConnection(), [&] { result = posting.Post(steps); }));
    } else {
        const testsupport::BusyWaitForTest busyWait(300, 1000);
        CADODatabase other;
        ASSERT_EQ(other.Open(MainConnection()), 1);
        other.BeginTrans();
        delete tablor::QueryForUpdate(other, QStringLiteral("select nskjlsy from tbl_jz_skjl where strczlx='held'"),
                                      {});
        result = posting.Post(steps);
        other.RollbackTrans();
    }
    EXPECT_EQ(result.outcome, PostingOutcome::Failed);
    EXPECT_FALSE(result.leftPending);
    EXPECT_EQ(FailureText(result), tablor::DatabaseBusyText());
    EXPECT_EQ(State(), QStringLiteral("1500.00|120.00|0.00|1.00"));
    EXPECT_EQ(posting.JournalState(kKey), TwoDatabasePosting::Undone);
}

// A count-card top-up with its payment: the uses are given only once the
// payment is decided, so another workstation cannot take them between the
// commits; given up, nothing is taken back below zero.
TEST_P(TwoDatabasePostingTest, CountCardUsesAreNotUsableBeforeTheTopUpIsDecided)
{
    TwoDatabasePosting posting(m_main, m_member);
    TwoDatabasePostingSteps steps = Payment();
    steps.movement = {QStringLiteral("80001"), 0.0, 0.0, 0.0};
    steps.movement.uses = 10;
    long takenBetween = -1;
    steps.afterMemberCommit = [&] {
        // Another workstation tries to take two uses between the commits.
        m_member.RunInTransaction([&] {
            takenBetween = tablor::Execute(
                m_member, QStringLiteral("update tbl_Member_Manage set nyxcs=nyxcs-2 where nyxcs>=2"), {});
        });
    };
    m_refuseBill = true;
    EXPECT_EQ(posting.Post(steps).outcome, PostingOutcome::Failed);
    EXPECT_EQ(takenBetween, 0);
    EXPECT_EQ(Scalar(m_member, QStringLiteral("select nyxcs from tbl_Member_Manage")), QStringLiteral("0.00"));
    EXPECT_EQ(posting.JournalState(kKey), TwoDatabasePosting::Undone);

    m_refuseBill = false;
    EXPECT_EQ(posting.Post(steps).outcome, PostingOutcome::Posted);
    EXPECT_EQ(takenBetween, 0);
    EXPECT_EQ(Scalar(m_member, QStringLiteral("select nyxcs from tbl_Member_Manage")), QStringLiteral("10.00"));
}

// A month-card top-up: the window moves from the one the member holds at
// the posting; given up, the old window comes back unless another top-up
// moved it meanwhile.
TEST_P(TwoDatabasePostingTest, MonthWindowGivenUpIsPutBackWhileItStillStands)
{
    const QDateTime from(QDate(2026, 1, 1), QTime(0, 0));
    const QDateTime to(QDate(2026, 2, 1), QTime(0, 0));
    Run(m_member, QStringLiteral("update tbl_Member_Manage set Dateyxks=?,Dateyxjs=?"), {from, to});
    const auto window = [this] {
        const std::unique_ptr<CADORecordset> rs(
            m_member.Query(QStringLiteral("select Dateyxks,Dateyxjs from tbl_Member_Manage")));
        return rs->FieldODT(0).toString(QStringLiteral("yyyy-MM-dd")) + u'|'
               + rs->FieldODT(1).toString(QStringLiteral("yyyy-MM-dd"));
    };
    TwoDatabasePosting posting(m_main, m_member);
    TwoDatabasePostingSteps steps = Payment();
    steps.movement = {QStringLiteral("80001"), 0.0, 0.0, 0.0};
    QDateTime seenFrom, seenTo;
    steps.movement.moveWindow = [&](QDateTime& start, QDateTime& end) {
        seenFrom = start;
        seenTo = end;
        end = end.addMonths(1);
    };
    m_refuseBill = true;
    EXPECT_EQ(posting.Post(steps).outcome, PostingOutcome::Failed);
    EXPECT_EQ(seenFrom, from);
    EXPECT_EQ(seenTo, to);
    EXPECT_EQ(window(), QStringLiteral("2026-01-01|2026-02-01"));

    // Given up after another top-up moved the window: that one stays.
    steps.afterMemberCommit = [this] {
        Run(m_member, QStringLiteral("update tbl_Member_Manage set Dateyxjs=?"),
            {QDateTime(QDate(2026, 6, 1), QTime(0, 0))});
    };
    steps.key = QStringLiteral("monthtopup:2");
    EXPECT_EQ(posting.Post(steps).outcome, PostingOutcome::Failed);
    EXPECT_EQ(window(), QStringLiteral("2026-01-01|2026-06-01"));

    m_refuseBill = false;
    steps.afterMemberCommit = nullptr;
    steps.key = QStringLiteral("monthtopup:3");
    EXPECT_EQ(posting.Post(steps).outcome, PostingOutcome::Posted);
    EXPECT_EQ(window(), QStringLiteral("2026-01-01|2026-07-01"));
}

// The window a top-up computes is written only once the posting is
// decided: nothing of it shows between the commits, and when another
// posting decided a window meanwhile the two are joined.
TEST_P(TwoDatabasePostingTest, MonthWindowMovesOnlyOnceThePostingIsDecided)
{
    Run(m_member, QStringLiteral("update tbl_Member_Manage set Dateyxks=?,Dateyxjs=?"),
        {QDateTime(QDate(2026, 1, 1), QTime(0, 0)), QDateTime(QDate(2026, 2, 1), QTime(0, 0))});
    const auto window = [this] {
        const std::unique_ptr<CADORecordset> rs(
            m_member.Query(QStringLiteral("select Dateyxks,Dateyxjs from tbl_Member_Manage")));
        return rs->FieldODT(0).toString(QStringLiteral("yyyy-MM-dd")) + u'|'
               + rs->FieldODT(1).toString(QStringLiteral("yyyy-MM-dd"));
    };
    TwoDatabasePosting posting(m_main, m_member);
    TwoDatabasePostingSteps steps = Payment();
    steps.movement = {QStringLiteral("80001"), 0.0, 0.0, 0.0};
    steps.movement.moveWindow = [](QDateTime&, QDateTime& end) { end = end.addMonths(1); };
    QString between;
    steps.afterMemberCommit = [&] { between = window(); };
    EXPECT_EQ(posting.Post(steps).outcome, PostingOutcome::Posted);
    EXPECT_EQ(between, QStringLiteral("2026-01-01|2026-02-01"));
    EXPECT_EQ(window(), QStringLiteral("2026-01-01|2026-03-01"));

    // Another top-up decided its window (an earlier start, a later end) meanwhile.
    steps.key = QStringLiteral("monthtopup:joined");
    steps.afterMemberCommit = [this] {
        Run(m_member, QStringLiteral("update tbl_Member_Manage set Dateyxks=?,Dateyxjs=?"),
            {QDateTime(QDate(2025, 12, 1), QTime(0, 0)), QDateTime(QDate(2026, 6, 1), QTime(0, 0))});
    };
    EXPECT_EQ(posting.Post(steps).outcome, PostingOutcome::Posted);
    EXPECT_EQ(window(), QStringLiteral("2025-12-01|2026-06-01"));
}

// Devices are written inside the main transaction as its last step: a
// refused bill never reaches them, a device that fails gives the posting
// up with nothing left, and a posting that happens writes them once.
TEST_P(TwoDatabasePostingTest, DevicesAreWrittenLastBeforeTheDecidingCommit)
{
    struct DeviceFails {};
    struct Case {
        const char* name;
        bool refuseBill;
        bool deviceFails;
        PostingOutcome outcome;
        int writes;
        const char* state;
    };
    const Case cases[] = {
        {"BillRefused", true, false, PostingOutcome::Failed, 0, "1500.00|120.00|0.00|0.00"},
        {"DeviceFails", false, true, PostingOutcome::Failed, 1, "1500.00|120.00|0.00|0.00"},
        {"Posted", false, false, PostingOutcome::Posted, 1, "1450.00|170.00|1.00|1.00"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoDatabasePostingSteps steps = Payment();
        steps.key = QStringLiteral("device:%1").arg(++round);
        int writes = 0;
        steps.beforeDecision = [&] {
            ++writes;
            if (c.deviceFails)
                throw DeviceFails{};
        };
        m_refuseBill = c.refuseBill;
        EXPECT_EQ(TwoDatabasePosting(m_main, m_member).Post(steps).outcome, c.outcome);
        m_refuseBill = false;
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(State(), QString::fromLatin1(c.state));
    }
}

// An attempt left between the commits under a key nobody posts again (a
// shop sale whose dialog opens with a new bill number): the member's next
// posting of any kind, on any workstation, resolves it first, with no age
// to wait for; the member is charged only for what is recorded.
TEST_P(TwoDatabasePostingTest, HalfDoneAttemptOfAnyKeyIsResolvedBeforeTheMembersNextPosting)
{
    TwoDatabasePosting posting(m_main, m_member);
    TwoDatabasePostingSteps steps = Payment();
    steps.key = QStringLiteral("shop:202605010600001");
    steps.writeMain = [inner = steps.writeMain](CADODatabase& main) {
        inner(main);
        tablor::testing::FailCommit(1);
        tablor::testing::FailStatement(1);
    };
    EXPECT_TRUE(posting.Post(steps).leftPending);
    tablor::testing::ClearFaults();
    EXPECT_EQ(State(), QStringLiteral("1450.00|120.00|1.00|0.00"));

    TwoDatabasePostingSteps next = Payment();
    next.key = QStringLiteral("shop:202605010600002");
    EXPECT_EQ(Other().Post(next).outcome, PostingOutcome::Posted);
    EXPECT_EQ(posting.JournalState(QStringLiteral("shop:202605010600001")), TwoDatabasePosting::Undone);
    EXPECT_EQ(posting.JournalState(QStringLiteral("shop:202605010600002")), TwoDatabasePosting::Completed);
    EXPECT_EQ(State(), kOnce);
}

// The sweeps of other workstations leave an attempt alone while its
// session runs, however long it takes, and resolve it once it is gone.
TEST_P(TwoDatabasePostingTest, LiveAttemptIsLeftAloneAndAnAbandonedOneResolved)
{
    TwoDatabasePosting& other = Other();

    TwoDatabasePosting posting(m_main, m_member);
    TwoDatabasePostingSteps steps = Payment();
    int stateSeenBetween = -2;
    steps.afterMemberCommit = [&] {
        EXPECT_TRUE(other.RecoverPending().empty());
        EXPECT_TRUE(other.RecoverPending(QStringLiteral("80001")).empty());
        stateSeenBetween = other.JournalState(kKey);
    };
    EXPECT_EQ(posting.Post(steps).outcome, PostingOutcome::Posted);
    EXPECT_EQ(stateSeenBetween, int(TwoDatabasePosting::Pending));
    EXPECT_EQ(posting.JournalState(kKey), TwoDatabasePosting::Completed);
    EXPECT_EQ(State(), kOnce);

    // A workstation that stops between the commits: its session ends (the
    // connection closes as when the process dies) and the sweep undoes it.
    CADODatabase deadMain;
    CADODatabase deadMember;
    OpenSecondWorkstation(deadMain, deadMember);
    TwoDatabasePostingSteps dying = Payment();
    dying.key = QStringLiteral("recharge:dead");
    dying.afterMemberCommit = [&] {
        EXPECT_TRUE(other.RecoverPending().empty()); // still alive here
        EXPECT_EQ(other.JournalState(QStringLiteral("recharge:dead")), TwoDatabasePosting::Pending);
        deadMember.Close();
        deadMain.Close();
    };
    EXPECT_TRUE(TwoDatabasePosting(deadMain, deadMember).Post(dying).leftPending);
    // The server lets a closed session's lock go as it notices the close.
    for (int round = 0; round < 100 && other.JournalState(QStringLiteral("recharge:dead")) == TwoDatabasePosting::Pending;
         ++round) {
        EXPECT_TRUE(other.RecoverPending().empty());
        if (other.JournalState(QStringLiteral("recharge:dead")) == TwoDatabasePosting::Pending)
            QThread::msleep(100);
    }
    EXPECT_EQ(other.JournalState(QStringLiteral("recharge:dead")), TwoDatabasePosting::Undone);
    EXPECT_EQ(State(), kOnce);
}

// A credit is not spendable before the posting is decided: a second
// workstation paying the whole balance plus the credit between the commits
// is refused, and when the credit's bill fails nothing goes below zero.
TEST_P(TwoDatabasePostingTest, CreditIsNotSpendableBeforeItIsDecided)
{
    Run(m_member, QStringLiteral("update tbl_Member_Manage set fRemainMoney=30, fIntegral=0"));
    TwoDatabasePosting& other = Other();

    const auto spend = [&](const QString& key, double amount) {
        TwoDatabasePostingSteps pay = Payment();
        pay.key = key;
        pay.movement = {QStringLiteral("80001"), -amount, 0.0, 0.0};
        return other.Post(pay).outcome;
    };
    const auto recharge = [&](const QString& key) {
        TwoDatabasePostingSteps steps = Payment();
        steps.key = key;
        steps.movement = {QStringLiteral("80001"), 100.0, 0.0, 0.0};
        return steps;
    };

    struct Case {
        const char* name;
        bool billFails;
        const char* balanceAfter;
    };
    const Case cases[] = {{"decided", false, "130.00"}, {"given up", true, "130.00"}};
    int round = 0;
    double balance = 30.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        TwoDatabasePostingSteps steps = recharge(QStringLiteral("recharge:%1").arg(round));
        PostingOutcome spentBetween = PostingOutcome::Posted;
        steps.afterMemberCommit = [&] {
            // The balance with the credit, all of it.
            spentBetween = spend(QStringLiteral("memberpay:all%1").arg(round), balance + 100.0);
        };
        m_refuseBill = c.billFails;
        const PostingOutcome outcome = TwoDatabasePosting(m_main, m_member).Post(steps).outcome;
        m_refuseBill = false;
        EXPECT_EQ(outcome, c.billFails ? PostingOutcome::Failed : PostingOutcome::Posted);
        EXPECT_EQ(spentBetween, PostingOutcome::InsufficientBalance);
        EXPECT_EQ(Scalar(m_member, QStringLiteral("select fRemainMoney from tbl_Member_Manage")),
                  QString::fromLatin1(c.balanceAfter));
        balance = 130.0;
    }
}

// A journal row of before credits waited for the decision (its credit given
// at once) whose credit was spent meanwhile: giving it up stops instead of
// going below zero, keeps the row pending and names the member and what is
// missing.
TEST_P(TwoDatabasePostingTest, UndoThatWouldGoBelowZeroStopsAndNamesTheShortfall)
{
    Run(m_member, QStringLiteral("update tbl_Member_Manage set fRemainMoney=30, fIntegral=0"));
    Run(m_member, QStringLiteral("insert into tbl_Member_Posting (strPostingKey, strPostingToken, nState, "
                                 "strMemberNumber, fRemainChange, fIntegralChange, fxnczChange, nUsesChange, "
                                 "strWindowChange, strRows, nCreditLater) "
                                 "values ('recharge:old', 'old-token', 0, '80001', 100, 0, 0, 0, '', '', 0)"));
    TwoDatabasePosting posting(m_main, m_member);
    const std::vector<PostingShortfall> shortfalls = posting.RecoverPending();
    ASSERT_EQ(shortfalls.size(), 1u);
    EXPECT_EQ(shortfalls[0].memberNumber, QStringLiteral("80001"));
    EXPECT_EQ(shortfalls[0].key, QStringLiteral("recharge:old"));
    EXPECT_DOUBLE_EQ(shortfalls[0].storedValue, 70.0);
    EXPECT_EQ(posting.JournalState(QStringLiteral("recharge:old")), TwoDatabasePosting::Pending);
    EXPECT_EQ(Scalar(m_member, QStringLiteral("select fRemainMoney from tbl_Member_Manage")), QStringLiteral("30.00"));

    // Posting the key again reports it and moves nothing.
    TwoDatabasePostingSteps again = Payment();
    again.key = QStringLiteral("recharge:old");
    const PostingResult result = posting.Post(again);
    EXPECT_EQ(result.outcome, PostingOutcome::UndoShortfall);
    EXPECT_EQ(Scalar(m_member, QStringLiteral("select fRemainMoney from tbl_Member_Manage")), QStringLiteral("30.00"));

    // Covered again (the member topped up), the undo goes through.
    Run(m_member, QStringLiteral("update tbl_Member_Manage set fRemainMoney=150"));
    EXPECT_TRUE(posting.RecoverPending().empty());
    EXPECT_EQ(posting.JournalState(QStringLiteral("recharge:old")), TwoDatabasePosting::Undone);
    EXPECT_EQ(Scalar(m_member, QStringLiteral("select fRemainMoney from tbl_Member_Manage")), QStringLiteral("50.00"));
}

// A payment that writes the member's IC card (40.00 and 170.00) before its
// decision and is given up: by its own Post the card is put back and not
// marked; by anyone else (the retry of the key, another workstation's
// sweep, a recovery of the key) the member's card is marked to be
// rewritten, with what it was given. A decided attempt marks nothing.
TEST_P(TwoDatabasePostingTest, CardWrittenByAnAttemptGivenUpElsewhereIsMarkedForRewrite)
{
    struct Case {
        const char* name;
        bool halfDone; // left pending between the commits, else failed in its own Post
        std::function<void(TwoDatabasePosting& posting)> giveUp;
        int marks;
    };
    const Case cases[] = {
        {"OwnPost", false, [](TwoDatabasePosting&) {}, 0},
        {"RetryOfTheKey", true,
         [this](TwoDatabasePosting& posting) {
             m_refuseBill = true;
             posting.Post(Payment());
             m_refuseBill = false;
         },
         1},
        {"OtherWorkstationSweep", true, [this](TwoDatabasePosting&) { Other().RecoverPending(); }, 1},
        {"RecoveryOfTheKey", true, [](TwoDatabasePosting& posting) { posting.Recover(kKey); }, 1},
        {"Decided", false, [](TwoDatabasePosting&) {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run(m_member, QStringLiteral("delete from tbl_Member_CardRewrite"));
        Run(m_member, QStringLiteral("delete from tbl_Member_Posting"));
        TwoDatabasePosting posting(m_main, m_member);
        TwoDatabasePostingSteps steps = Payment();
        steps.cardValues = [](double& remain, double& points) {
            remain = 40.0;
            points = 170.0;
            return true;
        };
        int putBack = 0;
        steps.afterUndo = [&] { ++putBack; };
        const bool decided = std::string(c.name) == "Decided";
        if (c.halfDone) {
            steps.beforeDecision = [] {
                tablor::testing::FailCommit(1);
                tablor::testing::FailStatement(1);
            };
        } else if (!decided) {
            steps.beforeDecision = [] { throw BillRefused{}; };
        }
        const PostingResult first = posting.Post(steps);
        tablor::testing::ClearFaults();
        EXPECT_EQ(first.outcome, decided ? PostingOutcome::Posted : PostingOutcome::Failed);
        EXPECT_EQ(putBack, c.name == std::string("OwnPost") ? 1 : 0);
        if (c.halfDone) {
            EXPECT_EQ(posting.JournalState(kKey), TwoDatabasePosting::Pending);
        }
        c.giveUp(posting);
        EXPECT_EQ(posting.JournalState(kKey), decided ? TwoDatabasePosting::Completed : TwoDatabasePosting::Undone);

        const CardRewriteMark mark = ReadCardRewriteMark(m_member, QStringLiteral("80001"));
        EXPECT_EQ(Scalar(m_member, QStringLiteral("select count(*) from tbl_Member_CardRewrite")),
                  QString::asprintf("%d.00", c.marks));
        EXPECT_EQ(mark.newest != 0, c.marks > 0);
        if (c.marks > 0) {
            EXPECT_EQ(mark.key, kKey);
            EXPECT_DOUBLE_EQ(mark.cardRemain, 40.0);
            EXPECT_DOUBLE_EQ(mark.cardPoints, 170.0);
            // A mark made after the read stays; those read are cleared.
            MarkCardForRewrite(m_member, QStringLiteral("80001"), QStringLiteral("later"), 1, 2);
            ClearCardRewriteMark(m_member, QStringLiteral("80001"), mark.newest);
            EXPECT_EQ(ReadCardRewriteMark(m_member, QStringLiteral("80001")).key, QStringLiteral("later"));
        }
        // Back to the balance of 1500.00 for the next case.
        Run(m_member, QStringLiteral("update tbl_Member_Manage set fRemainMoney=1500, fIntegral=120"));
    }
}

// Members 80002 with 10 points and 80003 with 4, beside 80001.
class PointsBackTest : public TwoDatabasePostingTest {
protected:
    void SetUp() override
    {
        TwoDatabasePostingTest::SetUp();
        if (IsSkipped())
            return;
        Run(m_member, QStringLiteral("insert into tbl_Member_Manage (nMemberID, strMemberNumber, strMemberName, "
                                     "fRemainMoney, fIntegral, fxncz) values (2, '80002', '李四', 0, 10, 0)"));
        Run(m_member, QStringLiteral("insert into tbl_Member_Manage (nMemberID, strMemberNumber, strMemberName, "
                                     "fRemainMoney, fIntegral, fxncz) values (3, '80003', '王五', 0, 4, 0)"));
    }

    // The payment taking back 6 points of 80002, 9 of 80003 and 5 of a
    // member who is not there; `taken` is told what was taken.
    TwoDatabasePostingSteps PaymentWithPointsBack()
    {
        TwoDatabasePostingSteps steps = Payment();
        steps.pointsBack = {
            {QStringLiteral("80002"), 6.0}, {QStringLiteral("80003"), 9.0}, {QStringLiteral("99999"), 5.0}};
        steps.pointsTaken = [this](const std::vector<PointsTaken>& taken) { m_taken = taken; };
        return steps;
    }

    // "points of 80002|points of 80003".
    QString Others()
    {
        const QString points = QStringLiteral("select fIntegral from tbl_Member_Manage where strMemberNumber='%1'");
        return Scalar(m_member, points.arg(QStringLiteral("80002"))) + "|"
               + Scalar(m_member, points.arg(QStringLiteral("80003")));
    }

    const QString kOthersBefore = QStringLiteral("10.00|4.00");
    // 6 of 80002's; of 80003's 9 only the 4 it holds.
    const QString kOthersTaken = QStringLiteral("4.00|0.00");
    std::vector<PointsTaken> m_taken;
};

// Other members' points taken back in the member transaction, each at most
// what it holds and nothing of a member who is gone, and kept in the
// journal: the attempt given up (by its own Post when the bill refuses, by
// another workstation's sweep once it stopped between the commits) gives
// them back; decided, they stay taken, and the key posted again takes
// nothing more.
TEST_P(PointsBackTest, PointsTakenFromOtherMembersFollowTheAttempt)
{
    struct Case {
        const char* name;
        std::function<void(TwoDatabasePostingSteps& steps)> arm;
        std::function<void()> giveUp;
    };
    const Case cases[] = {
        {"RefusedByTheBill", [this](TwoDatabasePostingSteps&) { m_refuseBill = true; }, [] {}},
        {"StoppedBetweenTheCommits",
         [](TwoDatabasePostingSteps& steps) {
             steps.beforeDecision = [] {
                 tablor::testing::FailCommit(1);
                 tablor::testing::FailStatement(1);
             };
         },
         [this] { EXPECT_TRUE(Other().RecoverPending().empty()); }},
    };
    TwoDatabasePosting posting(m_main, m_member);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoDatabasePostingSteps steps = PaymentWithPointsBack();
        c.arm(steps);
        const PostingResult failed = posting.Post(steps);
        tablor::testing::ClearFaults();
        m_refuseBill = false;
        EXPECT_EQ(failed.outcome, PostingOutcome::Failed);
        if (failed.leftPending) {
            // Taken while the attempt is undecided.
            EXPECT_EQ(Others(), kOthersTaken);
            EXPECT_EQ(posting.JournalState(kKey), TwoDatabasePosting::Pending);
        }
        c.giveUp();
        EXPECT_EQ(posting.JournalState(kKey), TwoDatabasePosting::Undone);
        EXPECT_EQ(Others(), kOthersBefore);
        EXPECT_EQ(State(), kNone);
        // Given up once: another sweep gives nothing more.
        Other().RecoverPending();
        EXPECT_EQ(Others(), kOthersBefore);
    }

    m_taken.clear();
    EXPECT_EQ(posting.Post(PaymentWithPointsBack()).outcome, PostingOutcome::Posted);
    EXPECT_EQ(Others(), kOthersTaken);
    EXPECT_EQ(State(), kOnce);
    ASSERT_EQ(m_taken.size(), 3u);
    const QString told[] = {QStringLiteral("80002|6.00|6.00|0"), QStringLiteral("80003|9.00|4.00|0"),
                            QStringLiteral("99999|5.00|0.00|1")};
    for (size_t i = 0; i < m_taken.size(); ++i)
        EXPECT_EQ(QString::asprintf("%s|%.2f|%.2f|%d", m_taken[i].memberNumber.toUtf8().constData(), m_taken[i].asked,
                                    m_taken[i].taken, int(m_taken[i].memberGone)),
                  told[i]);
    EXPECT_EQ(posting.Post(PaymentWithPointsBack()).outcome, PostingOutcome::AlreadyPosted);
    Other().RecoverPending();
    EXPECT_EQ(Others(), kOthersTaken);
    EXPECT_EQ(State(), kOnce);
}

// Every statement of a clean run with points taken back, broken in turn:
// the other members' points are taken with the posting or not at all (while
// it is undecided, taken), and the retry takes them once.
TEST_P(PointsBackTest, PointsTakenFromOtherMembersBrokenAtEveryStatementAreTakenOnce)
{
    {
        TwoDatabasePosting clean(m_main, m_member);
        tablor::testing::ClearFaults();
        ASSERT_EQ(clean.Post(PaymentWithPointsBack()).outcome, PostingOutcome::Posted);
    }
    const int statements = tablor::testing::StatementsRun();
    int undone = 0;
    for (int n = 1; n <= statements; ++n) {
        SCOPED_TRACE(testing::Message() << "statement " << n);
        // Back to the start, quicker than new databases.
        for (const char* table : {"tbl_Member_Posting", "tbl_Member_Consume_Record"})
            Run(m_member, QStringLiteral("delete from %1").arg(QLatin1String(table)));
        for (const char* table : {"tbl_jz_Posting", "tbl_jz_skjl"})
            Run(m_main, QStringLiteral("delete from %1").arg(QLatin1String(table)));
        Run(m_member, QStringLiteral("update tbl_Member_Manage set fRemainMoney=1500, fIntegral=120 where nMemberID=1"));
        Run(m_member, QStringLiteral("update tbl_Member_Manage set fIntegral=10 where nMemberID=2"));
        Run(m_member, QStringLiteral("update tbl_Member_Manage set fIntegral=4 where nMemberID=3"));
        ASSERT_EQ(State(), kNone);
        ASSERT_EQ(Others(), kOthersBefore);
        TwoDatabasePosting posting(m_main, m_member);
        tablor::testing::ClearFaults();
        tablor::testing::FailStatement(n);
        const PostingResult broken = posting.Post(PaymentWithPointsBack());
        tablor::testing::ClearFaults();
        ExpectAllOrNothing(broken, posting);
        const bool pending = posting.JournalState(kKey) == TwoDatabasePosting::Pending;
        const bool posted = broken.outcome == PostingOutcome::Posted;
        EXPECT_EQ(Others(), posted || pending ? kOthersTaken : kOthersBefore);
        undone += posting.JournalState(kKey) == TwoDatabasePosting::Undone;

        const PostingResult retry = posting.Post(PaymentWithPointsBack());
        EXPECT_TRUE(retry.outcome == PostingOutcome::Posted || retry.outcome == PostingOutcome::AlreadyPosted);
        EXPECT_EQ(State(), kOnce);
        EXPECT_EQ(Others(), kOthersTaken);
    }
    // Statements of the bill broke after the points were taken, which were given back.
    EXPECT_GT(undone, 0);
}

// A desk's posting over a network that loses one statement's way (a proxy
// of the test's own between the desk and the server): reset as the
// statement is sent, its answer dropped, or the connection silent with the
// statement through or held back. What the desk is told comes from its own
// journal row and decision, known by their token: posted, or nothing kept
// when that is established, never another workstation's work; the member
// pays once or not at all, whatever the network brings later, and the
// attempt's lock is held again before anything more is written.
class PostingOverNetworkTest : public TwoDatabasePostingTest {
protected:
    void SetUp() override
    {
        TwoDatabasePostingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (GetParam() == Engine::SQLite)
            GTEST_SKIP() << "a SQLite database has no network";
        m_mainProxy = std::make_unique<testsupport::PostgresProxy>(MainConnection());
        m_memberProxy = std::make_unique<testsupport::PostgresProxy>(MemberConnection());
        ASSERT_EQ(m_main.Open(m_mainProxy->ConnectionString()), 1);
        ASSERT_EQ(m_member.Open(m_memberProxy->ConnectionString()), 1);
    }

    void TearDown() override
    {
        m_main.Close();
        m_member.Close();
        m_mainProxy.reset();
        m_memberProxy.reset();
        TwoDatabasePostingTest::TearDown();
    }

    // "committed decisions|given-up decisions" of the main database.
    QString Decisions()
    {
        return Scalar(m_otherMain, QStringLiteral("select count(*) from tbl_jz_Posting where nCommitted=1")) + "|"
               + Scalar(m_otherMain, QStringLiteral("select count(*) from tbl_jz_Posting where nCommitted=0"));
    }

    std::unique_ptr<testsupport::PostgresProxy> m_mainProxy;
    std::unique_ptr<testsupport::PostgresProxy> m_memberProxy;
};

TEST_P(PostingOverNetworkTest, APostingWhoseStatementLosesItsWayIsToldWhatBecameOfIt)
{
    using Fault = testsupport::PostgresProxy::Fault;
    const testsupport::BusyWaitForTest busyWait(300, 1000);
    const QString none = QStringLiteral("<none>");
    const QString lost = tablor::ConnectionLostText();
    struct Case {
        const char* name;
        bool member; // else the main database's connection
        Fault fault;
        const char* statement;
        PostingOutcome outcome;
        QString told;
        QString state;
        int journal;
        const char* decisions;
    };
    const Case cases[] = {
        {"MemberCommitAnswerDropped", true, Fault::DropAnswer, "COMMIT", PostingOutcome::Posted, none, kOnce,
         TwoDatabasePosting::Completed, "1.00|0.00"},
        {"MemberCommitNeverArrived", true, Fault::Reset, "COMMIT", PostingOutcome::Failed, lost, kNone, -1,
         "0.00|0.00"},
        {"MemberCommitAnsweredIntoSilence", true, Fault::Silence, "COMMIT", PostingOutcome::Posted, none, kOnce,
         TwoDatabasePosting::Completed, "1.00|0.00"},
        {"MemberCommitHeldInSilence", true, Fault::HoldBack, "COMMIT", PostingOutcome::Failed, lost, kNone, -1,
         "0.00|0.00"},
        {"MemberBeginNeverArrived", true, Fault::Reset, "BEGIN", PostingOutcome::Posted, none, kOnce,
         TwoDatabasePosting::Completed, "1.00|0.00"},
        {"MemberBeginHeldInSilence", true, Fault::HoldBack, "BEGIN", PostingOutcome::Posted, none, kOnce,
         TwoDatabasePosting::Completed, "1.00|0.00"},
        {"MainCommitAnswerDropped", false, Fault::DropAnswer, "COMMIT", PostingOutcome::Posted, none, kOnce,
         TwoDatabasePosting::Completed, "1.00|0.00"},
        {"MainCommitNeverArrived", false, Fault::Reset, "COMMIT", PostingOutcome::Failed, lost, kNone,
         TwoDatabasePosting::Undone, "0.00|1.00"},
        {"MainCommitHeldInSilence", false, Fault::HoldBack, "COMMIT", PostingOutcome::Failed, lost, kNone,
         TwoDatabasePosting::Undone, "0.00|1.00"},
        {"MainRowsAnsweredIntoSilence", false, Fault::Silence, "insert into tbl_jz_skjl", PostingOutcome::Failed, lost,
         kNone, TwoDatabasePosting::Undone, "0.00|0.00"},
    };
    Other();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* table : {"tbl_Member_Consume_Record", "tbl_Member_Posting"})
            Run(m_otherMember, QStringLiteral("delete from %1").arg(QLatin1String(table)));
        Run(m_otherMember, QStringLiteral("update tbl_Member_Manage set fRemainMoney=1500, fIntegral=120, fxncz=0"));
        for (const char* table : {"tbl_jz_skjl", "tbl_jz_Posting"})
            Run(m_otherMain, QStringLiteral("delete from %1").arg(QLatin1String(table)));
        testsupport::PostgresProxy& proxy = c.member ? *m_memberProxy : *m_mainProxy;
        const int struck = proxy.Struck();
        proxy.Arm(c.fault, QString::fromUtf8(c.statement));

        // No other session may take the lock of the attempt once its member side is in.
        TwoDatabasePostingSteps steps = Payment();
        bool lockHeldElsewhere = false;
        steps.afterMemberCommit = [&] {
            const std::unique_ptr<CADORecordset> rs(m_otherMember.Query(
                QStringLiteral("select strPostingToken from tbl_Member_Posting where strPostingKey=?"), {kKey}));
            ASSERT_TRUE(rs && !rs->IsEOF());
            lockHeldElsewhere = !tablor::TrySessionLock(m_otherMember, QStringLiteral("posting:") + rs->FieldString(0));
            if (!lockHeldElsewhere)
                tablor::ReleaseSessionLock(m_otherMember, QStringLiteral("posting:") + rs->FieldString(0));
        };
        const PostingResult result = TwoDatabasePosting(m_main, m_member).Post(steps);
        EXPECT_EQ(proxy.Struck(), struck + 1);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_FALSE(result.leftPending);
        EXPECT_EQ(FailureText(result), c.told);
        if (c.outcome == PostingOutcome::Posted) {
            EXPECT_TRUE(lockHeldElsewhere) << "the posting went on without its lock";
        }
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Other().JournalState(kKey), c.journal);
        EXPECT_EQ(Decisions(), QString::fromUtf8(c.decisions));

        // What the network held comes later and changes nothing.
        proxy.Resume();
        EXPECT_TRUE(Other().RecoverPending().empty());
        EXPECT_EQ(State(), c.state);
        // The key posts once.
        const PostingOutcome again = TwoDatabasePosting(m_main, m_member).Post(Payment()).outcome;
        EXPECT_EQ(again, c.outcome == PostingOutcome::Posted ? PostingOutcome::AlreadyPosted : PostingOutcome::Posted);
        EXPECT_EQ(State(), kOnce);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, PostingOverNetworkTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

INSTANTIATE_TEST_SUITE_P(Engines, PointsBackTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

INSTANTIATE_TEST_SUITE_P(Engines, TwoDatabasePostingTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

TEST(PostingRowsTest, KeepsPlainNamesOnly)
{
    PostingRows rows;
    rows.Add(QStringLiteral("tbl_member_xfb"), QStringLiteral("nxfjlsy"), 5);
    rows.Add(QStringLiteral("tbl_Member_Consume_Record"), QStringLiteral("nMCR_RecordID"), 17);
    EXPECT_EQ(rows.Text(), QStringLiteral("tbl_member_xfb:nxfjlsy:5;tbl_Member_Consume_Record:nMCR_RecordID:17"));
    EXPECT_EQ(PostingRows::FromText(rows.Text()).Text(), rows.Text());
    EXPECT_THROW(rows.Add(QStringLiteral("x; drop table y"), QStringLiteral("id"), 1), CAdoError);
    EXPECT_THROW(PostingRows::FromText(QStringLiteral("tbl:id")), CAdoError);
}

} // namespace
