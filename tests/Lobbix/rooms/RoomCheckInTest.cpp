// Room check-in: the dialog with its handlers on the sample venue (rooms,
// times, guest history, region, company, member), and the posting on both
// engines (a member is charged once or not at all; a room taken meanwhile
// writes nothing).

#include "../devices/SimDeviceEnvironment.h"
#include "RoomsFixture.h"

#include <devices/Ic4442Card.h>

#include <reservations/DlgXzxydw.h>
#include <rooms/DlgKfnewLbdj.h>
#include <rooms/RegionLookup.h>
#include <rooms/RoomCheckInPosting.h>
#include <tags/DlgHyjzsr.h>

#include <Tablor/FaultInjection.h>
#include <Varnik/TwoDatabasePosting.h>

#include <platform/ProgramFiles.h>

#include <OtherUser.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

using namespace roomstest;
using testsupport::Type;

const QDateTime kNow = At("2026-06-12 14:00:00");

class RoomCheckInDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_desk.Make(Engine::SQLite, kNow)); }

    RoomsDesk m_desk;
    platform::MessageBoxScript m_boxes;
};

TEST_F(RoomCheckInDialogTest, OpensWithTheRoomsPriceAndTheProposedDeparture)
{
    CDlgKfnewLbdj dlg;
    dlg.m_strRoomNo = QStringLiteral("201");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_EQ(dlg.m_dtDeparture, At("2026-06-13 12:00:00"));
    EXPECT_EQ(dlg.m_dtCheckIn, kNow); // the server's clock, like the departure
    EXPECT_DOUBLE_EQ(dlg.m_fPrice, 238.0);
    EXPECT_EQ(dlg.SelectedRateMode(), 2); // the room's type
    // The VIP price of the same room.
    dlg.SelectPriceKind(1);
    dlg.OnRoomNoChange();
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_DOUBLE_EQ(dlg.m_fPrice, 45.0);
    // A room that is not vacant changes nothing, silently.
    m_desk.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=3 where strbhname='301'"));
    Type(dlg, "1014", QStringLiteral("301"));
    dlg.OnRoomNoChange();
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_DOUBLE_EQ(dlg.m_fPrice, 45.0);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// The room typed is read off the window's thread: a price typed or a type
// chosen while that read is under way stays once it shows, and is what the
// room is added with; a field left alone takes the room's.
TEST_F(RoomCheckInDialogTest, APriceOrTypeEnteredWhileTheRoomIsReadStays)
{
    struct EntryCase {
        const char* name;
        std::function<void(CDlgKfnewLbdj&)> enter;
        const char* shown; // the price once the room shows
        const char* added; // ... and as the room is added
        int rateMode;
    };
    const EntryCase cases[] = {
        {"nothingEntered", [](CDlgKfnewLbdj&) {}, "238.00", "238.00", 2},
        {"priceTyped",
         [](CDlgKfnewLbdj& dlg) {
             auto* price = dlg.findChild<QLineEdit*>(QStringLiteral("1172"));
             price->selectAll();
             QTest::keyClicks(price, QStringLiteral("200"));
         },
         "200", "200.00", 2},
        {"typeChosen",
         [](CDlgKfnewLbdj& dlg) {
             // From 钟点房 to the first type read, as the keys choose it.
             QTest::keyClick(dlg.findChild<QComboBox*>(QStringLiteral("1244")), Qt::Key_Down);
         },
         "238.00", "238.00", 1},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDlgKfnewLbdj dlg;
        dlg.OnInitDialog();
        testsupport::AwaitOpeningReads(&dlg);
        {
            const testsupport::HeldStatements held(QStringLiteral("select * from tbl_base_bhsz where strbhname"), 1);
            dlg.findChild<QLineEdit*>(QStringLiteral("1014"))->setText(QStringLiteral("201"));
            dlg.OnRoomNoChange();
            ASSERT_TRUE(held.WaitUntilHeld(1, 30000));
            c.enter(dlg);
        }
        testsupport::AwaitOpeningReads(&dlg);
        EXPECT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("1172"))->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(dlg.SelectedRateMode(), c.rateMode);
        Type(dlg, "1103", QStringLiteral("赵六"));
        dlg.OnAddRoom();
        ASSERT_EQ(dlg.Rooms().size(), 1u);
        EXPECT_EQ(dlg.RoomListText(0, 2), QString::fromLatin1(c.added));
        EXPECT_EQ(dlg.Rooms().front().m_nRateMode, c.rateMode);
    }
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Boxes().front().text.toStdString();
}

