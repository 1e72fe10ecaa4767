// 夜间审核's press, keyed by the room-nights it posts, and what it tells:
// a record of presses this workstation cannot use keeps the audit from
// posting, which the dialog and the automatic audit's notice say, the rooms
// listed with nothing posted; an audit whose outcome was left not known is
// told by the next night's audit, which posts that night's rent all the
// same; a transaction whose commit's answer was lost and is found committed
// is listed as the audit's own.

#include "LostRentSession.h"
#include "RoomsFixture.h"

#include <app/MainFrm.h>
#include <rooms/DlgShYjsh.h>

#include <Tablor/FaultInjection.h>
#include <Tablor/ServerClock.h>
#include <Varnik/Global.h>
#include <Varnik/PressRecord.h>
#include <Varnik/PressSeries.h>

#include <platform/MessageBox.h>
#include <platform/OpeningRead.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <vector>

namespace {

using namespace roomstest;

const QString kRent = QStringLiteral("房费");
const QString kNotPosted = QStringLiteral("房租没有过账：\n");

// Rooms 101, 201 and 301 on bills P101, P201 and P301, each a 24-hour room
// taken an hour before the server's time (a PostgreSQL server's clock
// runs): one night due.
class RoomNightAuditPressTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_desk.Make(GetParam(), At("2026-06-02 02:00:00")))
            GTEST_SKIP() << "engine not available";
        m_start = CGlobal::ReadServerDate(*m_desk.Db()).addSecs(-3600);
        for (const QString& room : kRooms)
            m_desk.Occupy(QStringLiteral("P") + room, room, m_start, m_start.addDays(2), 168.0, -2);
    }
    void TearDown() override
    {
        // No press of this installation's audits is left for another case.
        for (const pressrecord::RecordedPress& press : pressrecord::Recorded())
            EXPECT_NE(press.kind, QStringLiteral("nightaudit")) << press.key.toStdString();
    }

    // The list of a 夜间审核 opened now, once its audit has ended: per room
    // its name, the nights due, those found posted and those posted now.
    QStringList Audit()
    {
        CDlgShYjsh dlg;
        dlg.OnInitDialog();
        testsupport::AwaitOpeningReads(dlg);
        QStringList rows;
        for (int row = 0; row < dlg.RowCount(); ++row)
            rows << QStringList{dlg.RowText(row, 3), dlg.RowText(row, 5), dlg.RowText(row, 6), dlg.RowText(row, 7)}
                        .join(QLatin1Char(' '));
        return rows;
    }
    // The same rooms, each with `due`, `already` and `posted` nights.
    static QStringList Rows(int due, int already, int posted)
    {
        QStringList rows;
        for (const QString& room : kRooms)
            rows << QStringLiteral("%1 %2.00 %3.00 %4.00").arg(room).arg(due).arg(already).arg(posted);
        return rows;
    }
    // The automatic audit of a frame whose timer strikes the audit's hour
    // now; the frame goes once its audit has ended.
    void AuditUnattended()
    {
        m_desk.App().m_bAutoNightAudit = true;
        m_desk.App().m_strNightAuditTime = platform::FormatDateTime(CGlobal::ReadServerDate(*m_desk.Db())).mid(11, 2);
        CMainFrame frame;
        frame.OnTimer();
        testsupport::AwaitOpeningReads(frame);
        m_desk.App().m_bAutoNightAudit = false;
    }
    int RentLines()
    {
        return m_desk.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb where strxfxmname=?"), {kRent});
    }
    // Nights posted more than once.
    int NightsTwice()
    {
        return m_desk.Count(QStringLiteral("select count(*) from (select strkdh from tbl_jz_bkxfb where strxfxmname=? "
                                           "group by strkdh, strbhname, dtjlsj having count(*) > 1) twice"),
                            {kRent});
    }
    std::vector<pressrecord::RecordedPress> AuditPresses()
    {
        std::vector<pressrecord::RecordedPress> presses;
        for (pressrecord::RecordedPress& press : pressrecord::Recorded())
            if (press.kind == QStringLiteral("nightaudit"))
                presses.push_back(std::move(press));
        return presses;
    }

    inline static const QStringList kRooms{QStringLiteral("101"), QStringLiteral("201"), QStringLiteral("301")};
    RoomsDesk m_desk;
    platform::MessageBoxScript m_boxes;
    QDateTime m_start;
};

