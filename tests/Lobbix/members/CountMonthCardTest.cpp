// Count cards and month cards through their dialogs: a top-up books the
// uses or the month with its payment record, a use never takes more than
// is left, the month window follows the server's date, and the queries
// list what was written.

#include "MembersFixture.h"

#include <members/DlgHyCkxf.h>
#include <members/DlgHyCscz.h>
#include <members/DlgHyYkcz.h>
#include <members/DlgHycxCkcz.h>
#include <members/DlgHycxCkxf.h>
#include <members/DlgHycxYkxf.h>
#include <members/DlgHycxykcz.h>
#include <members/DlgHyykxfX.h>
#include <members/DlgSrkl.h>
#include <members/MemberPostings.h>

#include <Varnik/TwoDatabasePosting.h>

#include <platform/ModalRunner.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QTreeWidget>

#include <functional>

namespace {

using namespace memberstest;

// Answers the password prompt with the sample password.
void AnswerPassword(platform::ModalScript& modals)
{
    // The prompt's own check still runs here: the text goes into edit 1241, OnOK compares it, and
    // only an accepted prompt is handed back as IDOK. For a member whose password is not 123456
    // the caller would see IDCANCEL, just as if the operator had closed the prompt.
    modals.On<CDlgSrkl>([](CDlgSrkl& prompt) {
        prompt.findChild<QLineEdit*>(QStringLiteral("1241"))->setText(QStringLiteral("123456"));
        prompt.OnOK();
        return prompt.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
}

using testsupport::ListRows;

// Runs once for each database engine. GoogleTest builds a new fixture object for each test, so
// each starts with its own installation and one test's postings cannot reach another's counts.
class CountCardTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // A skip raised in SetUp also keeps the test body from running, so a machine without this
        // engine reports a skip and not a row of failures.
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
    }
    MemberInstallation m_inst;
};

TEST_P(CountCardTest, TopUpThenUseThenTheQueriesListBoth)
{
    // Declared outside the dialog blocks so that it gathers the messages of the top-up and of the
    // use; both are expected to raise none.
    platform::MessageBoxScript boxes;
    {
        CDlgHyCscz dlg;
        dlg.OnInitDialog();
        // Typing the number is enough to load the member, with no button pressed. The other fields
        // are filled only after that.
        Type(Edit(dlg, 1014), QStringLiteral("80001"));
        ASSERT_TRUE(dlg.MemberLoaded());
        // The member starts with 0 uses, which the sums below build on: 0+10 after the top-up,
        // then 10-3=7 after the use.
        EXPECT_EQ(Edit(dlg, 1373)->text(), QStringLiteral("0"));
        Edit(dlg, 1374)->setText(QStringLiteral("10"));
        // 80 in 1001 is the cash and 20 in 1036 the bank card part. Together they make the 100.00
        // that the top-up record and the payment record must both show.
        Edit(dlg, 1001)->setText(QStringLiteral("80"));
        Edit(dlg, 1036)->setText(QStringLiteral("20"));
        Edit(dlg, 1076)->setText(QStringLiteral("游泳十次"));
        dlg.OnTopUp();
        EXPECT_EQ(dlg.result(), IDOK);
    }
    // The text after << is evaluated only when the expectation fails, so front() is not reached
    // while the list of messages is empty.
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    // The note is stored on the member and not only in the top-up's record. The use's receipt
    // further down prints it although the use dialog is never given a note.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nyxcs,strccbz from tbl_Member_Manage where strMemberNumber='80001'")),
              QStringList{"10|游泳十次"});
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nczcs,fczje,strczr,nMemberID from tbl_hy_csczjl")),
              QStringList{"10|100.00|admin|1"});
    // The payment record lies in the main database, while the member and the top-up's record lie
    // in the member database, so this checks the other half of the same posting. The parts must
    // add up to the amount: 80.00 cash + 20.00 bank card = 100.00, with nothing in fhyk and no
    // number in fkh.
    EXPECT_EQ(m_inst.MainRows(QStringLiteral("select strczlx,ffkje,fxj,fhyk,fkh,fyhk from tbl_jz_skjl")),
              QStringList{"会员卡冲值|100.00|80.00|0.00||20.00"});
    EXPECT_TRUE(m_inst.Printed().contains(QStringLiteral("次卡充值\n卡号:80001\n姓名:张三\n本次充值次数:10\n剩余次数:10\n"
                                                         "现金:80.00\n信用卡:20.00\n备注:游泳十次\n")))
        << m_inst.Printed().toStdString();

    // Empties the printer so that the later check of the printed text can only be met by the use's
    // own receipt.
    m_inst.ClearPrinter();
    {
        platform::ModalScript modals;
        // Registered before the number is typed, so that a password prompt opened on the way to
        // the use already finds its answer.
        AnswerPassword(modals);
        CDlgHyCkxf dlg;
        dlg.OnInitDialog();
        Type(Edit(dlg, 1061), QStringLiteral("80001"));
        ASSERT_TRUE(dlg.MemberLoaded());
        EXPECT_EQ(Edit(dlg, 1376)->text(), QStringLiteral("10"));
        // One use is offered by default; the test replaces it with 3 so that the number taken
        // differs from both the default and the number left.
        EXPECT_EQ(Edit(dlg, 1377)->text(), QStringLiteral("1"));
        Edit(dlg, 1377)->setText(QStringLiteral("3"));
        dlg.OnOK();
        EXPECT_EQ(dlg.result(), IDOK);
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nyxcs from tbl_Member_Manage where strMemberNumber='80001'")),
              QStringList{"7"});
    // nsycs holds the uses left after this use, not the number taken: 3 are taken from 10 and the
    // row says 7.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nsycs,strczr,nMemberID from tbl_hy_csxfjl")), QStringList{"7|admin|1"});
    EXPECT_TRUE(m_inst.Printed().contains(QStringLiteral("次卡消费\n卡号:80001\n姓名:张三\n备注:游泳十次\n本次消费:3次\n"
                                                         "剩余次数:7次\n")))
        << m_inst.Printed().toStdString();

    // The queries of the business day list each row with the member.
    CDlgHycxCkcz topUps;
    // One day either side of the desk's time keeps the rows just written inside the period,
    // whatever the hour at which the test runs.
    topUps.StartPicker()->setDateTime(m_inst.Desk().now.addDays(-1));
    topUps.EndPicker()->setDateTime(m_inst.Desk().now.addDays(1));
    topUps.OnQuery();
    testsupport::AwaitOpeningReads(&topUps);
    // The query is run a second time on purpose. The list must still hold one row, which shows
    // that a new query replaces the earlier result and does not add to it. Each read has to be
    // awaited before the next step looks at the list.
    topUps.OnQuery();
    testsupport::AwaitOpeningReads(&topUps);
    const QString time = platform::FormatDateTime(m_inst.Desk().now);
    ASSERT_EQ(ListRows(topUps.List()).size(), 1);
    EXPECT_TRUE(ListRows(topUps.List()).front().startsWith(QStringLiteral("80001|张三|10|100.00|")));
    CDlgHycxCkxf uses;
    uses.StartPicker()->setDateTime(m_inst.Desk().now.addDays(-1));
    uses.EndPicker()->setDateTime(m_inst.Desk().now.addDays(1));
    uses.OnQuery();
    testsupport::AwaitOpeningReads(&uses);
    ASSERT_EQ(ListRows(uses.List()).size(), 1);
    // Only the two ends of the row are compared; the text between them is left open. The 7 near
    // the end is again the number left, as in the stored row.
    EXPECT_TRUE(ListRows(uses.List()).front().startsWith(QStringLiteral("80001|张三|")));
    EXPECT_TRUE(ListRows(uses.List()).front().endsWith(QStringLiteral("|7|admin")));
}