TEST_F(RoomCheckInDialogTest, SavesTheBillRoomsAdvanceAndOccupation)
{
    CDlgKfnewLbdj dlg;
    dlg.m_strRoomNo = QStringLiteral("101");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    dlg.SelectRateMode(1);
    Type(dlg, "1361", QStringLiteral("2"));
    dlg.OnRateModeChange();
    EXPECT_EQ(dlg.m_dtDeparture, At("2026-06-14 12:00:00"));
    Type(dlg, "1103", QStringLiteral("赵六"));
    Type(dlg, "1124", QStringLiteral("某地"));
    dlg.OnAddRoom();
    Type(dlg, "1014", QStringLiteral("102"));
    dlg.OnRoomNoChange();
    testsupport::AwaitOpeningReads(&dlg);
    dlg.OnAddRoom();
    dlg.OnAddRoom(); // listed already: nothing, no message
    ASSERT_EQ(dlg.Rooms().size(), 2u);
    EXPECT_EQ(dlg.RoomListText(0, 4), QStringLiteral("2026-06-14 12:00:00"));
    EXPECT_EQ(dlg.RoomListText(0, 5), QStringLiteral("标准间"));
    EXPECT_DOUBLE_EQ(dlg.m_fTotal, 672.0); // 2 rooms x 2 nights x 168
    Type(dlg, "1140", QStringLiteral("500"));
    Type(dlg, "1123", QStringLiteral("300"));
    dlg.OnSave();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Boxes().front().text.toStdString();

    const QString bill = dlg.m_strBillNo;
    EXPECT_EQ(bill, QStringLiteral("2026061201000001"));
    EXPECT_EQ(m_desk.RoomState(QStringLiteral("101")), 1);
    EXPECT_EQ(m_desk.Text(QStringLiteral("select strkdh from tbl_base_bhsz where strbhname='102' and nxtlbIndex=1")), bill);
    EXPECT_DOUBLE_EQ(m_desk.Amount(QStringLiteral("select ffkje from tbl_jz_kdjl where strkdh=?"), {bill}), 800.0);
    EXPECT_DOUBLE_EQ(m_desk.Amount(QStringLiteral("select fyj from tbl_jz_kdjl where strkdh=?"), {bill}), 128.0);
    EXPECT_DOUBLE_EQ(m_desk.Amount(QStringLiteral("select fjzje from tbl_jz_kdjl where strkdh=?"), {bill}), 672.0);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_kdbhsyb where strkdh=? and nztbz=0 and nfs=1"),
                           {bill}),
              2);
    EXPECT_EQ(m_desk.Text(QStringLiteral("select strczlx from tbl_jz_skjl")), QStringLiteral("客房预收款"));
    EXPECT_DOUBLE_EQ(m_desk.Amount(QStringLiteral("select fyhk from tbl_jz_skjl")), 300.0);
}

