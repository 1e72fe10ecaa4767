// Bulk SMS through the real Pelmora library and the simulated gateway on
// 127.0.0.1: the batches of 800, one session each, the frames the gateway
// receives, and the gateway session class on its own.

#include "CustomersFixture.h"

#include <customers/BulkSms.h>
#include <customers/DlgKhHycx.h>
#include <customers/DlgSendMsg.h>

#include <pages/DuanXinBase.h>

#include <platform/AppDir.h>
#include <platform/Gbk.h>
#include <platform/ModalRunner.h>
#include <platform/PlainText.h>
#include <platform/RowList.h>

#include <sim/gateway/SimGateway.h>

#include <Tablor/FaultInjection.h>
#include <Varnik/QueryResult.h>


#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

namespace {

using namespace customerstest;

constexpr const char* kAccount = "acct";
constexpr const char* kPassword = "secret1";

// The login the gateway should receive. The length field counts the whole frame: the two letters,
// its own six digits and the body. Here the body has 13 characters, so the field is 13 + 8 = 21
// and the frame begins with Uh000021.
std::string LoginFrame()
{
    const std::string body = std::string(",") + kAccount + "," + kPassword;
    char length[8];
    std::snprintf(length, sizeof length, "%06zu", body.size() + 8);
    return "Uh" + std::string(length) + body;
}

// Connects the SMS library to a simulated gateway through the same settings row the program reads.
// The account constants are used for the gateway, the settings and the expected login frame alike,
// so the three agree unless a test changes one of them.
class BulkSms : public CustomersTest {
protected:
    void SetUp() override
    {
        CustomersTest::SetUp();
        // A skip in the base SetUp returns only from that function. Without this check the gateway
        // would be started and the settings written for a test that is not going to run.
        if (IsSkipped())
            return;
        ASSERT_TRUE(m_gateway.Start());
        m_gateway.SetAccount(kAccount, kPassword);
        ASSERT_TRUE(LoadSmsLibrary(platform::ExecutableDir() + QStringLiteral("/libPelmora.so")));
        // Comes after Start, because the port is taken from the running gateway.
        PointAtGateway(QStringLiteral("127.0.0.1"), m_gateway.Port());
    }
    void TearDown() override
    {
        // The library goes first, while the gateway it talks to is still up. GoogleTest calls
        // TearDown after a skipped SetUp too, so both calls are also made when neither was
        // started.
        FreeSmsLibrary();
        m_gateway.Stop();
    }
    void PointAtGateway(const QString& host, int port)
    {
        // There is no where clause, so the address and account go into every row of the settings
        // table.
        RunMember(QStringLiteral("update tbl_MemberGrade_dxzhsz set strfwqip=?,ndk=?,strzh=?,strkl=?"),
                  {host, port, QString::fromLatin1(kAccount), QString::fromLatin1(kPassword)});
    }
    static QString Mobile(int i) { return MemberMobile(i); }

    sim::SimGateway m_gateway;
    // Answers dialogs in place of a user: the function registered for a dialog class fills in its
    // fields, and its return value is what the dialog ends with.
    platform::ModalScript m_modal;
};

TEST_P(BulkSms, SixteenHundredFiftyCheckedMembersGoInThreeSessionsOf800_800_50)
{
    AddMembers(1650);
    CDlgKhHycx page(m_context);
    page.OnQuery();
    testsupport::ShowFirstPages(page);
    // The list holds its first page; 全选 takes the members not fetched yet too.
    ASSERT_EQ(page.List()->RowCount(), CDlgKhHycx::kPageRows);
    page.OnSelectAll();
    m_modal.On<CDlgSendMsg>([](CDlgSendMsg& dialog) {
        dialog.m_strText = QStringLiteral("生日快乐");
        return IDOK;
    });
    page.OnSendSms();

    // The list shows the newest member first, so the batches run from the
    // last member to the first.
    QStringList expected;
    for (int i = 1650; i >= 1; --i)
        expected << Mobile(i);
    const std::vector<sim::SentMessage> sent = m_gateway.SentMessages();
    ASSERT_EQ(sent.size(), 3u);
    const int counts[] = {800, 800, 50};
    // Start of the current batch in the expected list: 0, then 800, then 1600. Comparing each
    // batch with its slice shows that no number is lost, repeated or moved at a boundary.
    int first = 0;
    for (int b = 0; b < 3; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(sent[b].command, 13);
        EXPECT_EQ(sent[b].count, counts[b]);
        // The gateway receives GBK bytes, so the expected text is converted before the comparison.
        EXPECT_EQ(sent[b].text, platform::ToGbk(QStringLiteral("生日快乐")).toStdString());
        EXPECT_EQ(QString::fromStdString(sent[b].numbers), expected.mid(first, counts[b]).join(u','));
        first += counts[b];
    }
    // One login per batch, each followed by its one send.
    const std::vector<std::string> frames = m_gateway.Frames();
    // Three logins and three sends. Login b is at index 2b and its send at 2b + 1, so the sessions
    // must run one after the other.
    ASSERT_EQ(frames.size(), 6u);
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(frames[2 * b], LoginFrame());
        EXPECT_EQ(sim::SimGateway::Classify(frames[2 * b + 1]), sim::Exchange::Send);
    }
    // Every member has a valid number, so there is nobody to report as left out.
    EXPECT_TRUE(m_office.Boxes().Boxes().empty());
}