// A top-up stands whether or not its receipt prints: when the printer does
// not take it, the desk is told what was taken before what did not happen,
// so nobody takes the money again.
TEST_P(CountCardTest, ATopUpWhoseReceiptThePrinterDidNotTakeSaysWhatWasTaken)
{
    // The port names a file in a folder that this test does not create, so the receipt cannot be
    // delivered there. It is set before both dialogs, and both top-ups meet the same fault.
    m_inst.App().m_strReceiptPort = m_inst.Folder() + QStringLiteral("/switched-off/lp0");
    platform::MessageBoxScript boxes;
    {
        CDlgHyCscz dlg;
        dlg.OnInitDialog();
        Type(Edit(dlg, 1014), QStringLiteral("80001"));
        ASSERT_TRUE(dlg.MemberLoaded());
        Edit(dlg, 1374)->setText(QStringLiteral("10"));
        Edit(dlg, 1001)->setText(QStringLiteral("80"));
        Edit(dlg, 1036)->setText(QStringLiteral("20"));
        dlg.OnTopUp();
        // The result is IDOK in spite of the failed print: the dialog closes as for a finished
        // top-up, so it is not left open to be sent again.
        EXPECT_EQ(dlg.result(), IDOK);
    }
    {
        CDlgHyYkcz dlg;
        dlg.OnInitDialog();
        Type(Edit(dlg, 1014), QStringLiteral("80001"));
        ASSERT_TRUE(dlg.MemberLoaded());
        Edit(dlg, 1001)->setText(QStringLiteral("300"));
        dlg.OnTopUp();
        EXPECT_EQ(dlg.result(), IDOK);
    }
    // One script spans both dialogs, so the messages come in the order of the top-ups, exactly one
    // for each. The first names the uses and the sum of both payment parts, 80+20=100.00; the
    // second names 300.00.
    EXPECT_EQ(boxes.Texts(),
              (std::vector<QString>{QStringLiteral("次卡充值10次，100.00元已经收取，不需要重新收取。\n"
                                                   "凭证没有打印出来，请检查打印机"),
                                    QStringLiteral("月卡充值，300.00元已经收取，不需要重新收取。\n"
                                                   "凭证没有打印出来，请检查打印机")}));
    // Both kinds of top-up are booked under the same strczlx and differ here only by amount.
    // Exactly two rows show that a failed print neither undoes a payment nor books it twice.
    EXPECT_EQ(m_inst.MainRows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl order by nskjlsy")),
              (QStringList{"会员卡冲值|100.00", "会员卡冲值|300.00"}));
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nyxcs from tbl_Member_Manage where strMemberNumber='80001'")),
              QStringList{"10"});
}