TEST_F(RoomCheckInDialogTest, RefusalsWriteNothingAndKeepTheBillNumber)
{
    CDlgKfnewLbdj dlg;
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    dlg.OnSave();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("请加入要开房的编号")});
    Type(dlg, "1014", QStringLiteral("999"));
    dlg.OnAddRoom();
    EXPECT_EQ(m_boxes.Texts().back(), QStringLiteral("该编号不可使用"));

    Type(dlg, "1014", QStringLiteral("105"));
    dlg.OnRoomNoChange();
    testsupport::AwaitOpeningReads(&dlg);
    dlg.OnAddRoom();
    // Signed guests need their company.
    dlg.m_nGuestKind = 4;
    dlg.UpdateData(false);
    dlg.OnSave();
    EXPECT_EQ(m_boxes.Texts().back(), QStringLiteral("请选择协议单位"));
    EXPECT_TRUE(dlg.m_strBillNo.isEmpty());

    // A member paying more than the stored value: refused before any write,
    // the bill number kept for the next attempt.
    dlg.m_nGuestKind = 0;
    dlg.UpdateData(false);
    platform::ModalScript modal;
    modal.On<CDlgHyjzsr>([](CDlgHyjzsr& authentication) {
        authentication.m_strCardNo = QStringLiteral("80002");
        return IDOK;
    });
    dlg.OnManualMember();
    EXPECT_EQ(dlg.m_strMemberName, QStringLiteral("李四"));
    Type(dlg, "1077", QStringLiteral("700"));
    dlg.OnSave();
    EXPECT_EQ(m_boxes.Texts().back(), QStringLiteral("储值金额不足"));
    const QString bill = dlg.m_strBillNo;
    EXPECT_FALSE(bill.isEmpty());
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_kdjl")), 0);
    EXPECT_EQ(m_desk.RoomState(QStringLiteral("105")), 0);

    // Another workstation takes the room: "%s不能使用", nothing written.
    m_desk.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=1 where strbhname='105'"));
    Type(dlg, "1077", QStringLiteral("100"));
    dlg.OnSave();
    EXPECT_EQ(m_boxes.Texts().back(), QStringLiteral("105不能使用"));
    m_desk.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=0 where strbhname='105'"));
    dlg.OnSave();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_strBillNo, bill);
    EXPECT_DOUBLE_EQ(m_desk.MemberBalance(QStringLiteral("80002")), 520.5);
}

TEST_F(RoomCheckInDialogTest, IdentityNumberFillsRegionHistoryAndBirthdayNotice)
{
    // An earlier stay of the same guest.
    m_desk.Occupy(QStringLiteral("B0"), QStringLiteral("302"), At("2026-05-01 14:00:00"), At("2026-05-02 12:00:00"),
                  488.0, 3, 0, QStringLiteral("110101199006120018"));
    m_desk.Run(QStringLiteral("update tbl_jz_kdbhsyb set strJtzz='北京某街', strzjlx='身份证' where strkdh='B0'"));
    m_desk.Run(QStringLiteral("update tbl_jz_kdjl set strbz='常客' where strkdh='B0'"));

    CDlgKfnewLbdj dlg;
    dlg.m_strRoomNo = QStringLiteral("101");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    // Six digits typed: the region of the code.
    Type(dlg, "1118", QStringLiteral("110105"));
    dlg.OnIdNumberChange();
    EXPECT_EQ(dlg.m_strAddress, QStringLiteral("北京市朝阳区"));
    // Fewer than six digits, or no digits: no look-up.
    Type(dlg, "1118", QStringLiteral("11010"));
    dlg.OnIdNumberChange();
    EXPECT_EQ(dlg.m_strAddress, QString());
    Type(dlg, "1118", QStringLiteral("11' OR 1=1 --"));
    dlg.OnIdNumberChange();
    EXPECT_EQ(dlg.m_strAddress, QString());
    EXPECT_EQ(dlg.HistoryCount(), 0);

    // The guest's earlier stay wins over the region.
    Type(dlg, "1118", QStringLiteral("110101199006120018"));
    dlg.OnIdNumberChange();
    EXPECT_EQ(dlg.m_strGuestName, QStringLiteral("王五"));
    EXPECT_EQ(dlg.m_strAddress, QStringLiteral("北京某街"));
    EXPECT_EQ(dlg.m_strRemark, QStringLiteral("常客"));
    ASSERT_EQ(dlg.HistoryCount(), 1);
    EXPECT_EQ(dlg.HistoryText(0, 0), QStringLiteral("302"));
    EXPECT_EQ(dlg.HistoryText(0, 1), QStringLiteral("488.00"));

    // Born on 12 June: the notice, and the room is added all the same.
    dlg.OnAddRoom();
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("客户生日")});
    EXPECT_EQ(dlg.Rooms().size(), 1u);
}