TEST_P(BulkSms, CheckedRowsWithoutAMobileNumberAreSkippedAndDoNotCount)
{
    AddMember(QStringLiteral("甲"), QStringLiteral("A1"), QStringLiteral("13800000001"));
    AddMember(QStringLiteral("乙"), QStringLiteral("A2"), QString());
    AddMember(QStringLiteral("丙"), QStringLiteral("A3"), QStringLiteral("13800000003"));
    CDlgKhHycx page(m_context);
    page.OnQuery();
    testsupport::ShowFirstPages(page);
    page.OnSelectAll();
    page.SetRowChecked(0, false); // 丙, now at the top
    // 乙 is still checked here but has no number, so only 甲 remains.
    EXPECT_EQ(page.CheckedNumbers(), QStringList{QStringLiteral("13800000001")});
    page.SetRowChecked(0, true);
    m_modal.On<CDlgSendMsg>([](CDlgSendMsg& dialog) {
        dialog.m_strText = QStringLiteral("hello");
        return IDOK;
    });
    page.OnSendSms();
    const std::vector<sim::SentMessage> sent = m_gateway.SentMessages();
    ASSERT_EQ(sent.size(), 1u);
    // Three rows are checked again, yet the batch counts two: the empty field takes no place in
    // it.
    EXPECT_EQ(sent[0].count, 2);
    EXPECT_EQ(sent[0].numbers, "13800000003,13800000001");
}

// Each member is sent to at the one mobile number its 手机 field holds:
// blanks and dashes dropped, a +86 taken off; a field of several numbers
// (one "13900000002,13900000003,…" put hundreds into a batch), of another
// length or of letters is left out, never sent as it stands. One box after
// the send names the members left out, by name and field, a screenful of
// them and how many more.
TEST_P(BulkSms, EachMemberGetsOneValidNumberAndTheMembersLeftOutAreNamed)
{
    QStringList many;
    // 304 numbers from 13900000002 to 13900000305, with the counter padded to eight digits. They
    // all go into one member's field.
    for (int i = 2; i < 306; ++i)
        many << QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0'));
    constexpr int kOtherBad = 24;
    // Fields of five or six digits, too short for a mobile number. There are enough of these
    // members that the box cannot list them all.
    for (int i = 0; i < kOtherBad; ++i)
        AddMember(QStringLiteral("坏%1").arg(i), QStringLiteral("B%1").arg(i), QStringLiteral("1234%1").arg(i));
    AddMember(QStringLiteral("甲"), QStringLiteral("A1"), QStringLiteral("13800000001"));
    AddMember(QStringLiteral("丙"), QStringLiteral("A3"), QStringLiteral("138 0000 0003"));
    AddMember(QStringLiteral("丁"), QStringLiteral("A4"), QStringLiteral("+86 138-0000-0004"));
    // Added last, so this member is the newest and heads the list of those left out.
    AddMember(QStringLiteral("乙"), QStringLiteral("A2"), many.join(u','));
    CDlgKhHycx page(m_context);
    page.OnQuery();
    testsupport::ShowFirstPages(page);
    page.OnSelectAll();
    m_modal.On<CDlgSendMsg>([](CDlgSendMsg& dialog) {
        dialog.m_strText = QStringLiteral("hello");
        return IDOK;
    });
    page.OnSendSms();

    const std::vector<sim::SentMessage> sent = m_gateway.SentMessages();
    ASSERT_EQ(sent.size(), 1u);
    // Of the 28 members only the three with a single valid number are sent to, and the numbers
    // arrive as bare digits without blanks, dashes or +86.
    EXPECT_EQ(sent[0].count, 3);
    EXPECT_EQ(sent[0].numbers, "13800000004,13800000003,13800000001");

    const std::vector<QString> boxes = m_office.Boxes().Texts();
    ASSERT_EQ(boxes.size(), 1u);
    const QStringList lines = boxes[0].split(u'\n');
    // The 24 short fields and the one field of many numbers, 25 in all.
    const int leftOut = kOtherBad + 1;
    EXPECT_EQ(lines.value(0), QStringLiteral("以下 %1 位会员的手机号码不是一个有效的手机号码（11 位数字，以 1 开头），"
                                             "短信没有发给他们：")
                                  .arg(leftOut));
    // The newest first, as the list shows them; a long field cut.
    EXPECT_EQ(lines.value(1), QStringLiteral("乙  13900000002,13900000003,") + QChar(platform::kDisplayCutMark));
    // The newest of the short fields has index 23, so this line reads 坏23 followed by 123423.
    EXPECT_EQ(lines.value(2), QStringLiteral("坏%1  1234%1").arg(kOtherBad - 1));
    // One heading, the members listed, and one closing line that gives the rest.
    EXPECT_EQ(lines.size(), 1 + customers::MemberSmsOutcome::kLeftOutListed + 1) << boxes[0].toStdString();
    EXPECT_EQ(lines.back(),
              QStringLiteral("还有 %1 位会员没有列出").arg(leftOut - customers::MemberSmsOutcome::kLeftOutListed));
}