TEST_P(CountCardTest, UsesAreNeverTakenBeyondWhatIsLeftNorBelowOne)
{
    // The figures are balance, points, virtual and uses, in the order in which Member() gives them
    // back. Only the last, 2 uses, matters here.
    m_inst.SetMember(QStringLiteral("80001"), 1500, 120, 0, 2);
    struct Case {
        const char* take;
        QString message;
    };
    // The range check goes up to 99999 and knows nothing of what is left. So 3 passes it and is
    // refused against the 2 uses left, 0 and -1 fail the range itself, and 1.5 is stopped for its
    // decimals with a message of its own.
    const Case cases[] = {{"3", QStringLiteral("次数不够")},
                          {"0", QStringLiteral("请输入一个介于1和99999之间的数字。")},
                          {"-1", QStringLiteral("请输入一个介于1和99999之间的数字。")},
                          {"1.5", QStringLiteral("小数位数不能超过0位。")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.take);
        // The scripts are made anew for each case, so that the comparison below can demand exactly
        // one message and not the sum of all the cases so far.
        platform::MessageBoxScript boxes;
        platform::ModalScript modals;
        AnswerPassword(modals);
        CDlgHyCkxf dlg;
        dlg.OnInitDialog();
        Type(Edit(dlg, 1061), QStringLiteral("80001"));
        Edit(dlg, 1377)->setText(QString::fromLatin1(c.take));
        dlg.OnOK();
        EXPECT_EQ(boxes.Texts(), std::vector<QString>{c.message});
        EXPECT_NE(dlg.result(), IDOK);
    }
    // Checked after the loop, so one comparison covers all four refusals: had one of them taken a
    // use, the count would no longer be 2. The next two checks ask the same of the use records and
    // the printer.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nyxcs from tbl_Member_Manage where strMemberNumber='80001'")),
              QStringList{"2"});
    EXPECT_EQ(m_inst.MemberCount(QStringLiteral("select count(*) from tbl_hy_csxfjl")), 0);
    EXPECT_TRUE(m_inst.Printed().isEmpty());

    // Two uses taken at once from another workstation leave none for this one.
    members::CountUseInput input;
    input.memberNo = QStringLiteral("80001");
    input.uses = 2;
    input.desk = m_inst.Desk();
    // The posting is called directly, without a dialog, so no limit in the user interface can
    // help: the posting itself must compare with the stored count. The first call takes 2 of 2 and
    // leaves 0, and the second asks for 1 of 0 and is refused.
    EXPECT_EQ(members::UseCount(*m_inst.MemberDb(), input).outcome, members::MemberOutcome::Done);
    input.uses = 1;
    EXPECT_EQ(members::UseCount(*m_inst.MemberDb(), input).outcome, members::MemberOutcome::NotEnoughUses);
    // A single row, with 0 left, shows that the refused use wrote no record.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nsycs from tbl_hy_csxfjl")), QStringList{"0"});
}

