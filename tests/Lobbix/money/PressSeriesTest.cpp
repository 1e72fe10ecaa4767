// The press series (keys named by what a press posts, the press whose
// outcome is not known looked up before anything else posts), a change of
// the member database alone under its key, and the watch that finds a
// posting committed without its key; on both engines.

#include "../FrontDeskInstallation.h"
#include "PostingKeyWatch.h"

#include <DatabaseTest.h>
#include <TestSupport.h>

#include <money/MemberMoney.h>
#include <money/MemberMoneyPosting.h>
#include <Varnik/PressSeries.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/AdoError.h>
#include <Tablor/FaultInjection.h>
#include <Varnik/TwoDatabasePosting.h>

#include <stdexcept>

namespace {

using testsupport::Engine;

const QDateTime kNow(QDate(2026, 5, 1), QTime(14, 0, 0));
const PostingThatStands kStands{QStringLiteral("押金"), QStringLiteral("收取"), 50.0, QStringLiteral("B1")};
// The reads of a key after a lost answer: the main database's, the member journal's.
const QString kMainKeyRead = QStringLiteral("select nCommitted from tbl_jz_Posting");
const QString kMemberKeyRead = QStringLiteral("select nState from tbl_Member_Posting");

PressContent Deposit(double amount)
{
    return PressContent().Text("bill", QStringLiteral("B1")).Amount("amount", amount);
}

// ---- Keys -----------------------------------------------------------------------------

TEST(PressContentTest, TheSameFieldsInTheSameOrderAreOneContentAndAnyOtherIsAnother)
{
    EXPECT_EQ(Deposit(50).Digest(), Deposit(50.001).Digest());
    EXPECT_NE(Deposit(50).Digest(), Deposit(50.01).Digest());
    EXPECT_NE(PressContent().Text("bill", QStringLiteral("B1")).Amount("amount", 50).Digest(),
              PressContent().Amount("amount", 50).Text("bill", QStringLiteral("B1")).Digest());
    EXPECT_NE(PressContent().Text("room", QStringLiteral("B1")).Amount("amount", 50).Digest(), Deposit(50).Digest());
    // A separator inside a value never joins two fields into one.
    EXPECT_NE(PressContent().Text("a", QStringLiteral("x;b=1:y")).Digest(),
              PressContent().Text("a", QStringLiteral("x")).Text("b", QStringLiteral("y")).Digest());
    EXPECT_EQ(PressContent().Text("a", QStringLiteral("x;b=1:y")).Canonical(), QStringLiteral("a=7:x;b=1:y;"));
    EXPECT_EQ(PressContent().Count("uses", 3).Amount("paid", 12.5).Canonical(), QStringLiteral("uses=1:3;paid=4:1250;"));
    EXPECT_EQ(Deposit(50).Digest().size(), 32);
}

TEST(PressSeriesKeyTest, AKeyNamesItsSeriesAndItsContentAndFitsTheJournal)
{
    PressSeries first(QStringLiteral("abcdefghijklmnop"));
    PressSeries second(QStringLiteral("abcdefghijklmnop"));
    EXPECT_EQ(first.KeyOf(Deposit(50)), first.KeyOf(Deposit(50)));
    EXPECT_NE(first.KeyOf(Deposit(50)), first.KeyOf(Deposit(60)));
    EXPECT_NE(first.KeyOf(Deposit(50)), second.KeyOf(Deposit(50)));
    EXPECT_TRUE(first.KeyOf(Deposit(50)).startsWith(QStringLiteral("abcdefghijklmnop:")));
    // tbl_jz_Posting and tbl_Member_Posting keep 100 characters.
    EXPECT_LE(first.KeyOf(Deposit(50)).size(), 82);
}

TEST(PressSeriesKeyTest, AKindIsOneToSixteenLetters)
{
    for (const char* kind : {"", "abcdefghijklmnopq", "order:1", "订单"})
        EXPECT_THROW(PressSeries{QString::fromUtf8(kind)}, std::logic_error) << kind;
}

// ---- The series on a database -------------------------------------------------------------

class PressSeriesTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        testsupport::InstallationSetup setup;
        setup.engine = GetParam();
        setup.venueKind = 2;
        if (!m_desk.Make(setup, kNow))
            GTEST_SKIP() << "no database for this engine";
    }

    // A press of the series posting `text` as one log row of the main
    // database alone, through the shared shape; `arm` runs just before.
    PressAnswer Press(PressSeries& series, const PressContent& content, const QString& text,
                      const std::function<void()>& arm = [] {})
    {
        return series.Press(m_desk.Db(), m_desk.MemberDb(), content, kStands, [&](const QString& key) {
            ++m_posts;
            m_keys << key;
            lobbix::MoneyPostingSteps steps;
            steps.key = key;
            steps.stands = kStands;
            steps.writeMain = [&](CADODatabase& db) {
                tablor::Execute(db, QStringLiteral("insert into tbl_system_logm (nzhindex,Datecz,strsj) values (1,?,?)"),
                                {kNow, text});
            };
            arm();
            return lobbix::EndOf(lobbix::PostMemberMoney(*m_desk.Db(), nullptr, steps));
        });
    }
    // A press whose commit's answer is lost and whose key cannot be read again.
    PressAnswer PressNotKnown(PressSeries& series, const PressContent& content, const QString& text)
    {
        testsupport::FailFirstStatement keyRead(kMainKeyRead, false);
        const PressAnswer answer = Press(series, content, text, [&] {
            tablor::testing::LoseCommitAnswer(1);
            keyRead.Arm();
        });
        EXPECT_TRUE(keyRead.Failed());
        return answer;
    }
    int Rows(const QString& text)
    {
        return m_desk.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj=?"), {text});
    }

    FrontDeskInstallation m_desk;
    int m_posts = 0;
    QStringList m_keys;
};