TEST_P(BulkSms, NothingCheckedOrCancelledSendsNothing)
{
    AddMember(QStringLiteral("甲"), QStringLiteral("A1"), QStringLiteral("13800000001"));
    CDlgKhHycx page(m_context);
    page.OnQuery();
    m_modal.On<CDlgSendMsg>([](CDlgSendMsg& dialog) {
        dialog.m_strText = QStringLiteral("hello");
        return IDOK;
    });
    page.OnSendSms();
    // The dialog opens even with nothing checked; it is the send after it that finds no numbers.
    EXPECT_EQ(m_modal.Count(QStringLiteral("CDlgSendMsg")), 1);
    page.OnSelectAll();
    // Now a member is checked, but the dialog is cancelled, so the two reasons for sending nothing
    // are tested separately.
    m_modal.On<CDlgSendMsg>([](CDlgSendMsg&) { return IDCANCEL; });
    page.OnSendSms();
    // No frame at all means that not even a login was made.
    EXPECT_TRUE(m_gateway.Frames().empty());
    EXPECT_TRUE(m_office.Boxes().Boxes().empty());
}

// 全选 when the rest of the result could not be read: 发送短信 asks first,
// naming the numbers of the members read; 否 sends nothing, 是 sends to them
// alone, never to a member not read.
TEST_P(BulkSms, AfterAFailedReadTheTextGoesToTheMembersReadOnlyOnceAgreed)
{
    AddMembers(1650);
    // Must exist before the page queries: it holds back the reading of the remaining rows until
    // the fault has been set, so the failure strikes after the first page and not at a random
    // point.
    varnik::testing::ResultReadHold hold;
    CDlgKhHycx page(m_context);
    page.OnQuery();
    testsupport::ShowFirstPages(&page);
    ASSERT_EQ(page.List()->RowCount(), CDlgKhHycx::kPageRows);
    tablor::testing::ClearFaults();
    tablor::testing::FailStatement(1);
    hold.Release();
    // The read has to end in its failure before the faults are cleared. Cleared earlier, it could
    // still succeed; not cleared, the fault could hit a statement of the send.
    page.WaitForQueryRead();
    tablor::testing::ClearFaults();
    page.OnSelectAll();
    m_modal.On<CDlgSendMsg>([](CDlgSendMsg& dialog) {
        dialog.m_strText = QStringLiteral("生日快乐");
        return IDOK;
    });
    const QString question = CDlgKhHycx::PartReadSendQuestion(CDlgKhHycx::kPageRows);
    EXPECT_EQ(question, QStringLiteral("会员没有全部读出，短信只会发给已读出会员的200个手机号码，没有读出的会员收不到。\n"
                                       "是否发送?"));
    // Counts this question alone, because other boxes may be shown during the same send.
    const auto asked = [&] {
        std::vector<QString> told = m_office.Boxes().Texts();
        return std::count(told.begin(), told.end(), question);
    };
    // The refusal comes first. As one message in total is expected after both rounds, the first
    // round cannot have sent any.
    for (const int answer : {IDNO, IDYES}) {
        // Set again in each round because it refers to that round's answer; boxes other than the
        // question get IDOK.
        m_office.Boxes().SetHandler(
            [&](const platform::RecordedMessageBox& box) { return box.text == question ? answer : IDOK; });
        page.OnSendSms();
    }
    EXPECT_EQ(asked(), 2);
    QStringList read;
    // The newest 200 members, from 1650 down to 1451, which are those of the first page.
    for (int i = 1650; i > 1650 - CDlgKhHycx::kPageRows; --i)
        read << Mobile(i);
    const std::vector<sim::SentMessage> sent = m_gateway.SentMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].count, CDlgKhHycx::kPageRows);
    EXPECT_EQ(QString::fromStdString(sent[0].numbers), read.join(u','));
}

