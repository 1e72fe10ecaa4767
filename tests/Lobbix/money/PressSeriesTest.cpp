// The press series (keys named by what a press posts, the press whose
// outcome is not known looked up before anything else posts), a change of
// the member database alone under its key, and the watch that finds a
// posting committed without its key; on both engines.

#include "../FrontDeskInstallation.h"
#include "PostingKeyWatch.h"
#include "SpelledOtherwise.h"

#include <DatabaseHolder.h>
#include <DatabaseTest.h>
#include <TestSupport.h>

#include <money/MemberMoney.h>
#include <money/MemberMoneyPosting.h>
#include <Varnik/DatabaseIdentity.h>
#include <Varnik/PressRecord.h>
#include <Varnik/PressSeries.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Tablor/FaultInjection.h>
#include <Varnik/TwoDatabasePosting.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <iostream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::Engine;

const QDateTime kNow(QDate(2026, 5, 1), QTime(14, 0, 0));
const PostingThatStands kStands{QStringLiteral("押金"), QStringLiteral("收取"), 50.0, QStringLiteral("B1")};
// What a dialog opened since is told of the same content found standing.
const QString kStoodTold = QStringLiteral("上次不能确定是否保存的押金50.00元（账单B1）已经收取（操作时间");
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

// Texts that differ in any UTF-16 unit are other contents, unpaired
// surrogates too (which a text made UTF-8 turns into one replacement), and
// each item of a list is a field of its own.
TEST(PressContentTest, EveryUnitAndEveryListItemCounts)
{
    const auto text = [](std::initializer_list<char16_t> units) {
        QString value;
        for (char16_t unit : units)
            value += QChar(unit);
        return PressContent().Text("remark", value).Digest();
    };
    EXPECT_NE(text({0xD800}), text({0xD801}));
    EXPECT_NE(text({0xDC00}), text({0xDFFF}));
    EXPECT_NE(text({0xD800, u'a'}), text({0xDBFF, u'a'}));
    EXPECT_NE(text({0xD83D, 0xDE00}), text({0xD83D, 0xDE01}));
    EXPECT_NE(text({0xFFFD}), text({0xD800}));
    EXPECT_EQ(text({0xD800}), text({0xD800}));
    EXPECT_NE(PressContent().List("tastes", {QStringLiteral("a\nb")}).Digest(),
              PressContent().List("tastes", {QStringLiteral("a"), QStringLiteral("b")}).Digest());
    EXPECT_NE(PressContent().List("tastes", {QStringLiteral("a"), QString()}).Digest(),
              PressContent().List("tastes", {QStringLiteral("a")}).Digest());
    EXPECT_NE(PressContent().List("tastes", {}).Text("x", QString()).Digest(),
              PressContent().List("tastes", {QString()}).Digest());
    EXPECT_EQ(PressContent().List("tastes", {QStringLiteral("辣"), QStringLiteral("少盐")}).Canonical(),
              QStringLiteral("tastes=1:2;tastes=1:辣;tastes=2:少盐;"));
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
    // Written down on the workstation, in a file only its user may write.
    const std::vector<pressrecord::RecordedPress> recorded = pressrecord::Recorded();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].kind, QStringLiteral("deposit"));
    EXPECT_EQ(recorded[0].key, m_keys.at(0));
    EXPECT_EQ(recorded[0].place, KeyPlace::Main);
    EXPECT_EQ(recorded[0].digest, Deposit(50).Digest());
    // The databases by the identity each holds, the workstation by its own name.
    EXPECT_EQ(recorded[0].databases.main, varnik::DatabaseIdentity(*m_desk.Db()));
    EXPECT_EQ(recorded[0].databases.member, varnik::DatabaseIdentity(*m_desk.MemberDb()));
    EXPECT_NE(recorded[0].databases.main, recorded[0].databases.member);
    EXPECT_EQ(recorded[0].workstation, pressrecord::Workstation());
    EXPECT_EQ(recorded[0].stands.billNo, QStringLiteral("B1"));
    const QStringList files = QDir(pressrecord::Folder()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("deposit-"))) << files[0].toStdString();
    struct stat file {};
    ASSERT_EQ(::stat(QFile::encodeName(pressrecord::Folder() + QLatin1Char('/') + files[0]).constData(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(pressrecord::Folder()).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_size, 4096);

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
    // Each fate known, nothing stays written down.
    EXPECT_TRUE(pressrecord::Recorded().empty());
}

TEST_P(PressSeriesTest, APressIsWrittenDownBeforeItsCommitAndNoOtherPressLooksItUpWhileItRuns)
{
    PressSeries series(QStringLiteral("deposit"));
    const pressrecord::Databases databases = pressrecord::DatabasesOf(m_desk.Db(), m_desk.MemberDb());
    std::vector<pressrecord::RecordedPress> atCommit;
    bool lookedUp = true;
    QString pressed;
    const PressAnswer answer = series.Press(m_desk.Db(), m_desk.MemberDb(), Deposit(50), kStands,
                                            [&](const QString& key) {
        EXPECT_TRUE(pressrecord::Recorded().empty());
        pressed = key;
        lobbix::MoneyPostingSteps steps;
        steps.key = key;
        steps.stands = kStands;
        steps.writeMain = [&](CADODatabase& db) {
            tablor::Execute(db, QStringLiteral("insert into tbl_system_logm (nzhindex,Datecz,strsj) values (1,?,?)"),
                            {kNow, QStringLiteral("fifty")});
            atCommit = pressrecord::Recorded();
            lookedUp = !pressrecord::FindEarlier(QStringLiteral("deposit"), databases).presses.empty();
        };
        return lobbix::EndOf(lobbix::PostMemberMoney(*m_desk.Db(), nullptr, steps));
    });
    EXPECT_EQ(answer.fate, PressFate::Posted);
    ASSERT_EQ(atCommit.size(), 1u);
    EXPECT_EQ(atCommit[0].key, pressed);
    EXPECT_EQ(atCommit[0].place, KeyPlace::Main);
    EXPECT_FALSE(lookedUp);
    EXPECT_TRUE(pressrecord::Recorded().empty());

    // Struck out, its file is left blank for the next press of the kind.
    const QStringList files = QDir(pressrecord::Folder()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(files.size(), 1);
    QFile blank(pressrecord::Folder() + QLatin1Char('/') + files[0]);
    ASSERT_TRUE(blank.open(QIODevice::ReadOnly));
    EXPECT_EQ(blank.readAll().trimmed(), QByteArray());

    // A press refused before it records a key writes nothing down.
    const PressAnswer refused = series.Press(m_desk.Db(), m_desk.MemberDb(), Deposit(60), kStands,
                                             [&](const QString&) { return PressEnd{}; });
    EXPECT_EQ(refused.fate, PressFate::NotPosted);
    EXPECT_EQ(QDir(pressrecord::Folder()).entryList(QDir::Files | QDir::Hidden), files);
    EXPECT_TRUE(pressrecord::Recorded().empty());

    // The next press written down takes that file again.
    PressNotKnown(series, Deposit(70), QStringLiteral("seventy"));
    EXPECT_EQ(QDir(pressrecord::Folder()).entryList(QDir::Files | QDir::Hidden), files);
    ASSERT_EQ(pressrecord::Recorded().size(), 1u);
    EXPECT_EQ(pressrecord::Recorded()[0].digest, Deposit(70).Digest());
}

TEST_P(PressSeriesTest, AnEarlierPressStandingBesideAPressThatPostsNothingIsToldWithoutNoNeedToRedo)
{
    {
        PressSeries closed(QStringLiteral("deposit"));
        PressNotKnown(closed, Deposit(50), QStringLiteral("fifty"));
    }
    PressSeries series(QStringLiteral("deposit"));
    const PressAnswer refused = series.Press(m_desk.Db(), m_desk.MemberDb(), Deposit(60), kStands,
                                             [&](const QString&) { return PressEnd{}; });
    EXPECT_EQ(refused.step, PressAnswer::Step::Pressed);
    EXPECT_EQ(refused.told, EarlierPressStandsText(kStands));
    EXPECT_EQ(refused.told, QStringLiteral("上次不能确定是否保存的押金50.00元（账单B1）已经收取。"));
    EXPECT_TRUE(pressrecord::Recorded().empty());
}

TEST_P(PressSeriesTest, ARecordOthersMayWriteStopsEveryPressAndPostsNothing)
{
    QTemporaryDir state;
    const QString folder = state.path() + QStringLiteral("/unknown-presses");
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0770), 0);
    const QString before = pressrecord::SetFolder(folder);
    PressSeries series(QStringLiteral("deposit"));
    const PressAnswer refused = Press(series, Deposit(50), QStringLiteral("fifty"));
    pressrecord::SetFolder(before);
    EXPECT_EQ(refused.step, PressAnswer::Step::EarlierNotKnown);
    EXPECT_TRUE(refused.told.contains(folder)) << refused.told.toStdString();
    EXPECT_TRUE(refused.told.contains(QStringLiteral("这次没有记账"))) << refused.told.toStdString();
    EXPECT_EQ(m_posts, 0);
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 0);
}