TEST_P(PressSeriesTest, TheSameContentPressedAgainAfterAnUnknownOutcomeIsAnsweredByWhatStands)
{
    PressSeries series(QStringLiteral("deposit"));
    const PressAnswer first = PressNotKnown(series, Deposit(50), QStringLiteral("fifty"));
    EXPECT_EQ(first.step, PressAnswer::Step::Pressed);
    EXPECT_EQ(first.fate, PressFate::Unknown);
    EXPECT_TRUE(series.OutcomeUnknown());
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 1);

    const PressAnswer again = Press(series, Deposit(50), QStringLiteral("fifty"));
    EXPECT_EQ(again.step, PressAnswer::Step::EarlierStands);
    EXPECT_EQ(again.told, PostingStandsText(kStands));
    EXPECT_EQ(m_posts, 1);
    EXPECT_FALSE(series.OutcomeUnknown());
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 1);

    // Its fate known, the same content is the next posting.
    const PressAnswer next = Press(series, Deposit(50), QStringLiteral("fifty"));
    EXPECT_EQ(next.step, PressAnswer::Step::Pressed);
    EXPECT_EQ(next.fate, PressFate::Posted);
    EXPECT_TRUE(next.told.isEmpty());
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 2);
    EXPECT_NE(m_keys.at(0), m_keys.at(1));
}

TEST_P(PressSeriesTest, ChangedContentOfTheSameDialogIsNotTakenThenTakenOnceByTheNextPress)
{
    PressSeries series(QStringLiteral("deposit"));
    PressNotKnown(series, Deposit(50), QStringLiteral("fifty"));
    const PressAnswer changed = Press(series, Deposit(60), QStringLiteral("sixty"));
    EXPECT_EQ(changed.step, PressAnswer::Step::ChangedNotTaken);
    EXPECT_EQ(changed.told, PostingStandsText(kStands) + QLatin1Char('\n') + ChangedPressNotTakenText());
    EXPECT_EQ(m_posts, 1);
    EXPECT_EQ(Rows(QStringLiteral("sixty")), 0);

    const PressAnswer again = Press(series, Deposit(60), QStringLiteral("sixty"));
    EXPECT_EQ(again.step, PressAnswer::Step::Pressed);
    EXPECT_EQ(again.fate, PressFate::Posted);
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 1);
    EXPECT_EQ(Rows(QStringLiteral("sixty")), 1);
}

TEST_P(PressSeriesTest, ChangedContentOfADialogOpenedSinceIsToldWhatStandsAndPostedAsItsOwn)
{
    {
        PressSeries closed(QStringLiteral("deposit"));
        PressNotKnown(closed, Deposit(50), QStringLiteral("fifty"));
    }
    PressSeries series(QStringLiteral("deposit"));
    EXPECT_TRUE(series.OutcomeUnknown());
    const PressAnswer next = Press(series, Deposit(60), QStringLiteral("sixty"));
    EXPECT_EQ(next.step, PressAnswer::Step::Pressed);
    EXPECT_EQ(next.fate, PressFate::Posted);
    EXPECT_EQ(next.told, PostingStandsText(kStands));
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 1);
    EXPECT_EQ(Rows(QStringLiteral("sixty")), 1);

    // Another kind's dialog never waited for it.
    PressSeries other(QStringLiteral("order"));
    EXPECT_FALSE(other.OutcomeUnknown());
}