TEST_F(RoomCheckInDialogTest, CompanyChosenMakesAContractGuest)
{
    // Only this test's companies, not the sample venue's.
    m_desk.Run(QStringLiteral("delete from tbl_base_xydwjg"));
    m_desk.Run(QStringLiteral("delete from tbl_base_xydw"));
    m_desk.Run(QStringLiteral("insert into tbl_base_xydw (strxyh, strxydw, strfx, strxyj, strlxr, strlxdh) "
                              "values ('XY01', '某公司', '', '', '', '')"));
    m_desk.Run(QStringLiteral("insert into tbl_base_xydwjg (nxydwsy, nlxbh, fxyjg, ffdje) "
                              "select nxydwsy, 1, 150, 10 from tbl_base_xydw where strxyh='XY01'"));
    m_desk.Run(QStringLiteral("insert into tbl_base_xydwjg (nxydwsy, nlxbh, fxyjg, ffdje) "
                              "select nxydwsy, 2, 200, 10 from tbl_base_xydw where strxyh='XY01'"));
    CDlgKfnewLbdj dlg;
    dlg.m_strRoomNo = QStringLiteral("101");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    platform::ModalScript modal;
    modal.On<CDlgXzxydw>([](CDlgXzxydw& picker) {
        picker.OnInitDialog();
        testsupport::AwaitOpeningReads(&picker);
        picker.SelectRow(0);
        picker.OnOK();
        return picker.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    dlg.m_nGuestKind = 4;
    dlg.UpdateData(false);
    dlg.OnSelectCompany();
    EXPECT_EQ(dlg.m_nGuestKind, 2);
    EXPECT_EQ(dlg.m_strCompany, QStringLiteral("某公司"));
    EXPECT_EQ(dlg.m_strCompanyPrices, QStringLiteral("标准间:房价150.00;豪华间:房价200.00;"));
    dlg.OnAddRoom();
    dlg.OnSave();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select nxydwsy from tbl_jz_kdjl")),
              m_desk.Count(QStringLiteral("select nxydwsy from tbl_base_xydw where strxyh='XY01'")));
    EXPECT_EQ(m_desk.Count(QStringLiteral("select nlblx from tbl_jz_kdjl")), 2);
    // The agreed prices are shown only.
    EXPECT_DOUBLE_EQ(m_desk.Amount(QStringLiteral("select fjg from tbl_jz_kdbhsyb")), 168.0);
}

TEST_F(RoomCheckInDialogTest, MemberShownWithoutACardPaymentIsNotCharged)
{
    CDlgKfnewLbdj dlg;
    dlg.m_strRoomNo = QStringLiteral("101");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    platform::ModalScript modal;
    modal.On<CDlgHyjzsr>([](CDlgHyjzsr& authentication) {
        authentication.m_strCardNo = QStringLiteral("80001");
        return IDOK;
    });
    dlg.OnManualMember();
    dlg.OnAddRoom();
    Type(dlg, "1140", QStringLiteral("100"));
    dlg.OnSave();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(m_desk.MemberBalance(QStringLiteral("80001")), 1500.0);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_Member_Consume_Record"), {}, m_desk.MemberDb()), 0);
    EXPECT_EQ(m_desk.Text(QStringLiteral("select fkh from tbl_jz_kdjl")), QStringLiteral("80001"));
}

// With IC member cards, the member's own card must be in the reader: it is
// checked before anything is written and carries the new balance after.
TEST_F(RoomCheckInDialogTest, IcCardIsCheckedFirstAndRewrittenWithTheBalance)
{
    SimDeviceEnvironment sim;
    sim.PutCard({{QStringLiteral("ic.psc"), QStringLiteral("490317")},
                 {QStringLiteral("ic.memory"), QString(512, QLatin1Char('f'))}});
    {
        CIc4442Card card;
        card.Open();
        card.m_strCardNo = QStringLiteral("80002"); // another member's card
        card.m_nCardCode = 7;
        card.m_fBalance = 620.5f;
        ASSERT_EQ(card.WriteCard(), 1);
    }
    m_desk.App().m_nMemberCardKind = 1;
    m_desk.App().m_nMemberCardCode = 7;

    RoomCheckInInput input;
    input.rooms = {Room(m_desk, QStringLiteral("201"), 238.0, 2, kNow, At("2026-06-13 12:00:00"))};
    input.billNo = QStringLiteral("B9");
    input.venueKind = 1;
    input.total = 238.0;
    input.memberCard = 238.0;
    input.memberNo = QStringLiteral("80001");
    input.account = 1;
    input.now = kNow;
    input.memberCardCode = 7;
    CIc4442Card reader;
    reader.Open();
    input.icCard = &reader;
    EXPECT_EQ(roomcheckin::PostRoomCheckIn(*m_desk.Db(), m_desk.MemberDb(), input).outcome,
              RoomCheckInOutcome::IllegalCard);
    EXPECT_DOUBLE_EQ(m_desk.MemberBalance(QStringLiteral("80001")), 1500.0);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_kdjl")), 0);

    reader.m_strCardNo = QStringLiteral("80001");
    reader.m_nCardCode = 7;
    reader.m_fBalance = 1500.0f;
    ASSERT_EQ(reader.WriteCard(), 1);
    EXPECT_EQ(roomcheckin::PostRoomCheckIn(*m_desk.Db(), m_desk.MemberDb(), input).outcome, RoomCheckInOutcome::Saved);
    EXPECT_DOUBLE_EQ(m_desk.MemberBalance(QStringLiteral("80001")), 1262.0);
    CIc4442Card check;
    check.Open();
    ASSERT_EQ(check.ReadCard(), 1);
    EXPECT_EQ(check.m_fBalance, 1262.0f);
}

TEST(RegionLookupTest, OnlySixDigitCodesAreLookedUpInTheShippedTable)
{
    const QString data = testsupport::SourceDir() + QStringLiteral("/data");
    EXPECT_EQ(region::LookupRegion(data, QStringLiteral("110101")), QStringLiteral("北京市东城区"));
    EXPECT_EQ(region::LookupRegion(data, QStringLiteral("999999")), QString());
    EXPECT_EQ(region::LookupRegion(data, QStringLiteral("11010")), QString());
    EXPECT_EQ(region::LookupRegion(data, QStringLiteral("1101０1")), QString());
    EXPECT_EQ(region::LookupRegion(QStringLiteral("/nonexistent"), QStringLiteral("110101")), QString());
}

// The region table is the program's own file: the link an installed
// program folder starts with, to the root's table beside the programs, is
// followed; another account's table in the program folder is never read,
// and the operator is told once, naming it.
TEST(RegionLookupTest, TheTableIsReadOnlyWhenItIsTheProgramsOwn)
{
    QTemporaryDir root;
    const QString shipped = root.filePath(QStringLiteral("share"));
    const QString app = root.filePath(QStringLiteral("app"));
    ASSERT_TRUE(QDir().mkpath(shipped));
    ASSERT_TRUE(QDir().mkpath(app));
    ASSERT_TRUE(QFile::copy(testsupport::SourceDir() + QStringLiteral("/data/IDC.db"), shipped + QStringLiteral("/IDC.db")));
    ASSERT_TRUE(QFile::link(shipped + QStringLiteral("/IDC.db"), app + QStringLiteral("/IDC.db")));
    EXPECT_EQ(region::LookupRegion(app, QStringLiteral("110101")), QStringLiteral("北京市东城区"));

    if (!testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    const QString table = app + QStringLiteral("/IDC.db");
    ASSERT_TRUE(QFile::remove(table));
    ASSERT_TRUE(QFile::copy(testsupport::SourceDir() + QStringLiteral("/data/IDC.db"), table));
    ASSERT_TRUE(testsupport::GiveToAnotherUser(table));
    platform::MessageBoxScript boxes;
    EXPECT_EQ(region::LookupRegion(app, QStringLiteral("110101")), QString());
    EXPECT_EQ(region::LookupRegion(app, QStringLiteral("110102")), QString());
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{platform::RefusedReadText(table)});
}

// ---------------------------------------------------------------- the posting, on both engines

class RoomCheckInPostingTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_desk.Make(GetParam(), kNow))
            GTEST_SKIP() << "engine not available";
    }

    RoomCheckInInput Input(const QString& bill, double memberCard)
    {
        RoomCheckInInput input;
        input.rooms = {Room(m_desk, QStringLiteral("201"), 238.0, 2, kNow, At("2026-06-13 12:00:00"))};
        input.billNo = bill;
        input.venueKind = 1;
        input.total = 238.0;
        input.cash = 50.0;
        input.memberCard = memberCard;
        input.memberNo = QStringLiteral("80001");
        input.venueName = QStringLiteral("示例酒店");
        input.account = 1;
        input.now = kNow;
        return input;
    }

    RoomsDesk m_desk;
    platform::MessageBoxScript m_boxes;
};