// A press whose outcome is not known and that the record cannot keep under
// the key its posting ended with is told so, never as a press that posted
// nothing; what was written down before its commit stays.
TEST_P(PressSeriesTest, APressWhoseUnknownOutcomeCannotBeKeptIsToldAndItsEntryStays)
{
    QTemporaryDir state;
    const QString folder = state.path() + QStringLiteral("/unknown-presses");
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    const QString before = pressrecord::SetFolder(folder);
    PressSeries series(QStringLiteral("deposit"));
    QString announced;
    const PressAnswer answer =
        series.Press(m_desk.Db(), m_desk.MemberDb(), Deposit(50), kStands, [&](const QString& key) {
            announced = key;
            pressrecord::AnnounceKey(key, KeyPlace::Main);
            ::chmod(QFile::encodeName(folder).constData(), 0770);
            return PressEnd{PressFate::Unknown, KeyPlace::Main, QStringLiteral("deposit:settled")};
        });
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    const std::vector<pressrecord::RecordedPress> kept = pressrecord::Recorded();
    pressrecord::SetFolder(before);
    EXPECT_EQ(answer.fate, PressFate::Unknown);
    EXPECT_TRUE(answer.told.startsWith(QStringLiteral("本机记不下这次不能确定是否保存的操作：操作记录文件夹") + folder))
        << answer.told.toStdString();
    EXPECT_FALSE(answer.told.contains(QStringLiteral("这次没有记账"))) << answer.told.toStdString();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].key, announced);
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
    // Both are named, and that this one was taken.
    EXPECT_EQ(next.told, PressTakenBesideText(kStands, kStands));
    EXPECT_EQ(next.told, QStringLiteral("上次不能确定是否保存的押金50.00元（账单B1）已经收取。"
                                        "这次的押金50.00元（账单B1）也已经收取。"));
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 1);
    EXPECT_EQ(Rows(QStringLiteral("sixty")), 1);

    // Another kind's dialog never waited for it.
    PressSeries other(QStringLiteral("order"));
    EXPECT_FALSE(other.OutcomeUnknown());
}