TEST_P(PressSeriesTest, AnEarlierPressFoundNotKeptIsToldAndThePressPostsUnderAKeyOfItsOwn)
{
    PressSeries series(QStringLiteral("deposit"));
    // Not known, and in truth nothing was written.
    const PressAnswer lost = series.Press(m_desk.Db(), m_desk.MemberDb(), Deposit(50), kStands, [&](const QString& key) {
        m_keys << key;
        return PressEnd{PressFate::Unknown, KeyPlace::Main};
    });
    EXPECT_EQ(lost.fate, PressFate::Unknown);
    const PressAnswer again = Press(series, Deposit(50), QStringLiteral("fifty"));
    EXPECT_EQ(again.step, PressAnswer::Step::Pressed);
    EXPECT_EQ(again.fate, PressFate::Posted);
    EXPECT_EQ(again.told, EarlierPressNotKeptText());
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 1);
    EXPECT_NE(m_keys.at(0), m_keys.at(1));
}

TEST_P(PressSeriesTest, AnEarlierPressThatCannotBeLookedUpStopsEveryPressUntilItCan)
{
    PressSeries series(QStringLiteral("deposit"));
    PressNotKnown(series, Deposit(50), QStringLiteral("fifty"));
    for (const double amount : {60.0, 50.0}) {
        testsupport::FailFirstStatement keyRead(kMainKeyRead);
        const PressAnswer refused = Press(series, Deposit(amount), QStringLiteral("other"));
        EXPECT_TRUE(keyRead.Failed());
        EXPECT_EQ(refused.step, PressAnswer::Step::EarlierNotKnown);
        EXPECT_EQ(refused.told, PreviousOutcomeUnknownText());
        EXPECT_TRUE(series.OutcomeUnknown());
    }
    EXPECT_EQ(m_posts, 1);
    EXPECT_EQ(Press(series, Deposit(50), QStringLiteral("fifty")).step, PressAnswer::Step::EarlierStands);
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 1);
    EXPECT_EQ(Rows(QStringLiteral("other")), 0);
}

// ---- A change of the member database alone ------------------------------------------------

class MemberChangeKeyTest : public PressSeriesTest {
protected:
    void SetUp() override
    {
        PressSeriesTest::SetUp();
        if (IsSkipped())
            return;
        m_desk.Run(QStringLiteral("update tbl_Member_Manage set nyxcs=10 where strMemberNumber='80001'"), {},
                   m_desk.MemberDb());
    }
    // Three uses of member 80001 taken under `key`.
    lobbix::MoneyPostingResult TakeThree(const QString& key, const std::function<void()>& arm = [] {})
    {
        lobbix::MemberChangeSteps steps;
        steps.key = key;
        steps.memberNo = QStringLiteral("80001");
        steps.moved.uses = -3;
        steps.stands.kind = QStringLiteral("次卡");
        steps.stands.verb = QStringLiteral("消费");
        steps.stands.what = QStringLiteral("次卡3次");
        steps.write = [&](CADODatabase& db, const CheckoutMember*) {
            ++m_posts;
            tablor::Execute(db, QStringLiteral("update tbl_Member_Manage set nyxcs=nyxcs-3 where strMemberNumber='80001'"));
        };
        arm();
        return lobbix::ChangeMember(m_desk.Db(), *m_desk.MemberDb(), steps);
    }
    int Uses()
    {
        return m_desk.Count(QStringLiteral("select nyxcs from tbl_Member_Manage where strMemberNumber='80001'"), {},
                            m_desk.MemberDb());
    }
    QString Journal(const QString& key)
    {
        return m_desk.Rows(QStringLiteral("select strPostingToken, nState, strMemberNumber, nUsesChange "
                                          "from tbl_Member_Posting where strPostingKey=?"),
                           {key}, m_desk.MemberDb())
            .join(QLatin1Char(';'));
    }
};

TEST_P(MemberChangeKeyTest, AChangeKeepsItsKeyInTheMemberJournalAndIsTakenOnce)
{
    const lobbix::MoneyPostingResult first = TakeThree(QStringLiteral("countuse:k1"));
    EXPECT_EQ(first.end, lobbix::MoneyEnd::Posted);
    EXPECT_EQ(first.place, KeyPlace::Member);
    EXPECT_EQ(first.after.uses, 7);
    EXPECT_EQ(Journal(QStringLiteral("countuse:k1")),
              PostingKeyToken(QStringLiteral("countuse:k1")) + QStringLiteral("|1|80001|-3"));

    const lobbix::MoneyPostingResult again = TakeThree(QStringLiteral("countuse:k1"));
    EXPECT_EQ(again.end, lobbix::MoneyEnd::AlreadyPosted);
    EXPECT_EQ(again.message, QStringLiteral("次卡3次已经消费，不需要重新消费。"));
    EXPECT_EQ(again.after.uses, 7);
    EXPECT_EQ(Uses(), 7);
    // A completed change is no posting any recovery decides.
    EXPECT_TRUE(TwoDatabasePosting(*m_desk.Db(), *m_desk.MemberDb()).RecoverPending().empty());
    EXPECT_EQ(Uses(), 7);
}