// A record folder the members of a group may write: the audit posts
// nothing and says why, in the dialog and in the automatic audit's notice,
// as any press of the kind is answered; its list shows every room with its
// night due and nothing posted. With the record usable again the audit
// posts each night once.
TEST_P(RoomNightAuditPressTest, ARecordOthersMayWriteIsToldAndTheRoomsAreListedWithNothingPosted)
{
    QTemporaryDir state;
    const QString folder = state.path() + QStringLiteral("/unknown-presses");
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0770), 0);
    const QString before = pressrecord::SetFolder(folder);
    // What a press of the audit's kind is answered with now.
    bool posted = false;
    const QString refusal = PressSeries(QStringLiteral("nightaudit"))
                                .Press(m_desk.Db(), nullptr, PressContent().Text("nights", QStringLiteral("none")),
                                       PostingThatStands{}, [&](const QString&) {
                                           posted = true;
                                           return PressEnd{};
                                       })
                                .told;
    const QStringList refused = Audit();
    const std::vector<QString> told = m_boxes.Texts();
    m_boxes.Clear();
    AuditUnattended();
    const std::vector<platform::RecordedMessageBox> notices = m_boxes.Boxes();
    pressrecord::SetFolder(before);
    m_boxes.Clear();

    EXPECT_FALSE(posted);
    EXPECT_TRUE(refusal.contains(folder)) << refusal.toStdString();
    EXPECT_EQ(refused, Rows(1, 0, 0));
    EXPECT_EQ(told, std::vector<QString>{kNotPosted + refusal});
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].notice);
    EXPECT_TRUE(notices[0].text.startsWith(QStringLiteral("自动夜间审核（"))) << notices[0].text.toStdString();
    EXPECT_TRUE(notices[0].text.endsWith(QStringLiteral("）没有完成：\n") + kNotPosted + refusal))
        << notices[0].text.toStdString();
    EXPECT_EQ(RentLines(), 0);

    EXPECT_EQ(Audit(), Rows(1, 0, 1));
    EXPECT_EQ(RentLines(), 3);
    EXPECT_EQ(NightsTwice(), 0);
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front().toStdString();
}

// The first night's audit loses its connection at its commit, whose answer
// never comes: its rent is saved, but the audit cannot know it, says so,
// and its press stays written down. The next night's automatic audit looks
// it up, says that the first night's rent stands, and posts the second
// night's rent of every room (the first night's record answers only for
// its own nights); the audit after it posts nothing and tells nothing.
TEST_P(RoomNightAuditPressTest, AnAuditLeftNotKnownIsToldByTheNextNightsAuditWhichPostsItsNights)
{
    if (GetParam() != Engine::SQLite)
        GTEST_SKIP() << "the next night comes by the server's clock, which a test moves on SQLite alone";
    QStringList first;
    {
        const LostRentSession lost;
        tablor::testing::ClearFaults();
        tablor::testing::LoseCommitAnswer(1);
        first = Audit();
        tablor::testing::ClearFaults();
        EXPECT_TRUE(lost.Struck());
    }
    EXPECT_EQ(first, Rows(1, 0, 0));
    EXPECT_EQ(m_boxes.Texts(),
              std::vector<QString>{kNotPosted + QStringLiteral("与数据库的连接中断，夜间审核没有做完：3间客房的房租不能确定"
                                                               "是否已经保存。请检查网络和数据库服务器后再做一次夜间审核，"
                                                               "已经过账的房租不会重复过账。")});
    EXPECT_EQ(RentLines(), 3);
    ASSERT_EQ(AuditPresses().size(), 1u);
    EXPECT_TRUE(AuditPresses()[0].stands.what.startsWith(QStringLiteral("夜间审核（")));

    m_boxes.Clear();
    tablor::AdvanceServerClock(24 * 3600);
    AuditUnattended();
    ASSERT_EQ(m_boxes.Boxes().size(), 1u) << m_boxes.Texts().front().toStdString();
    const QString notice = m_boxes.Boxes()[0].text;
    EXPECT_TRUE(m_boxes.Boxes()[0].notice);
    // When each audit read the server's time.
    const QString stamp = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^自动夜间审核（%1）：\n上次不能确定是否保存的夜间审核（%1）的房租已经过账。"
                                                  "这次的夜间审核（%1）的房租也已经过账。$")
                                       .arg(stamp))
                    .match(notice)
                    .hasMatch())
        << notice.toStdString();
    EXPECT_EQ(RentLines(), 6);
    EXPECT_EQ(NightsTwice(), 0);
    EXPECT_TRUE(AuditPresses().empty());

    m_boxes.Clear();
    EXPECT_EQ(Audit(), Rows(2, 2, 0));
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front().toStdString();
}

// The answer to the audit's commit is lost, and the rent it committed is
// found by its key on the session opened anew: the list shows the nights
// as this audit's (none posted before, one now), and nothing is told. The
// next audit finds them posted.
TEST_P(RoomNightAuditPressTest, ATransactionFoundCommittedAfterItsAnswerWasLostIsListedAsPostedNow)
{
    tablor::testing::ClearFaults();
    tablor::testing::LoseCommitAnswer(1);
    const QStringList audited = Audit();
    tablor::testing::ClearFaults();
    EXPECT_EQ(audited, Rows(1, 0, 1));
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front().toStdString();
    EXPECT_EQ(RentLines(), 3);

    EXPECT_EQ(Audit(), Rows(1, 1, 0));
    EXPECT_EQ(RentLines(), 3);
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, RoomNightAuditPressTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         EngineTestName);

} // namespace