// The same content from a dialog opened since may be that posting entered
// again or another one: the desk is told what stands and when, nothing is
// taken, and the next press of that dialog takes it.
TEST_P(PressSeriesTest, TheSameContentOfADialogOpenedSinceTakesNothingUntilItIsPressedAgain)
{
    {
        PressSeries closed(QStringLiteral("deposit"));
        PressNotKnown(closed, Deposit(50), QStringLiteral("fifty"));
    }
    QDateTime pressedAt;
    {
        CADORecordset rs(m_desk.Db());
        ASSERT_TRUE(rs.Open(QStringLiteral("select dtDecided from tbl_jz_Posting where strPostingKey=?"), {m_keys.at(0)}));
        ASSERT_FALSE(rs.IsEOF());
        pressedAt = rs.FieldODT(0);
    }
    PressSeries series(QStringLiteral("deposit"));
    const PressAnswer asked = Press(series, Deposit(50), QStringLiteral("fifty"));
    EXPECT_EQ(asked.step, PressAnswer::Step::SameNotTaken);
    EXPECT_EQ(asked.fate, PressFate::NotPosted);
    EXPECT_EQ(asked.told, SamePressNotTakenText(kStands, pressedAt));
    if (GetParam() == Engine::SQLite) {
        EXPECT_EQ(asked.told, QStringLiteral("上次不能确定是否保存的押金50.00元（账单B1）已经收取（操作时间2026-05-01 "
                                             "14:00:00）。这次没有记账。如果这是另一笔，请再操作一次。"));
    }
    EXPECT_EQ(m_posts, 1);
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 1);
    EXPECT_TRUE(pressrecord::Recorded().empty());

    const PressAnswer again = Press(series, Deposit(50), QStringLiteral("fifty"));
    EXPECT_EQ(again.step, PressAnswer::Step::Pressed);
    EXPECT_EQ(again.fate, PressFate::Posted);
    EXPECT_TRUE(again.told.isEmpty());
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 2);
    // Without the time, the text leaves it out.
    EXPECT_EQ(SamePressNotTakenText(kStands, QDateTime()),
              QStringLiteral("上次不能确定是否保存的押金50.00元（账单B1）已经收取。这次没有记账。如果这是另一笔，请再操作一次。"));
}

// A key one business event owns (a bill's settlement) is never posted
// twice: a dialog opened since is answered by what stands.
TEST_P(PressSeriesTest, ABillsOwnKeyFoundStandingAnswersADialogOpenedSinceByWhatStands)
{
    const QString billKey = QStringLiteral("checkout:B1");
    {
        PressSeries closed(QStringLiteral("deposit"));
        closed.Press(m_desk.Db(), m_desk.MemberDb(), Deposit(50), kStands, [&](const QString&) {
            m_desk.Db()->RunInTransaction([&] { RecordPostingKey(*m_desk.Db(), billKey); });
            return PressEnd{PressFate::Unknown, KeyPlace::Main, billKey};
        });
    }
    PressSeries series(QStringLiteral("deposit"));
    const PressAnswer answer = Press(series, Deposit(50), QStringLiteral("fifty"));
    EXPECT_EQ(answer.step, PressAnswer::Step::EarlierStands);
    EXPECT_EQ(answer.told, PostingStandsText(kStands));
    EXPECT_EQ(m_posts, 0);
    EXPECT_TRUE(pressrecord::Recorded().empty());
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

// A commit whose answer was lost and whose key is read again as not kept:
// the server may still be working on it, so the key is fenced before the
// press is told nothing was kept. That commit landing late fails on its
// key; the next press posts under a key of its own.
TEST_P(PressSeriesTest, ACommitLostAndReadAgainAsNotKeptIsFencedSoItNeverLandsLate)
{
    PressSeries series(QStringLiteral("deposit"));
    PressAnswer lost;
    {
        testsupport::FailFirstStatement commit(QStringLiteral("COMMIT"), false);
        lost = Press(series, Deposit(50), QStringLiteral("fifty"), [&] { commit.Arm(); });
        EXPECT_TRUE(commit.Failed());
    }
    EXPECT_EQ(lost.step, PressAnswer::Step::Pressed);
    EXPECT_NE(lost.fate, PressFate::Posted);
    EXPECT_NE(lost.fate, PressFate::Unknown);
    EXPECT_FALSE(series.OutcomeUnknown());
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 0);
    ASSERT_EQ(m_keys.size(), 1);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select nCommitted from tbl_jz_Posting where strPostingToken=?"),
                           {PostingKeyToken(m_keys.at(0))}),
              0);

    CADODatabase& main = *m_desk.Db();
    EXPECT_THROW(main.RunInTransaction([&] {
        RecordPostingKey(main, m_keys.at(0));
        tablor::Execute(main, QStringLiteral("insert into tbl_system_logm (nzhindex,Datecz,strsj) values (1,?,?)"),
                        {kNow, QStringLiteral("fifty")});
    }),
                 CAdoError);
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 0);

    const PressAnswer next = Press(series, Deposit(50), QStringLiteral("fifty"));
    EXPECT_EQ(next.fate, PressFate::Posted);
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