TEST_P(BulkSms, SessionSendsAndHandsBackTheMessageId)
{
    CDuanXinBase session;
    ASSERT_TRUE(session.Connect());
    EXPECT_GE(session.m_nHandle, 1);
    QString id;
    // The list ends in a comma here, and the send must accept that.
    EXPECT_TRUE(session.SendSms(QStringLiteral("13800000001,"), QStringLiteral("hi"), id));
    EXPECT_FALSE(id.isEmpty());
    ASSERT_EQ(m_gateway.SentMessages().size(), 1u);
    // The id handed back has to be the one the gateway gave this message, not merely some text.
    EXPECT_EQ(QString::fromStdString(m_gateway.SentMessages()[0].id), id);
    session.DisConnect();
    // Closing a session that was open returns the handle to 0.
    EXPECT_EQ(session.m_nHandle, 0);
}

TEST_P(BulkSms, ARefusedLoginLeavesANegativeHandleAndNothingIsSent)
{
    // Changes only the gateway's side; the settings still hold the old password, so the login is
    // refused.
    m_gateway.SetAccount(kAccount, "another");
    CDuanXinBase session;
    EXPECT_FALSE(session.Connect());
    EXPECT_LT(session.m_nHandle, 0);
    QString id;
    EXPECT_FALSE(session.SendSms(QStringLiteral("13800000001"), QStringLiteral("hi"), id));
    session.DisConnect(); // calls nothing
    // After a refused login the negative handle stays, unlike the 0 left by closing an open
    // session.
    EXPECT_LT(session.m_nHandle, 0);
    EXPECT_TRUE(m_gateway.SentMessages().empty());
    EXPECT_TRUE(m_office.Boxes().Boxes().empty());
}

TEST_P(BulkSms, WithoutTheLibraryEveryBatchRunsThroughWithoutEffect)
{
    // TearDown frees the library again, so this function has to stand a second call.
    FreeSmsLibrary();
    EXPECT_EQ(customers::SendBulkSms({QStringLiteral("13800000001")}, QStringLiteral("hi"),
                                     g_memberGlobal.GetConnection()),
              0);
    EXPECT_TRUE(m_gateway.Frames().empty());
}

TEST_P(BulkSms, AGatewayReplyOfAnyLengthFitsTheReplyBuffer)
{
    // The longest reply the library hands back: its whole reply buffer.
    m_gateway.Script(sim::Exchange::Send, sim::Action::Given("OK," + std::string(400, '7') + "\r\n"));
    CDuanXinBase session;
    ASSERT_TRUE(session.Connect());
    QString id;
    EXPECT_TRUE(session.SendSms(QStringLiteral("13800000001"), QStringLiteral("hi"), id));
    EXPECT_FALSE(id.isEmpty());
    // Staying below the buffer size leaves room for the terminating zero.
    EXPECT_LT(id.size(), PELMORA_REPLY_BUFFER);
    session.DisConnect();
}