TEST_P(CountCardTest, ATopUpAddsToUsesTakenMeanwhile)
{
    m_inst.SetMember(QStringLiteral("80001"), 1500, 120, 0, 5);
    platform::MessageBoxScript boxes;
    CDlgHyCscz dlg;
    dlg.OnInitDialog();
    Type(Edit(dlg, 1014), QStringLiteral("80001"));
    Edit(dlg, 1374)->setText(QStringLiteral("10"));
    // Another workstation takes two uses after this one loaded the member.
    members::CountUseInput use;
    use.memberNo = QStringLiteral("80001");
    use.uses = 2;
    use.desk = m_inst.Desk();
    // Must be Done, or the sum below would start from the wrong count. The dialog loaded the
    // member with 5 uses and the database now holds 3.
    ASSERT_EQ(members::UseCount(*m_inst.MemberDb(), use).outcome, members::MemberOutcome::Done);
    dlg.OnTopUp();
    // The ten uses are added to the count as stored at the time of the top-up: 5-2=3, then
    // 3+10=13. Writing the 5 seen at loading plus 10 would give 15 and hand back the two uses
    // taken meanwhile. The receipt has to name the same 13.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nyxcs from tbl_Member_Manage where strMemberNumber='80001'")),
              QStringList{"13"});
    EXPECT_TRUE(m_inst.Printed().contains(QStringLiteral("剩余次数:13\n")));
    // A top-up of no uses and no money is a top-up too.
    members::CountTopUpInput empty;
    // Each posting carries a key of its own; the posting table is looked up by it, as the next
    // test does with strPostingKey.
    empty.key = members::NewPostingKey(QStringLiteral("counttopup"));
    empty.memberNo = QStringLiteral("80001");
    empty.desk = m_inst.Desk();
    EXPECT_EQ(members::TopUpCount(*m_inst.Db(), *m_inst.MemberDb(), empty).outcome, members::MemberOutcome::Done);
    // The first row has 0.00 because the money fields of the dialog were left empty. The second is
    // the empty top-up, which still writes its record and is not dropped as having nothing to do.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nczcs,fczje from tbl_hy_csczjl order by nncsczjl")),
              (QStringList{"10|0.00", "0|0.00"}));
}