// An earlier press not kept whose key cannot be fenced now (another desk
// holds the decisions past the busy bound): nothing posts, the desk is told
// the earlier outcome is still being checked and the press stays written
// down; once free, the key is fenced, the desk told it was not kept, and
// the press posts.
TEST_P(PressSeriesTest, AnEarlierPressWhoseKeyCannotBeFencedStopsEveryPressUntilItCan)
{
    PressSeries series(QStringLiteral("deposit"));
    const PressAnswer lost = series.Press(m_desk.Db(), m_desk.MemberDb(), Deposit(50), kStands,
                                          [&](const QString&) { return PressEnd{PressFate::Unknown, KeyPlace::Main}; });
    EXPECT_EQ(lost.fate, PressFate::Unknown);
    {
        const testsupport::BusyWaitForTest bounds{200, 600};
        std::unique_ptr<testsupport::SqliteDatabaseHolder> holder;
        CADODatabase other;
        if (GetParam() == Engine::SQLite) {
            holder = std::make_unique<testsupport::SqliteDatabaseHolder>(m_desk.MainConnectionString(), 20000);
            ASSERT_TRUE(holder->Holding());
        } else {
            ASSERT_EQ(other.Open(m_desk.MainConnectionString()), 1);
            other.BeginTrans();
            tablor::Execute(other, QStringLiteral("lock table tbl_jz_Posting in exclusive mode"));
        }
        const PressAnswer held = Press(series, Deposit(50), QStringLiteral("fifty"));
        EXPECT_EQ(held.step, PressAnswer::Step::EarlierNotKnown);
        EXPECT_EQ(held.told, PreviousOutcomeUnknownText());
        EXPECT_TRUE(series.OutcomeUnknown());
        if (other.IsOpen())
            other.RollbackTrans();
    }
    EXPECT_EQ(m_posts, 0);
    const PressAnswer free = Press(series, Deposit(50), QStringLiteral("fifty"));
    EXPECT_EQ(free.step, PressAnswer::Step::Pressed);
    EXPECT_EQ(free.fate, PressFate::Posted);
    EXPECT_EQ(free.told, EarlierPressNotKeptText());
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 1);
    EXPECT_TRUE(pressrecord::Recorded().empty());
}

// ---- Another process on the same databases and the same record ---------------------------

// What the child case does (its environment): press the same deposit,
// or die at its posting before or after its commit.
const char* const kChildDoes = "PRESS_RECORD_CHILD_DOES";
const char* const kChildRecord = "PRESS_RECORD_CHILD_RECORD";
const char* const kChildMain = "PRESS_RECORD_CHILD_MAIN";
const char* const kChildMember = "PRESS_RECORD_CHILD_MEMBER";

// Run by PressSeriesTest's restart and kill cases in a process of their own:
// a program started anew on the same databases and the same workstation
// record presses the deposit of 50.00.
TEST(PressRecordChildTest, PressesTheDepositOnTheDatabasesAndRecordItIsGiven)
{
    if (!qEnvironmentVariableIsSet(kChildDoes))
        GTEST_SKIP() << "runs in a process that PressSeriesTest's restart and kill cases start";
    const QString does = qEnvironmentVariable(kChildDoes);
    pressrecord::SetFolder(qEnvironmentVariable(kChildRecord));
    CADODatabase main;
    CADODatabase member;
    ASSERT_EQ(main.Open(qEnvironmentVariable(kChildMain)), 1);
    ASSERT_EQ(member.Open(qEnvironmentVariable(kChildMember)), 1);
    PressSeries series(QStringLiteral("deposit"));
    const PressAnswer answer = series.Press(&main, &member, Deposit(50), kStands, [&](const QString& key) {
        lobbix::MoneyPostingSteps steps;
        steps.key = key;
        steps.stands = kStands;
        steps.writeMain = [&](CADODatabase& db) {
            tablor::Execute(db, QStringLiteral("insert into tbl_system_logm (nzhindex,Datecz,strsj) values (1,?,?)"),
                            {kNow, QStringLiteral("fifty")});
            if (does == QLatin1String("die-before-commit"))
                std::raise(SIGKILL);
        };
        const PressEnd end = lobbix::EndOf(lobbix::PostMemberMoney(main, nullptr, steps));
        if (does == QLatin1String("die-after-commit"))
            std::raise(SIGKILL);
        return end;
    });
    std::cout << "ANSWER " << int(answer.step) << ' ' << int(answer.fate) << ' ' << answer.told.toStdString()
              << std::endl;
}