TEST_P(RoomCheckInPostingTest, MemberPartIsChargedOnceWithTheBill)
{
    const RoomCheckInResult result =
        roomcheckin::PostRoomCheckIn(*m_desk.Db(), m_desk.MemberDb(), Input(QStringLiteral("B1"), 200.0));
    ASSERT_EQ(result.outcome, RoomCheckInOutcome::Saved) << result.message.toStdString();
    EXPECT_DOUBLE_EQ(m_desk.MemberBalance(QStringLiteral("80001")), 1300.0);
    EXPECT_EQ(m_desk.Text(QStringLiteral("select strcz from tbl_Member_Consume_Record"), {}, m_desk.MemberDb()),
              QStringLiteral("消费"));
    EXPECT_DOUBLE_EQ(m_desk.Amount(QStringLiteral("select fChangeMoney from tbl_Member_Consume_Record"), {},
                                   m_desk.MemberDb()),
                     200.0);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_member_xfb"), {}, m_desk.MemberDb()), 1);
    EXPECT_DOUBLE_EQ(m_desk.Amount(QStringLiteral("select fhyk from tbl_jz_skjl")), 200.0);
    EXPECT_DOUBLE_EQ(m_desk.Amount(QStringLiteral("select ffkje from tbl_jz_kdjl")), 250.0);

    // The same check-in posted again charges nobody twice.
    const RoomCheckInResult again =
        roomcheckin::PostRoomCheckIn(*m_desk.Db(), m_desk.MemberDb(), Input(QStringLiteral("B1"), 200.0));
    EXPECT_NE(again.outcome, RoomCheckInOutcome::Failed);
    EXPECT_DOUBLE_EQ(m_desk.MemberBalance(QStringLiteral("80001")), 1300.0);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_kdjl")), 1);
}