// A top-up or card payment whose bill side was decided when its program
// stopped, before the member side was marked: its credit (uses, points) is
// not given yet. A use or redemption on another workstation completes it
// first and takes from what it credits.
TEST_P(CountCardTest, AUseOrRedemptionCompletesTheMembersDecidedPostingFirst)
{
    struct Case {
        const char* name;
        // Receives the key from the loop, so that the test can find this posting's row again and
        // set its mark back.
        std::function<members::MemberResult(const QString& key)> earlier;
        const char* takeBack; // the credit not given yet
        std::function<members::MemberResult()> use;
        const char* after;    // balance|points|virtual|uses
    };
    // The lambdas in the table capture these by reference, so both must stay alive and unchanged
    // until the loop has run the last case.
    const members::MemberDesk desk = m_inst.Desk();
    const QString number = QStringLiteral("80001");
    // In the first case the member has 0 uses, gets 5 from the top-up and has them taken back, so
    // 0 are stored. The use of 5 must first complete the posting, 0+5, and then take 5, ending at
    // 0. The balance stays 100.00, since the top-up was paid in cash.
    const Case cases[] = {
        {"CountUseAfterATopUp",
         [&](const QString& key) {
             members::CountTopUpInput topUp;
             topUp.key = key;
             topUp.memberNo = number;
             topUp.uses = 5;
             topUp.cash = 50;
             topUp.desk = desk;
             return members::TopUpCount(*m_inst.Db(), *m_inst.MemberDb(), topUp);
         },
         "update tbl_Member_Manage set nyxcs=nyxcs-5",
         [&] {
             members::CountUseInput use;
             use.memberNo = number;
             use.uses = 5;
             use.desk = desk;
             return members::UseCount(*m_inst.Db(), *m_inst.MemberDb(), use);
         },
         "100.00|0.00|0.00|0"},
        {"RedemptionAfterACardPayment",
         [&](const QString& key) {
             members::CardPaymentInput payment;
             payment.key = key;
             payment.memberNo = number;
             payment.amount = 30;
             payment.desk = desk;
             return members::PayFromCard(*m_inst.Db(), *m_inst.MemberDb(), payment);
         },
         "update tbl_Member_Manage set fIntegral=fIntegral-30",
         [&] {
             // The payment of 30 has left a balance of 70.00 and its 30 points have been taken
             // back to 0. Completing the payment credits them again and the redemption of 30
             // spends them, so points end at 0.00. The balance must stay at 70.00, which shows
             // that completing the payment does not charge it a second time.
             members::RedemptionInput redemption;
             redemption.memberNo = number;
             redemption.points = 30;
             redemption.desk = desk;
             return members::RedeemPoints(*m_inst.Db(), *m_inst.MemberDb(), redemption);
         },
         "70.00|0.00|-30.00|0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the member back to a balance of 100 and nothing else, so the second case does not
        // start from what the first one left.
        m_inst.SetMember(number, 100, 0, 0, 0);
        const QString key = members::NewPostingKey(QString::fromLatin1(c.name));
        ASSERT_EQ(c.earlier(key).outcome, members::MemberOutcome::Done);
        // Stopped between the bill's commit and the member's mark.
        m_inst.Run(QStringLiteral("update tbl_Member_Posting set nState=0, dtFinished=NULL where strPostingKey=?"),
                   {key}, m_inst.MemberDb());
        // The mark and the member must tell the same story, so the credit goes together with the
        // finished state. The statement names no member and lowers the column for the whole table;
        // only the member under test is set up again and read back.
        m_inst.Run(QString::fromLatin1(c.takeBack), {}, m_inst.MemberDb());

        const members::MemberResult used = c.use();
        // This outcome depends on the order of the steps. Without the completion first, the stored
        // credit is 0 and neither 5 uses nor 30 points could be taken.
        EXPECT_EQ(used.outcome, members::MemberOutcome::Done) << members::MemberOutcomeText(used).toStdString();
        EXPECT_EQ(m_inst.Member(number), QString::fromLatin1(c.after));
        // MemberCount returns the first value of the row, which here is a state and not a number
        // of rows. Asking by key makes sure that it is the earlier posting that was completed.
        EXPECT_EQ(m_inst.MemberCount(QStringLiteral("select nState from tbl_Member_Posting where strPostingKey=?"),
                                     {key}),
                  int(TwoDatabasePosting::Completed));
    }
}

// ---- Month cards ------------------------------------------------------------

struct MonthCase {
    const char* name;
    // The moment the posting is told it is now, in place of the desk's real time, so that the
    // results do not depend on the day of the run.
    const char* now;
    members::PaidMonth choice;
    // Start and end of the window stored before the top-up. The end is the first moment of the
    // month after the last one paid.
    const char* from;
    const char* to;
    // The paid month as "yyyy-MM", expected both in the posting's result and in the top-up's
    // record.
    const char* paid;
    const char* window; // "from|to" after the top-up
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MonthCase. It makes a failure show the name of the case; without it the struct would be printed
// as raw bytes.
void PrintTo(const MonthCase& c, std::ostream* out)
{
    *out << c.name;
}

using testsupport::At;

// Has no SetUp of its own: the parameter is a pair of engine and case, so the test makes its
// installation itself.
class MonthTopUpTest : public ::testing::TestWithParam<std::tuple<Engine, MonthCase>> {};

TEST_P(MonthTopUpTest, FixedDatesMoveTheStoredWindow)
{
    const auto& [engine, c] = GetParam();
    MemberInstallation inst;
    if (!inst.Make(engine))
        GTEST_SKIP() << "no database for this engine";
    inst.Run(QStringLiteral("update tbl_Member_Manage set Dateyxks=?,Dateyxjs=? where strMemberNumber='80001'"),
             {At(c.from), At(c.to)}, inst.MemberDb());
    members::MonthTopUpInput input;
    input.key = members::NewPostingKey(QStringLiteral("monthtopup"));
    input.memberNo = QStringLiteral("80001");
    input.choice = c.choice;
    input.cash = 200;
    input.desk = inst.Desk();
    // Must come after the whole desk is copied, or the copy would put the real time back.
    input.desk.now = At(c.now);
    const members::MemberResult result = members::TopUpMonth(*inst.Db(), *inst.MemberDb(), input);
    ASSERT_EQ(result.outcome, members::MemberOutcome::Done) << members::MemberOutcomeText(result).toStdString();
    EXPECT_EQ(result.window.PaidMonthText(), QString::fromLatin1(c.paid));
    // The stored window covers all the months paid, while strykczyf below names only the month
    // this top-up paid for. The two differ when an earlier window still holds.
    EXPECT_EQ(inst.Rows(QStringLiteral("select Dateyxks,Dateyxjs from tbl_Member_Manage where strMemberNumber='80001'")),
              QStringList{QString::fromLatin1(c.window)});
    EXPECT_EQ(inst.Rows(QStringLiteral("select strykczyf,fczje,strCzr,nMemberID from tbl_hy_ykczjl")),
              QStringList{QString::fromLatin1(c.paid) + QStringLiteral("|200.00|admin|1")});
    EXPECT_EQ(inst.MainRows(QStringLiteral("select strczlx,ffkje,fxj,fyhk from tbl_jz_skjl")),
              QStringList{"会员卡冲值|200.00|200.00|0.00"});
}

// Each case runs on each engine. After an ended window the start moves to the first of the paid
// month: on 2024-12-10, this month gives 2024-12-01 to 2025-01-01 and next month 2025-01-01 to
// 2025-02-01. While the window holds, its start stays and only the end moves, to 2025-02-01. An
// end that already lies later, 2025-06-01, is not pulled back when March is paid.
INSTANTIATE_TEST_SUITE_P(
    Dates, MonthTopUpTest,
    ::testing::Combine(
        ::testing::ValuesIn(testsupport::AllEngines()),
        ::testing::Values(
            MonthCase{"ThisMonthAfterAnEndedWindow", "2024-12-10 12:00:00", members::PaidMonth::ThisMonth,
                      "2024-10-01 00:00:00", "2024-11-01 00:00:00", "2024-12",
                      "2024-12-01 00:00:00|2025-01-01 00:00:00"},
            MonthCase{"NextMonthAfterAnEndedWindow", "2024-12-10 12:00:00", members::PaidMonth::NextMonth,
                      "2024-10-01 00:00:00", "2024-11-01 00:00:00", "2025-01",
                      "2025-01-01 00:00:00|2025-02-01 00:00:00"},
            MonthCase{"NextMonthWhileTheWindowHolds", "2024-12-10 12:00:00", members::PaidMonth::NextMonth,
                      "2024-12-01 00:00:00", "2025-01-01 00:00:00", "2025-01",
                      "2024-12-01 00:00:00|2025-02-01 00:00:00"},
            MonthCase{"ThisMonthKeepsALaterEnd", "2025-03-10 09:00:00", members::PaidMonth::ThisMonth,
                      "2025-03-01 00:00:00", "2025-06-01 00:00:00", "2025-03",
                      "2025-03-01 00:00:00|2025-06-01 00:00:00"})),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so a new case needs a name
        // without spaces or dashes.
        return testsupport::EngineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

// Borrows SetUp and the installation from the count card fixture. The tests of the base suite are
// not inherited with them.
class MonthCardTest : public CountCardTest {};

TEST_P(MonthCardTest, TopUpThroughTheDialogThenUsesWhileTheWindowHolds)
{
    // A window that ended: the month card's use finds nobody.
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set Dateyxks=?,Dateyxjs=? where strMemberNumber='80001'"),
               {At("2020-01-01 00:00:00"), At("2020-02-01 00:00:00")}, m_inst.MemberDb());
    platform::MessageBoxScript boxes;
    {
        platform::ModalScript modals;
        AnswerPassword(modals);
        CDlgHyykxfX dlg;
        dlg.OnInitDialog();
        Type(Edit(dlg, 1061), QStringLiteral("80001"));
        EXPECT_FALSE(dlg.MemberLoaded());
        // No prompt was opened: the ended window turns the member away before a password is asked
        // for.
        EXPECT_EQ(modals.Count(QStringLiteral("CDlgSrkl")), 0);
    }
    {
        CDlgHyYkcz dlg;
        dlg.OnInitDialog();
        Type(Edit(dlg, 1014), QStringLiteral("80001"));
        ASSERT_TRUE(dlg.MemberLoaded());
        // Unlike the use, the top-up has to load a member whose window has ended, since that is
        // the one who comes to renew. It shows the old window as it is stored.
        EXPECT_EQ(Edit(dlg, 1373)->text(), QStringLiteral("2020-01-01至2020-02-01"));
        // The choice is left untouched; the window checked below shows that the first entry, this
        // month, is what the dialog starts with.
        auto* month = dlg.findChild<QComboBox*>(QStringLiteral("1375"));
        ASSERT_EQ(month->count(), 2);
        EXPECT_EQ(month->itemText(0), QStringLiteral("本月"));
        EXPECT_EQ(month->itemText(1), QStringLiteral("下月"));
        Edit(dlg, 1001)->setText(QStringLiteral("300"));
        dlg.OnTopUp();
        EXPECT_EQ(dlg.result(), IDOK);
    }
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    // The expected month is worked out from the desk's clock, which the posting goes by as well,
    // and not from fixed dates as in the test above.
    const QDate today = m_inst.Desk().now.date();
    const QDate first(today.year(), today.month(), 1);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select Dateyxks,Dateyxjs from tbl_Member_Manage where strMemberNumber='80001'")),
              QStringList{platform::FormatDateTime(first.startOfDay()) + u'|'
                          + platform::FormatDateTime(first.addMonths(1).startOfDay())});
    EXPECT_TRUE(m_inst.Printed().contains(QStringLiteral("月卡充值\n卡号:80001\n姓名:张三\n充值月份:%1\n现金:300.00\n")
                                              .arg(first.toString(QStringLiteral("yyyy-MM")))))
        << m_inst.Printed().toStdString();

    // Now the use finds the member, after the password, as often as it is used.
    for (int use = 0; use < 2; ++use) {
        platform::ModalScript modals;
        AnswerPassword(modals);
        CDlgHyykxfX dlg;
        dlg.OnInitDialog();
        Type(Edit(dlg, 1061), QStringLiteral("80001"));
        ASSERT_TRUE(dlg.MemberLoaded());
        dlg.OnOK();
        EXPECT_EQ(dlg.result(), IDOK);
    }
    // Two uses leave two records, and the second is not refused: a month card is bounded by its
    // window and not by a count.
    EXPECT_EQ(m_inst.MemberCount(QStringLiteral("select count(*) from tbl_hy_ykxfjl where nMemberID=1")), 2);

    CDlgHycxykcz topUps;
    topUps.StartPicker()->setDateTime(m_inst.Desk().now.addDays(-1));
    topUps.EndPicker()->setDateTime(m_inst.Desk().now.addDays(1));
    topUps.OnQuery();
    testsupport::AwaitOpeningReads(&topUps);
    ASSERT_EQ(ListRows(topUps.List()).size(), 1);
    EXPECT_TRUE(ListRows(topUps.List()).front().startsWith(
        QStringLiteral("80001|张三|%1|300.00|").arg(first.toString(QStringLiteral("yyyy-MM")))));
    CDlgHycxYkxf uses;
    uses.StartPicker()->setDateTime(m_inst.Desk().now.addDays(-1));
    uses.EndPicker()->setDateTime(m_inst.Desk().now.addDays(1));
    uses.OnQuery();
    testsupport::AwaitOpeningReads(&uses);
    EXPECT_EQ(ListRows(uses.List()).size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, CountCardTest, ::testing::ValuesIn(testsupport::AllEngines()), Name);
// A parameterized suite runs only where it is instantiated, so the derived suite needs this line
// even though its base has one.
INSTANTIATE_TEST_SUITE_P(Engines, MonthCardTest, ::testing::ValuesIn(testsupport::AllEngines()), Name);

} // namespace