class PressRecordAcrossProcessesTest : public PressSeriesTest {
protected:
    // Starts the child case doing `does` on the databases `main` and
    // `member` name (the installation's when empty).
    void StartChild(QProcess& child, const QString& does, const QString& main = {}, const QString& member = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("SUITE_CASE_RESULTS"));
        environment.insert(QString::fromLatin1(kChildDoes), does);
        environment.insert(QString::fromLatin1(kChildRecord), pressrecord::Folder());
        environment.insert(QString::fromLatin1(kChildMain), main.isEmpty() ? m_desk.MainConnectionString() : main);
        environment.insert(QString::fromLatin1(kChildMember),
                           member.isEmpty() ? m_desk.MemberConnectionString() : member);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=PressRecordChildTest.PressesTheDepositOnTheDatabasesAndRecordItIsGiven")});
    }
    // Runs the child case doing `does`; its output.
    QString RunChild(const QString& does, bool dies, const QString& main = {}, const QString& member = {})
    {
        QProcess child;
        StartChild(child, does, main, member);
        EXPECT_TRUE(child.waitForFinished(120000)) << child.errorString().toStdString();
        const QString output = QString::fromUtf8(child.readAll());
        if (dies)
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << output.toStdString();
        else
            EXPECT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) << output.toStdString();
        return output;
    }
};

// Its dialog opened anew, the same deposit is told what stands and takes
// nothing: whether it is another deposit is the cashier's to say.
TEST_P(PressRecordAcrossProcessesTest, AProgramStartedAnewFindsThePressWhoseOutcomeWasNotKnown)
{
    PressSeries series(QStringLiteral("deposit"));
    PressNotKnown(series, Deposit(50), QStringLiteral("fifty"));
    const QString output = RunChild(QStringLiteral("press"), false);
    EXPECT_TRUE(output.contains(QStringLiteral("ANSWER %1 %2 %3")
                                    .arg(int(PressAnswer::Step::SameNotTaken))
                                    .arg(int(PressFate::NotPosted))
                                    .arg(QStringLiteral("上次不能确定是否保存的押金50.00元（账单B1）已经收取（操作时间"))))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("这次没有记账。如果这是另一笔，请再操作一次。"))) << output.toStdString();
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 1);
    EXPECT_TRUE(pressrecord::Recorded().empty());
}

TEST_P(PressRecordAcrossProcessesTest, AProgramKilledBeforeItsCommitIsFoundNotKeptAndThePressPostsOnce)
{
    RunChild(QStringLiteral("die-before-commit"), true);
    ASSERT_EQ(pressrecord::Recorded().size(), 1u);
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 0);
    PressSeries series(QStringLiteral("deposit"));
    const PressAnswer next = Press(series, Deposit(50), QStringLiteral("fifty"));
    EXPECT_EQ(next.step, PressAnswer::Step::Pressed);
    EXPECT_EQ(next.fate, PressFate::Posted);
    EXPECT_EQ(next.told, EarlierPressNotKeptText());
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 1);
    EXPECT_TRUE(pressrecord::Recorded().empty());
}

TEST_P(PressRecordAcrossProcessesTest, AProgramKilledAfterItsCommitIsFoundStandingAndNothingPostsAgain)
{
    RunChild(QStringLiteral("die-after-commit"), true);
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 1);
    PressSeries series(QStringLiteral("deposit"));
    const PressAnswer next = Press(series, Deposit(50), QStringLiteral("fifty"));
    EXPECT_EQ(next.step, PressAnswer::Step::SameNotTaken);
    EXPECT_TRUE(next.told.startsWith(QStringLiteral("上次不能确定是否保存的押金50.00元（账单B1）已经收取（操作时间")))
        << next.told.toStdString();
    EXPECT_EQ(m_posts, 0);
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 1);
    EXPECT_TRUE(pressrecord::Recorded().empty());
}

TEST_P(PressRecordAcrossProcessesTest, AProgramStartedAnewOnTheDatabasesNamedOtherwiseFindsThePress)
{
    PressSeries series(QStringLiteral("deposit"));
    PressNotKnown(series, Deposit(50), QStringLiteral("fifty"));
    const SpelledOtherwise spelled(GetParam(), m_desk.MainConnectionString(), m_desk.MemberConnectionString());
    const QString output = RunChild(QStringLiteral("press"), false, spelled.main, spelled.member);
    EXPECT_TRUE(output.contains(QStringLiteral("ANSWER %1 %2 %3")
                                    .arg(int(PressAnswer::Step::SameNotTaken))
                                    .arg(int(PressFate::NotPosted))
                                    .arg(kStoodTold)))
        << output.toStdString();
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 1);
    EXPECT_TRUE(pressrecord::Recorded().empty());
}