// The bill names its member whole, so that the checkout finds the member:
// an older member whose number the bill's column (50 bytes) cannot hold is
// refused the check-in, with or without stored value, nothing written.
TEST_P(RoomCheckInPostingTest, AMemberTheBillCannotNameWholeIsRefused)
{
    const QString longer = QString(25, QChar(0x4F1A)) + QLatin1Char('1'); // 51 GBK bytes
    m_desk.Run(QStringLiteral("insert into tbl_Member_Manage (strMemberNumber, strMemberName, fRemainMoney, "
                              "fIntegral, fxncz, iMemberGradeID) values (?, '王五', 1000, 0, 0, 1)"),
               {longer}, m_desk.MemberDb());
    for (const double memberCard : {100.0, 0.0}) {
        RoomCheckInInput input = Input(QStringLiteral("B1"), memberCard);
        input.memberNo = longer;
        const RoomCheckInResult result = roomcheckin::PostRoomCheckIn(*m_desk.Db(), m_desk.MemberDb(), input);
        EXPECT_EQ(result.outcome, RoomCheckInOutcome::Failed);
        EXPECT_EQ(result.message, QStringLiteral("会员编号超过50个字节，账单上记不下，不能在账单上使用该会员"));
        EXPECT_DOUBLE_EQ(m_desk.MemberBalance(longer), 1000.0);
        EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_kdjl")), 0);
        EXPECT_EQ(m_desk.RoomState(QStringLiteral("201")), 0);
    }
}