TEST_P(MemberChangeKeyTest, AChangesLostAnswerIsReadAgainFromItsKey)
{
    const lobbix::MoneyPostingResult lost =
        TakeThree(QStringLiteral("countuse:k2"), [] { tablor::testing::LoseCommitAnswer(1); });
    EXPECT_EQ(lost.end, lobbix::MoneyEnd::Posted);
    EXPECT_FALSE(lost.outcomeUnknown);
    EXPECT_EQ(Uses(), 7);
}

TEST_P(MemberChangeKeyTest, AChangesLostAnswerThatCannotBeReadIsNotKnownAndTheNextPressFindsIt)
{
    {
        testsupport::FailFirstStatement keyRead(kMemberKeyRead, false);
        const lobbix::MoneyPostingResult lost = TakeThree(QStringLiteral("countuse:k3"), [&] {
            tablor::testing::LoseCommitAnswer(1);
            keyRead.Arm();
        });
        EXPECT_TRUE(keyRead.Failed());
        EXPECT_EQ(lost.end, lobbix::MoneyEnd::Failed);
        EXPECT_TRUE(lost.outcomeUnknown);
        EXPECT_EQ(lost.message, tablor::ConnectionLostOutcomeUnknownText());
        EXPECT_EQ(lobbix::EndOf(lost).fate, PressFate::Unknown);
    }
    EXPECT_EQ(Uses(), 7);
    const lobbix::MoneyPostingResult again = TakeThree(QStringLiteral("countuse:k3"));
    EXPECT_EQ(again.end, lobbix::MoneyEnd::AlreadyPosted);
    EXPECT_EQ(again.message, QStringLiteral("次卡3次已经消费，不需要重新消费。"));
    EXPECT_EQ(m_posts, 1);
    EXPECT_EQ(Uses(), 7);
}

TEST_P(MemberChangeKeyTest, AChangeWhoseCommitIsLostBeforeItIsDoneKeepsNothingAndSaysSo)
{
    testsupport::FailFirstStatement commit(QStringLiteral("COMMIT"), false);
    const lobbix::MoneyPostingResult lost = TakeThree(QStringLiteral("countuse:k4"), [&] { commit.Arm(); });
    EXPECT_TRUE(commit.Failed());
    EXPECT_EQ(lost.end, lobbix::MoneyEnd::Failed);
    EXPECT_FALSE(lost.outcomeUnknown);
    EXPECT_EQ(lost.message, tablor::ConnectionLostText());
    EXPECT_EQ(Uses(), 10);
    EXPECT_EQ(Journal(QStringLiteral("countuse:k4")), QString());
}

// ---- The watch ----------------------------------------------------------------------------

TEST_P(PressSeriesTest, TheWatchFindsATransactionThatWritesAPostingTableWithoutItsKey)
{
    CADODatabase& main = *m_desk.Db();
    CADODatabase& member = *m_desk.MemberDb();
    const QString touch = QStringLiteral("update tbl_base_xfxm set fjg=fjg where nxfxmIndex=-1");
    testsupport::PostingKeyWatch watch;
    main.RunInTransaction([&] { tablor::Execute(main, touch); });
    main.RunInTransaction([&] {
        RecordPostingKey(main, QStringLiteral("watch:1"));
        tablor::Execute(main, touch);
    });
    // Rolled back: nothing committed.
    EXPECT_THROW(main.RunInTransaction([&] {
        tablor::Execute(main, touch);
        throw CAdoError(QStringLiteral("refused"));
    }),
                 CAdoError);
    tablor::Execute(main, touch);
    // A key written on the other database does not key this one.
    main.RunInTransaction([&] {
        tablor::Execute(main, touch);
        member.RunInTransaction([&] {
            RecordMemberPostingKey(member, QStringLiteral("watch:2"), MemberMovement(QStringLiteral("80001"), 0, 0, 0));
            tablor::Execute(member, QStringLiteral("update tbl_Member_Manage set nyxcs=nyxcs where nMemberID=-1"));
        });
    });
    EXPECT_EQ(watch.Unkeyed(), (std::vector<QString>{QStringLiteral("tbl_base_xfxm without a key"),
                                                     QStringLiteral("tbl_base_xfxm written outside a transaction"),
                                                     QStringLiteral("tbl_base_xfxm without a key")}));
    EXPECT_EQ(watch.Keyed(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, PressSeriesTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         testsupport::EngineParamName);
INSTANTIATE_TEST_SUITE_P(Engines, MemberChangeKeyTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         testsupport::EngineParamName);

} // namespace