// The program killed while the server still works on its COMMIT (a slow
// one: a deferred trigger that sleeps on the key's row) and started again
// at once: the look-up waits for the COMMIT and finds the press standing,
// never taken as not kept.
TEST_P(PressRecordAcrossProcessesTest, AProgramKilledWhileTheServerCommitsIsFoundStandingOnceItLands)
{
    if (GetParam() != Engine::PostgreSQL)
        GTEST_SKIP() << "a COMMIT the server still works on after its program ended is PostgreSQL's";
    m_desk.Run(QStringLiteral("create function test_slow_commit() returns trigger language plpgsql as $f$ "
                              "begin perform pg_sleep(1.5); return null; end $f$"));
    m_desk.Run(QStringLiteral("create constraint trigger test_slow_commit after insert on tbl_jz_Posting deferrable "
                              "initially deferred for each row when (new.nCommitted = 1) "
                              "execute function test_slow_commit()"));
    QProcess child;
    StartChild(child, QStringLiteral("press"));
    bool committing = false;
    for (int tries = 0; tries < 3000 && !committing; ++tries) {
        committing = m_desk.Count(QStringLiteral("select count(*) from pg_stat_activity where "
                                                 "datname=current_database() and wait_event='PgSleep'"))
                     > 0;
        if (!committing)
            QThread::msleep(10);
    }
    ASSERT_TRUE(committing) << QString::fromUtf8(child.readAll()).toStdString();
    child.kill();
    EXPECT_TRUE(child.waitForFinished(30000));

    PressSeries series(QStringLiteral("deposit"));
    const PressAnswer again = Press(series, Deposit(50), QStringLiteral("fifty"));
    EXPECT_EQ(again.step, PressAnswer::Step::SameNotTaken);
    EXPECT_TRUE(again.told.startsWith(kStoodTold)) << again.told.toStdString();
    EXPECT_EQ(m_posts, 0);
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 1);
    EXPECT_TRUE(pressrecord::Recorded().empty());
    m_desk.Run(QStringLiteral("drop trigger test_slow_commit on tbl_jz_Posting"));
    m_desk.Run(QStringLiteral("drop function test_slow_commit()"));
}

// ---- What the record keeps ----------------------------------------------------------------

// The record's own behaviour, the same on either engine: on SQLite alone.
class PressRecordEntryTest : public PressSeriesTest {
protected:
    // The file of the one press of the kind the record holds.
    QString EntryFile()
    {
        const QStringList files =
            QDir(pressrecord::Folder()).entryList({QStringLiteral("deposit-*")}, QDir::Files | QDir::Hidden);
        EXPECT_EQ(files.size(), 1) << files.join(QLatin1Char(',')).toStdString();
        return files.isEmpty() ? QString() : pressrecord::Folder() + QLatin1Char('/') + files[0];
    }
    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
        ASSERT_EQ(file.write(bytes), bytes.size());
        ASSERT_TRUE(file.resize(bytes.size()));
    }
    // Writes `bytes` as an entry of the kind of its own, as a program of
    // before or one stopped while writing left it.
    QString PlantEntry(const QByteArray& bytes)
    {
        QDir().mkpath(pressrecord::Folder());
        ::chmod(QFile::encodeName(pressrecord::Folder()).constData(), 0700);
        const QString path = pressrecord::Folder() + QStringLiteral("/deposit-00112233445566aa");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        file.write(bytes);
        file.close();
        ::chmod(QFile::encodeName(path).constData(), 0600);
        return path;
    }
};

// Written off and synced, an entry stays struck out; one written back all
// the same (a disk that lost the write-off) is looked up and told as what
// stands, never posted again.
TEST_P(PressRecordEntryTest, AnEntryWrittenBackAfterItsWriteOffIsToldWhatStandsAndNothingPostsTwice)
{
    {
        PressSeries closed(QStringLiteral("deposit"));
        PressNotKnown(closed, Deposit(50), QStringLiteral("fifty"));
    }
    const QString path = EntryFile();
    const QByteArray written = Read(path);
    PressSeries series(QStringLiteral("deposit"));
    EXPECT_EQ(Press(series, Deposit(50), QStringLiteral("fifty")).step, PressAnswer::Step::SameNotTaken);
    EXPECT_EQ(Read(path).trimmed(), QByteArray());

    Write(path, written);
    PressSeries reopened(QStringLiteral("deposit"));
    const PressAnswer again = Press(reopened, Deposit(50), QStringLiteral("fifty"));
    EXPECT_EQ(again.step, PressAnswer::Step::SameNotTaken);
    EXPECT_TRUE(again.told.startsWith(kStoodTold)) << again.told.toStdString();
    EXPECT_EQ(m_posts, 1);
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 1);
}