// The member's side commits first; when the bill's commit then fails, the
// member gets the money back and nothing of the bill stays.
TEST_P(RoomCheckInPostingTest, FailedCommitOfTheBillChargesNobody)
{
    tablor::testing::FailCommit(2); // 1: the member's transaction, 2: the bill's
    const RoomCheckInResult result =
        roomcheckin::PostRoomCheckIn(*m_desk.Db(), m_desk.MemberDb(), Input(QStringLiteral("B3"), 100.0));
    tablor::testing::ClearFaults();
    EXPECT_EQ(result.outcome, RoomCheckInOutcome::Failed);
    EXPECT_FALSE(result.memberSidePending);
    EXPECT_DOUBLE_EQ(m_desk.MemberBalance(QStringLiteral("80001")), 1500.0);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_Member_Consume_Record"), {}, m_desk.MemberDb()), 0);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_kdjl")), 0);
    EXPECT_EQ(m_desk.RoomState(QStringLiteral("201")), 0);

    // The next attempt of the same bill posts it once.
    const RoomCheckInResult retry =
        roomcheckin::PostRoomCheckIn(*m_desk.Db(), m_desk.MemberDb(), Input(QStringLiteral("B3"), 100.0));
    EXPECT_EQ(retry.outcome, RoomCheckInOutcome::Saved) << retry.message.toStdString();
    EXPECT_DOUBLE_EQ(m_desk.MemberBalance(QStringLiteral("80001")), 1400.0);
}

TEST_P(RoomCheckInPostingTest, RoomTakenInsideThePostingRefundsTheMember)
{
    RoomCheckInInput input = Input(QStringLiteral("B2"), 100.0);
    // The room is taken between the test of the dialog and the posting's write.
    input.rooms.push_back(Room(m_desk, QStringLiteral("202"), 238.0, 2, kNow, At("2026-06-13 12:00:00")));
    input.rooms.back().m_nRoomIndex = m_desk.RoomIndex(QStringLiteral("201")); // the same room twice
    const RoomCheckInResult result = roomcheckin::PostRoomCheckIn(*m_desk.Db(), m_desk.MemberDb(), input);
    EXPECT_EQ(result.outcome, RoomCheckInOutcome::RoomUnavailable);
    EXPECT_EQ(result.room, QStringLiteral("202"));
    EXPECT_DOUBLE_EQ(m_desk.MemberBalance(QStringLiteral("80001")), 1500.0);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_kdjl")), 0);
    EXPECT_EQ(m_desk.RoomState(QStringLiteral("201")), 0);
}

// Stopped between the two commits: the bill's commit fails and so does the
// undo after it, so the member has paid for a bill that does not exist.
class RoomCheckInHalfDoneTest : public RoomCheckInPostingTest {
protected:
    // Leaves the member payment of `input` half-done; `room` is a vacant
    // room a clean check-in of the same shape may take first.
    void LeaveHalfDone(const RoomCheckInInput& input, const QString& room)
    {
        // A clean check-in like it: its last statement marks the journal
        // after the bill's commit, so the one before is the bill's last.
        RoomCheckInInput clean = input;
        clean.billNo = input.billNo + QStringLiteral("-clean");
        clean.memberCard = 1.0;
        clean.rooms = {Room(m_desk, room, 238.0, 2, kNow, At("2026-06-13 12:00:00"))};
        tablor::testing::ClearFaults();
        ASSERT_EQ(roomcheckin::PostRoomCheckIn(*m_desk.Db(), m_desk.MemberDb(), clean).outcome,
                  RoomCheckInOutcome::Saved);
        const int statements = tablor::testing::StatementsRun();
        m_before = m_desk.MemberBalance(QStringLiteral("80001"));

        tablor::testing::ClearFaults();
        tablor::testing::FailCommit(2);             // the bill's commit
        tablor::testing::FailStatement(statements); // the first statement of the undo after it
        const RoomCheckInResult halfDone = roomcheckin::PostRoomCheckIn(*m_desk.Db(), m_desk.MemberDb(), input);
        tablor::testing::ClearFaults();
        ASSERT_EQ(halfDone.outcome, RoomCheckInOutcome::Failed);
        ASSERT_TRUE(halfDone.memberSidePending);
        EXPECT_DOUBLE_EQ(m_desk.MemberBalance(QStringLiteral("80001")), m_before - input.memberCard);
        EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_jz_kdjl where strkdh=?"), {input.billNo}), 0);
    }