INSTANTIATE_TEST_SUITE_P(Engines, BulkSms, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// What a member's 手机 field gives the gateway: the 11 digits of a mainland
// mobile number, or nothing.
struct MobileCase {
    // Becomes the test's suffix, so it must be unique and consist of letters, digits or
    // underscores.
    const char* name;
    const char16_t* field;
    const char* number; // nullptr: none
};

// GoogleTest finds this through the struct's namespace and uses it in its messages; without it a
// case would be printed as raw bytes.
void PrintTo(const MobileCase& c, std::ostream* out)
{
    *out << c.name;
}

class MobileNumberTest : public ::testing::TestWithParam<MobileCase> {};

TEST_P(MobileNumberTest, IsTheElevenDigitsOfAMainlandMobileOrNone)
{
    const MobileCase& c = GetParam();
    const std::optional<QString> number = customers::MobileNumber(QString::fromUtf16(c.field));
    // The two outcomes are checked apart, and value_or in the second keeps a missing number a
    // plain mismatch that shows the expected digits.
    if (!c.number)
        EXPECT_FALSE(number.has_value()) << number->toStdString();
    else
        EXPECT_EQ(number.value_or(QStringLiteral("<none>")), QLatin1String(c.number));
}

// Blanks and dashes go first, so two numbers parted by a space become 22 digits and are refused. A
// leading +86 or 86 counts as a prefix only if a valid number follows: 8602112345678 would leave
// 02112345678, which does not start with 1. The second digit is tried at 3 and 9, which pass, and
// at 2, which does not. Dots, brackets, a 00 before the 86 and full-width digits are not
// tolerated.
INSTANTIATE_TEST_SUITE_P(
    Fields, MobileNumberTest,
    ::testing::Values(MobileCase{"plain", u"13912345678", "13912345678"},
                      MobileCase{"blanksAround", u" 13912345678\t", "13912345678"},
                      MobileCase{"spacesBetween", u"139 1234 5678", "13912345678"},
                      MobileCase{"ideographicSpace", u"139\u30001234\u30005678", "13912345678"},
                      MobileCase{"dashes", u"139-1234-5678", "13912345678"},
                      MobileCase{"plus86", u"+8613912345678", "13912345678"},
                      MobileCase{"plus86Spaced", u"+86 139-1234-5678", "13912345678"},
                      MobileCase{"prefix86", u"8613912345678", "13912345678"},
                      MobileCase{"lowestSecondDigit", u"13012345678", "13012345678"},
                      MobileCase{"highestSecondDigit", u"19912345678", "19912345678"},
                      MobileCase{"empty", u"", nullptr},
                      MobileCase{"twoNumbers", u"13912345678,13912345679", nullptr},
                      MobileCase{"twoNumbersBySpace", u"13912345678 13912345679", nullptr},
                      MobileCase{"tenDigits", u"1391234567", nullptr},
                      MobileCase{"twelveDigits", u"139123456789", nullptr},
                      MobileCase{"secondDigitTwo", u"12912345678", nullptr},
                      MobileCase{"landline", u"02112345678", nullptr},
                      MobileCase{"doubleZero86", u"008613912345678", nullptr},
                      MobileCase{"86BeforeALandline", u"8602112345678", nullptr},
                      MobileCase{"plus86BeforeTooFew", u"+861391234567", nullptr},
                      MobileCase{"fullWidthDigits", u"\uFF11\uFF13\uFF19\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16\uFF17\uFF18",
                                 nullptr},
                      MobileCase{"letter", u"1391234567a", nullptr},
                      MobileCase{"plusElsewhere", u"139+12345678", nullptr},
                      MobileCase{"dots", u"139.1234.5678", nullptr},
                      MobileCase{"brackets", u"(139)12345678", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SmsBatches, JoinsNonEmptyNumbersInBatchesOfAtMost800)
{
    QStringList numbers;
    // 1602 entries with an empty one at index 5 leave 1601 numbers, which is 800 + 800 + 1. If the
    // empty entry took a place, the last batch would be "1600,1601" instead of "1601".
    for (int i = 0; i < 1602; ++i)
        numbers << (i == 5 ? QString() : QString::number(i));
    const std::vector<QString> batches = customers::SmsBatches(numbers);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].count(u',') + 1, 800);
    EXPECT_EQ(batches[1].count(u',') + 1, 800);
    EXPECT_EQ(batches[2], QStringLiteral("1601"));
    EXPECT_FALSE(batches[0].endsWith(u','));
    // Nothing but empty entries gives no batch at all, not one empty batch that would open a
    // session for nobody.
    EXPECT_TRUE(customers::SmsBatches({QString(), QString()}).empty());
}

} // namespace