// An entry that cannot be read whole, or one written before the record
// named the databases (their location only), is told before anything
// posts, with what it was as far as it can be read, and set aside: the
// next press posts, and the entry is never looked up again.
TEST_P(PressRecordEntryTest, AnEntryNoLookUpCanReadIsToldThenSetAsideAndTheNextPressPosts)
{
    const struct {
        const char* name;
        QByteArray bytes;
        QString told;
    } cases[] = {
        {"damaged", QByteArray("{\"kind\":\"deposit\",\"key\":\"deposit:") + QByteArray(200, ' '),
         EarlierPressNotLookedUpText(std::nullopt)},
        {"before the identity",
         QByteArray("{\"kind\":\"deposit\",\"key\":\"deposit:1:2\",\"place\":\"main\",\"digest\":\"d\","
                    "\"series\":\"s\",\"databases\":\"SQLite /srv/venue main\",\"stands\":{\"kind\":\"押金\","
                    "\"verb\":\"收取\",\"amount\":50,\"bill\":\"B1\",\"what\":\"\",\"whose\":\"\"}}")
             + QByteArray(3000, ' '),
         EarlierPressNotLookedUpText(kStands)},
        {"too long to be an entry", QByteArray(70000, 'x'), EarlierPressNotLookedUpText(std::nullopt)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = PlantEntry(c.bytes);
        EXPECT_TRUE(PressSeries(QStringLiteral("deposit")).OutcomeUnknown());
        PressSeries series(QStringLiteral("deposit"));
        const int posts = m_posts;
        const PressAnswer told = Press(series, Deposit(50), QStringLiteral("fifty"));
        EXPECT_EQ(told.step, PressAnswer::Step::EarlierNotKnown);
        EXPECT_EQ(told.told, c.told);
        EXPECT_TRUE(told.told.contains(QStringLiteral("这次没有记账")));
        EXPECT_EQ(m_posts, posts);
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(Read(path + QStringLiteral(".aside")), c.bytes);
        EXPECT_FALSE(series.OutcomeUnknown());
        const PressAnswer next = Press(series, Deposit(50), QStringLiteral("fifty"));
        EXPECT_EQ(next.step, PressAnswer::Step::Pressed);
        EXPECT_EQ(next.fate, PressFate::Posted);
        EXPECT_EQ(next.told, QString());
        QFile::remove(path + QStringLiteral(".aside"));
    }
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 3);
}

// A record that cannot be read now (no descriptor left to list it) is no
// answer: the look-up says the record cannot be used, no entry is taken
// for damaged or set aside, and the press is found once it can be read.
TEST_P(PressRecordEntryTest, ARecordThatCannotBeReadNowSetsNothingAsideAndThePressIsFoundLater)
{
    {
        PressSeries closed(QStringLiteral("deposit"));
        PressNotKnown(closed, Deposit(50), QStringLiteral("fifty"));
    }
    const QString path = EntryFile();
    const QByteArray written = Read(path);
    const pressrecord::Databases databases = pressrecord::DatabasesOf(m_desk.Db(), m_desk.MemberDb());
    ASSERT_EQ(pressrecord::FindEarlier(QStringLiteral("deposit"), databases).presses.size(), 1u);

    // The record's folder, reached already, takes the lowest free
    // descriptor; the limit leaves none for listing it.
    const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
    struct rlimit tight = was;
    tight.rlim_cur = rlim_t(lowest) + 1;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    pressrecord::EarlierPresses earlier = pressrecord::FindEarlier(QStringLiteral("deposit"), databases);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &was), 0);

    EXPECT_EQ(earlier.state, pressrecord::EarlierPresses::State::Unusable);
    EXPECT_TRUE(earlier.presses.empty());
    EXPECT_TRUE(earlier.unreadable.empty());
    EXPECT_TRUE(earlier.unusable.reason.startsWith(QStringLiteral("读不出"))) << earlier.unusable.reason.toStdString();
    EXPECT_TRUE(pressrecord::UnusableText(earlier.unusable).contains(QStringLiteral("这次没有记账")));
    EXPECT_EQ(Read(path), written);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".aside")));

    PressSeries series(QStringLiteral("deposit"));
    const PressAnswer again = Press(series, Deposit(50), QStringLiteral("fifty"));
    EXPECT_EQ(again.step, PressAnswer::Step::SameNotTaken);
    EXPECT_TRUE(again.told.startsWith(kStoodTold)) << again.told.toStdString();
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 1);
}

// What stands holds what the cashier typed (an item's name of 40,000
// characters): the entry keeps it cut, so it fits its slot and is read
// back whole, and the press is found.
TEST_P(PressRecordEntryTest, ALongNameIsCutSoTheEntryFitsItsSlotAndThePressIsFound)
{
    PostingThatStands stands{QStringLiteral("消费"), QStringLiteral("记账"), 0.0, QStringLiteral("B1"),
                             QString(40000, QChar(0x9762)) + QStringLiteral("3份"), QString(300, QChar(u'房'))};
    PressSeries series(QStringLiteral("deposit"));
    testsupport::FailFirstStatement keyRead(kMainKeyRead, false);
    const PressAnswer lost = series.Press(m_desk.Db(), m_desk.MemberDb(), Deposit(50), stands, [&](const QString& key) {
        lobbix::MoneyPostingSteps steps;
        steps.key = key;
        steps.stands = stands;
        steps.writeMain = [&](CADODatabase& db) {
            tablor::Execute(db, QStringLiteral("insert into tbl_system_logm (nzhindex,Datecz,strsj) values (1,?,?)"),
                            {kNow, QStringLiteral("long")});
        };
        tablor::testing::LoseCommitAnswer(1);
        keyRead.Arm();
        return lobbix::EndOf(lobbix::PostMemberMoney(*m_desk.Db(), nullptr, steps));
    });
    EXPECT_EQ(lost.fate, PressFate::Unknown);
    EXPECT_EQ(QFileInfo(EntryFile()).size(), 4096);
    const std::vector<pressrecord::RecordedPress> recorded = pressrecord::Recorded();
    ASSERT_EQ(recorded.size(), 1u);
    const PostingThatStands& kept = recorded[0].stands;
    EXPECT_TRUE(kept.what.endsWith(QChar(0x2026))) << kept.what.size();
    EXPECT_TRUE(stands.what.startsWith(kept.what.chopped(1)));
    EXPECT_GT(kept.what.size(), 500);
    EXPECT_EQ(kept.whose, stands.whose);
    EXPECT_EQ(kept.billNo, stands.billNo);

    const PressAnswer again = series.Press(m_desk.Db(), m_desk.MemberDb(), Deposit(50), stands,
                                           [&](const QString&) { return PressEnd{}; });
    EXPECT_EQ(again.step, PressAnswer::Step::EarlierStands);
    EXPECT_EQ(again.told, PostingStandsText(kept));
    EXPECT_EQ(Rows(QStringLiteral("long")), 1);
    EXPECT_TRUE(pressrecord::Recorded().empty());
}