    int Journal(const QString& bill)
    {
        return TwoDatabasePosting(*m_desk.Db(), *m_desk.MemberDb()).JournalState(roomcheckin::PostingKey(bill));
    }

    double m_before = 0.0;
};

// The same bill saved again is judged on the balance the member really has:
// the half-done payment of the whole balance is given back first.
TEST_P(RoomCheckInHalfDoneTest, RetryOfTheSameBillIsNotRefusedForTheMoneyItHolds)
{
    RoomCheckInInput input = Input(QStringLiteral("H1"), 0.0);
    input.memberCard = 1499.0; // all that is left after the clean check-in
    LeaveHalfDone(input, QStringLiteral("301"));

    const RoomCheckInResult retry = roomcheckin::PostRoomCheckIn(*m_desk.Db(), m_desk.MemberDb(), input);
    ASSERT_EQ(retry.outcome, RoomCheckInOutcome::Saved) << retry.message.toStdString();
    EXPECT_DOUBLE_EQ(m_desk.MemberBalance(QStringLiteral("80001")), 0.0);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_Member_Consume_Record where fChangeMoney=?"),
                           {1499.0}, m_desk.MemberDb()),
              1);
    EXPECT_EQ(Journal(QStringLiteral("H1")), TwoDatabasePosting::Completed);
}

// A dialog closed after the failure never saves its bill again: the
// member's next posting, here a later check-in of another bill, gives the
// member the money back first, without waiting for the same bill or an age.
TEST_P(RoomCheckInHalfDoneTest, AbandonedCheckInIsGivenBackByTheMembersNextOne)
{
    const RoomCheckInInput input = Input(QStringLiteral("H2"), 100.0);
    LeaveHalfDone(input, QStringLiteral("301"));

    RoomCheckInInput later = Input(QStringLiteral("H3"), 10.0);
    later.rooms = {Room(m_desk, QStringLiteral("101"), 168.0, 1, kNow, At("2026-06-13 12:00:00"))};
    later.total = 168.0;
    ASSERT_EQ(roomcheckin::PostRoomCheckIn(*m_desk.Db(), m_desk.MemberDb(), later).outcome, RoomCheckInOutcome::Saved);
    EXPECT_DOUBLE_EQ(m_desk.MemberBalance(QStringLiteral("80001")), m_before - 10.0);
    EXPECT_EQ(Journal(QStringLiteral("H2")), TwoDatabasePosting::Undone);
    EXPECT_EQ(Journal(QStringLiteral("H3")), TwoDatabasePosting::Completed);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_Member_Consume_Record where fChangeMoney=?"),
                           {100.0}, m_desk.MemberDb()),
              0);
}

// With no posting for the member, a restart's sweep gives the money back.
TEST_P(RoomCheckInHalfDoneTest, AbandonedCheckInIsGivenBackAtStartUp)
{
    const RoomCheckInInput input = Input(QStringLiteral("H4"), 100.0);
    LeaveHalfDone(input, QStringLiteral("301"));
    EXPECT_TRUE(TwoDatabasePosting(*m_desk.Db(), *m_desk.MemberDb()).RecoverPending().empty());
    EXPECT_DOUBLE_EQ(m_desk.MemberBalance(QStringLiteral("80001")), m_before);
    EXPECT_EQ(Journal(QStringLiteral("H4")), TwoDatabasePosting::Undone);
}

INSTANTIATE_TEST_SUITE_P(Engines, RoomCheckInHalfDoneTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         EngineTestName);

INSTANTIATE_TEST_SUITE_P(Engines, RoomCheckInPostingTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         EngineTestName);

} // namespace