// Two machines sharing one home (one account's home on a file server):
// each looks up, writes off and reuses only its own presses.
TEST_P(PressRecordEntryTest, TwoWorkstationsSharingAHomeKeepTheirPressesApart)
{
    const QString other = QStringLiteral("machine:0123456789abcdef");
    const QString before = pressrecord::SetWorkstation(other);
    {
        PressSeries there(QStringLiteral("deposit"));
        PressNotKnown(there, Deposit(50), QStringLiteral("there"));
    }
    pressrecord::SetWorkstation(before);
    const QString theirs = EntryFile();
    const QByteArray written = Read(theirs);

    // Here: not looked up, not written off, not written over.
    PressSeries here(QStringLiteral("deposit"));
    EXPECT_FALSE(here.OutcomeUnknown());
    const PressAnswer mine = Press(here, Deposit(50), QStringLiteral("here"));
    EXPECT_EQ(mine.step, PressAnswer::Step::Pressed);
    EXPECT_EQ(mine.fate, PressFate::Posted);
    EXPECT_EQ(mine.told, QString());
    PressNotKnown(here, Deposit(60), QStringLiteral("here"));
    EXPECT_EQ(Read(theirs), written);
    EXPECT_EQ(pressrecord::Recorded().size(), 2u);

    // There, its own press is found, and this workstation's left alone.
    pressrecord::SetWorkstation(other);
    PressSeries again(QStringLiteral("deposit"));
    const PressAnswer found = Press(again, Deposit(50), QStringLiteral("there"));
    pressrecord::SetWorkstation(before);
    EXPECT_EQ(found.step, PressAnswer::Step::SameNotTaken);
    EXPECT_TRUE(found.told.startsWith(kStoodTold)) << found.told.toStdString();
    EXPECT_EQ(Rows(QStringLiteral("there")), 1);
    ASSERT_EQ(pressrecord::Recorded().size(), 1u);
    EXPECT_EQ(pressrecord::Recorded()[0].workstation, pressrecord::Workstation());
}

// A home its group may write (0775, its group "users"): others could take
// the record away, so no press posts, and the box names the chmod that
// mends it, as the box of the record of refused files does.
TEST_P(PressRecordEntryTest, AHomeItsGroupMayWriteStopsEveryPressToldWithTheChmod)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to the group users needs root";
    QTemporaryDir home;
    const QString state = home.path() + QStringLiteral("/state");
    ASSERT_TRUE(QDir().mkpath(state + QStringLiteral("/venue-suite/unknown-presses")));
    ASSERT_EQ(::lchown(QFile::encodeName(state).constData(), uid_t(-1), gid_t(100)), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(state).constData(), 0775), 0);
    const QString before = pressrecord::SetFolder(state + QStringLiteral("/venue-suite/unknown-presses"));
    PressSeries series(QStringLiteral("deposit"));
    const PressAnswer refused = Press(series, Deposit(50), QStringLiteral("fifty"));
    pressrecord::SetFolder(before);
    EXPECT_EQ(refused.step, PressAnswer::Step::EarlierNotKnown);
    EXPECT_TRUE(refused.told.contains(QStringLiteral("这次没有记账"))) << refused.told.toStdString();
    EXPECT_TRUE(refused.told.contains(QStringLiteral("请去掉组和其他用户对 %1 的写权限（chmod g-w %1）。").arg(state)))
        << refused.told.toStdString();
    EXPECT_EQ(m_posts, 0);
    EXPECT_EQ(Rows(QStringLiteral("fifty")), 0);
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
INSTANTIATE_TEST_SUITE_P(Engines, PressRecordAcrossProcessesTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         testsupport::EngineParamName);
INSTANTIATE_TEST_SUITE_P(Engines, PressRecordEntryTest, ::testing::Values(Engine::SQLite),
                         testsupport::EngineParamName);
INSTANTIATE_TEST_SUITE_P(Engines, MemberChangeKeyTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         testsupport::EngineParamName);

} // namespace
