// Stored value through the member screens on both engines: the grade's
// 500/1.2 recharge, a card payment of 30 from 100, their refusals, and
// both postings broken at every statement and commit (all or nothing, and
// pressing again posts once).

#include "MembersFixture.h"

#include <DatabaseHolder.h>

#include <members/DlgMemXiaofei.h>
#include <members/DlgMemcz.h>
#include <members/DlgSrkl.h>
#include <members/MemberPostings.h>

#include <Tablor/AdoError.h>
#include <Tablor/FaultInjection.h>
#include <Varnik/TwoDatabasePosting.h>

#include <platform/ModalRunner.h>

namespace {

using namespace memberstest;

// Fixture run once per engine. Each test owns a fresh MemberInstallation whose grade 1 recharges
// 500 at a ratio of 1.2, so the expected balances below follow from that ratio. CardPaymentTest
// and StoredValueFaultTest derive from it and inherit the same grade.
class StoredValueTest : public ::testing::TestWithParam<Engine> {
protected:
    // A GTEST_SKIP here also keeps the test body from running, so no test has to check again
    // whether its engine has a database. The grade is changed before any dialog opens.
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
        // Grade 金卡: a standard recharge of 500 credited at 1.2.
        m_inst.Run(QStringLiteral("update tbl_MemberGrade_Manage set fChuzhijine=500,fzheduibili=1.2 "
                                  "where nMemberGradeID=1"),
                   {}, m_inst.MemberDb());
    }

    // The recharge dialog with 80001 loaded from the typed number.
    std::unique_ptr<CDlgMemcz> OpenRecharge()
    {
        // Typing the number is what loads the member, so tests must prepare grade, balance and
        // journal rows before calling this. A test that needs the member then checks
        // MemberLoaded() itself.
        auto dlg = std::make_unique<CDlgMemcz>();
        dlg->OnInitDialog();
        Type(Edit(*dlg, 1014), QStringLiteral("80001"));
        return dlg;
    }

    // Payment records of the main database in posting order, one string per row with the columns
    // joined by "|". Empty columns stay as empty fields: in "0.00||0.00" the middle one is the
    // empty fkh.
    QStringList PaymentRows()
    {
        return m_inst.MainRows(QStringLiteral("select nlxbh,strczlx,ffkje,fxj,fdjq,fhyk,fkh,fyhk,strdjh,nzhindex,strdlzh,"
                                              "strbz,nxtlbIndex from tbl_jz_skjl order by nskjlsy"));
    }
    // The member's movements, in the order they were recorded. strdm, the last column, holds the
    // hotel's name in these tests. fChangeMoney is the amount paid, not the amount credited.
    QStringList MovementRows()
    {
        return m_inst.Rows(QStringLiteral("select nMemberID,strMemberNumber,strMemberName,strcz,fChangeMoney,"
                                          "fRemainMoney,nUserID,strdlzh,strdm from tbl_Member_Consume_Record "
                                          "order by nMCR_RecordID"));
    }

    MemberInstallation m_inst;
};

TEST_P(StoredValueTest, GradeRechargeOf500At1Point2Credits600)
{
    platform::MessageBoxScript boxes;
    auto dlg = OpenRecharge();
    ASSERT_TRUE(dlg->MemberLoaded());
    EXPECT_EQ(Edit(*dlg, 1023)->text(), QStringLiteral("张三"));
    EXPECT_EQ(Edit(*dlg, 1037)->text(), QStringLiteral("1500.00"));
    EXPECT_EQ(Edit(*dlg, 1035)->text(), QStringLiteral("500.00"));
    EXPECT_EQ(Edit(*dlg, 1001)->text(), QStringLiteral("500.00"));
    EXPECT_EQ(Edit(*dlg, 1036)->text(), QStringLiteral("0.00"));
    // Once a member is loaded the number is locked, so the amounts on screen cannot end up
    // belonging to another member.
    EXPECT_FALSE(Edit(*dlg, 1014)->isEnabled());

    dlg->OnRecharge();
    // The streamed text is evaluated only when the expectation fails. That is what makes front()
    // valid here: on success the list is empty, on failure it has at least one entry.
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(dlg->result(), IDOK);
    EXPECT_EQ(m_inst.Member(QStringLiteral("80001")), QStringLiteral("2100.00|120.00|0.00|0"));
    // The third amount-like field is the balance after the movement: 500.00 paid, 2100.00 left.
    // The single-element list also proves that just one movement was written.
    EXPECT_EQ(MovementRows(), QStringList{"1|80001|张三|冲值|500.00|2100.00|1|admin|示例酒店"});
    EXPECT_EQ(PaymentRows(), QStringList{"2|会员卡冲值|500.00|500.00|0.00|0.00||0.00||1|admin||2"});
}

// A posting of before credits waited for the decision, left half-done
// with its credit spent since: it cannot be undone, so the member's next
// posting goes on and the operator is told the member and the shortfall.
TEST_P(StoredValueTest, AnUndoThatCannotBeCoveredIsShownWithTheMembersNextPosting)
{
    // A balance of 30 is less than the 100 which the old journal row had already credited. Undoing
    // it would leave 30 - 100 = -70, hence the shortfall of 70.00 in the message.
    m_inst.SetMember(QStringLiteral("80001"), 30, 120, 0);
    // nState 0 is the pending state and nCreditLater 0 marks a posting whose credit went to the
    // balance at once. The key differs from the one the dialog uses, so this row is another event
    // and not a repeat of the new recharge.
    m_inst.Run(QStringLiteral("insert into tbl_Member_Posting (strPostingKey, strPostingToken, nState, "
                              "strMemberNumber, fRemainChange, fIntegralChange, fxnczChange, nUsesChange, "
                              "strWindowChange, strRows, nCreditLater) "
                              "values ('recharge:old', 'old-token', 0, '80001', 100, 0, 0, 0, '', '', 0)"),
               {}, m_inst.MemberDb());
    platform::MessageBoxScript boxes;
    auto dlg = OpenRecharge();
    ASSERT_TRUE(dlg->MemberLoaded());
    dlg->OnRecharge();
    // Comparing the whole list proves that the message is shown once and that no second box
    // reports the recharge itself.
    EXPECT_EQ(boxes.Texts(),
              std::vector<QString>{QStringLiteral("会员80001有一笔未完成的记账不能撤销（储值差70.00），已保留待处理。")});
    EXPECT_EQ(dlg->result(), IDOK);
    // The new recharge is credited in full on the untouched balance: 30 + 600 = 630. The old 100
    // is neither taken back nor added again.
    EXPECT_EQ(m_inst.Member(QStringLiteral("80001")), QStringLiteral("630.00|120.00|0.00|0"));
    // The journal row must remain pending. Marking it undone or finished would lose the record of
    // the 70.00 that still has to be dealt with.
    EXPECT_EQ(m_inst.MemberCount(QStringLiteral("select nState from tbl_Member_Posting where strPostingKey=?"),
                                 {QStringLiteral("recharge:old")}),
              int(TwoDatabasePosting::Pending));
}

// The recharge amount stays at the proposed 500 and has to equal cash plus card. 300 + 100 = 400
// is refused, 300 + 200 = 500 is posted.
TEST_P(StoredValueTest, RechargeSplitBetweenCashAndCardMustAddUp)
{
    platform::MessageBoxScript boxes;
    auto dlg = OpenRecharge();
    Edit(*dlg, 1001)->setText(QStringLiteral("300"));
    Edit(*dlg, 1036)->setText(QStringLiteral("100"));
    dlg->OnRecharge();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("冲值金额不平衡！")});
    EXPECT_EQ(m_inst.Member(QStringLiteral("80001")), QStringLiteral("1500.00|120.00|0.00|0"));
    EXPECT_TRUE(PaymentRows().isEmpty());

    // The same dialog is used again after the refusal, which shows that the operator can correct
    // one field and press again without reloading the member.
    boxes.Clear();
    Edit(*dlg, 1036)->setText(QStringLiteral("200"));
    dlg->OnRecharge();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(m_inst.Member(QStringLiteral("80001")), QStringLiteral("2100.00|120.00|0.00|0"));
    // The split reaches the payment record: 300.00 in fxj and 200.00 in fyhk, together the 500.00
    // of ffkje. The credit depends on the total, so the balance is again 2100.00.
    EXPECT_EQ(PaymentRows(), QStringList{"2|会员卡冲值|500.00|300.00|0.00|0.00||200.00||1|admin||2"});
}

TEST_P(StoredValueTest, RechargeWithoutAValidGradeRatioIsRefused)
{
    // Zero would credit nothing for the money taken and a negative ratio would reduce the balance,
    // so both must be refused. One installation serves both rounds because a refusal writes
    // nothing.
    for (const char* ratio : {"0", "-1"}) {
        SCOPED_TRACE(ratio);
        m_inst.Run(QStringLiteral("update tbl_MemberGrade_Manage set fzheduibili=? where nMemberGradeID=1"),
                   {QString::fromLatin1(ratio).toDouble()}, m_inst.MemberDb());
        // The script and the dialog are created anew in each round, after the ratio is changed, so
        // the dialog cannot still hold the previous ratio and the boxes of one round do not count
        // in the next.
        platform::MessageBoxScript boxes;
        auto dlg = OpenRecharge();
        dlg->OnRecharge();
        EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("该会员级别没有折兑比例，不能冲值")});
        EXPECT_NE(dlg->result(), IDOK);
    }
    // A member whose grade is gone proposes no amount and is refused too.
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set iMemberGradeID=99 where strMemberNumber='80001'"), {},
               m_inst.MemberDb());
    platform::MessageBoxScript boxes;
    auto dlg = OpenRecharge();
    EXPECT_EQ(Edit(*dlg, 1035)->text(), QStringLiteral("0.00"));
    // Amount and cash are both set to 100 so that they balance. The refusal can then come only
    // from the missing ratio, not from a zero or uneven amount.
    Edit(*dlg, 1035)->setText(QStringLiteral("100"));
    Edit(*dlg, 1001)->setText(QStringLiteral("100"));
    dlg->OnRecharge();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("该会员级别没有折兑比例，不能冲值")});
    EXPECT_EQ(m_inst.Member(QStringLiteral("80001")), QStringLiteral("1500.00|120.00|0.00|0"));
    EXPECT_TRUE(PaymentRows().isEmpty());
    EXPECT_TRUE(MovementRows().isEmpty());
}

TEST_P(StoredValueTest, PrintedVoucherShowsTheBalanceTheRechargeWritesAndEscapeRecharges)
{
    platform::MessageBoxScript boxes;
    auto dlg = OpenRecharge();
    dlg->OnPrintVoucher();
    EXPECT_TRUE(boxes.Boxes().empty());
    const QString printed = m_inst.Printed();
    EXPECT_TRUE(printed.contains(QStringLiteral("会员卡冲值凭证\n"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("当前金额:1500.00\n现金冲值:500.00\n信用卡冲值:0.00\n冲值金额:500.00\n"
                                                "余额:2100.00\n")))
        << printed.toStdString();
    // After printing the amount is locked, since a later change would make the posting differ from
    // the paper already handed out.
    EXPECT_FALSE(Edit(*dlg, 1035)->isEnabled());

    // "修改" opens the amounts again and leaves a line in the operation log.
    dlg->OnModify();
    EXPECT_TRUE(Edit(*dlg, 1035)->isEnabled());
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj=?"),
                           {QStringLiteral("修改冲值信息,编号80001,姓名张三")}),
              1);

    // Once printed, leaving the dialog is the recharge.
    dlg->reject();
    // reject() is the way Escape closes a dialog, yet the result is IDOK here: with a voucher
    // printed, leaving must post the money that the paper confirms.
    EXPECT_EQ(dlg->result(), IDOK);
    EXPECT_EQ(m_inst.Member(QStringLiteral("80001")), QStringLiteral("2100.00|120.00|0.00|0"));
}

TEST_P(StoredValueTest, AmountsThatAreNoAmountsAreRefusedBeforeAnythingIsWritten)
{
    // Besides plain garbage the list holds texts that a simple conversion to double accepts: "1e3"
    // would be 1000, "nan" passes many comparisons unnoticed, and "12.345" has a third decimal
    // that money cannot hold.
    for (const char* text : {"abc", "-5", "1e3", "nan", "12.345"}) {
        SCOPED_TRACE(text);
        platform::MessageBoxScript boxes;
        auto dlg = OpenRecharge();
        Edit(*dlg, 1035)->setText(QString::fromLatin1(text));
        dlg->OnRecharge();
        // Only the number of boxes is checked, not their text: exactly one message per refused
        // amount, whatever its wording.
        EXPECT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_NE(dlg->result(), IDOK);
    }
    // Checked once after the loop, which is enough because any write in any round would still show
    // here.
    EXPECT_EQ(m_inst.Member(QStringLiteral("80001")), QStringLiteral("1500.00|120.00|0.00|0"));
    EXPECT_TRUE(PaymentRows().isEmpty());
}

// ---- Card payment ---------------------------------------------------------

class CardPaymentTest : public StoredValueTest {
protected:
    // The payment dialog with 80001 loaded after its password.
    std::unique_ptr<CDlgMemXiaofei> OpenPayment(platform::ModalScript& modals, bool rightPassword = true)
    {
        // The handler must be registered before the number is typed, because typing opens the
        // password prompt. rightPassword is captured by value since the handler stays in the
        // caller's script after this function has returned.
        modals.On<CDlgSrkl>([rightPassword](CDlgSrkl& prompt) {
            prompt.findChild<QLineEdit*>(QStringLiteral("1241"))
                ->setText(rightPassword ? QStringLiteral("123456") : QStringLiteral("654321"));
            // The real OnOK checks the password, so the handler reports what the prompt decided.
            // With a wrong password the prompt is not accepted and the handler answers IDCANCEL,
            // like an operator giving up.
            prompt.OnOK();
            return prompt.result() == QDialog::Accepted ? IDOK : IDCANCEL;
        });
        auto dlg = std::make_unique<CDlgMemXiaofei>();
        dlg->OnInitDialog();
        Type(Edit(*dlg, 1061), QStringLiteral("80001"));
        return dlg;
    }
};

// Paying 30 moves three values at once: the balance 100 - 30 = 70, the points 120 + 30 = 150, and
// the virtual value 50 - 30 = 20.
TEST_P(CardPaymentTest, ThirtyFromAHundred)
{
    m_inst.SetMember(QStringLiteral("80001"), 100, 120, 50);
    platform::MessageBoxScript boxes;
    platform::ModalScript modals;
    auto dlg = OpenPayment(modals);
    ASSERT_TRUE(dlg->MemberLoaded());
    EXPECT_EQ(Edit(*dlg, 1063)->text(), QStringLiteral("100.00"));
    Edit(*dlg, 1059)->setText(QStringLiteral("30"));
    dlg->OnOK();
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(dlg->result(), IDOK);

    EXPECT_EQ(m_inst.Member(QStringLiteral("80001")), QStringLiteral("70.00|150.00|20.00|0"));
    EXPECT_EQ(MovementRows(), QStringList{"1|80001|张三|消费|30.00|70.00|1|admin|示例酒店"});
    // A card payment also leaves a row in tbl_member_xfb, beside the movement and the payment
    // record. Here its strxsry is empty.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nMemberID,strMemberNumber,strMemberName,strdm,strxsry,fxfje "
                                         "from tbl_member_xfb")),
              QStringList{"1|80001|张三|示例酒店||30.00"});
    // The 30.00 stands in fhyk with the card number in fkh, while cash and bank card stay at 0.00.
    // A recharge fills fxj or fyhk instead.
    EXPECT_EQ(PaymentRows(), QStringList{"2|会员卡消费|30.00|0.00|0.00|30.00|80001|0.00||1|admin||2"});
}

// Calls the posting directly, without the dialog. The virtual value starts at 0 and ends at 0 - 30
// = -30.00: unlike the balance, it has no floor at zero and does not block a payment.
TEST_P(CardPaymentTest, VirtualValueFallsWithThePaymentBelowZero)
{
    m_inst.SetMember(QStringLiteral("80001"), 100, 0, 0);
    members::CardPaymentInput input;
    input.key = members::NewPostingKey(QStringLiteral("memberpay"));
    input.memberNo = QStringLiteral("80001");
    input.amount = 30;
    input.desk = m_inst.Desk();
    EXPECT_EQ(members::PayFromCard(*m_inst.Db(), *m_inst.MemberDb(), input).outcome, members::MemberOutcome::Done);
    EXPECT_EQ(m_inst.Member(QStringLiteral("80001")), QStringLiteral("70.00|30.00|-30.00|0"));
}

// The main database held by another workstation past the busy wait: the
// payment is refused within the one bound of the whole posting, the
// member's money is back before the refusal, and no journal row waits.
TEST_P(CardPaymentTest, AHeldMainDatabaseRefusesThePaymentInTimeWithTheMemberWhole)
{
    if (GetParam() != Engine::SQLite)
        GTEST_SKIP() << "only SQLite's write lock holds the whole database";
    m_inst.SetMember(QStringLiteral("80001"), 100, 120, 50);
    members::CardPaymentInput input;
    input.key = members::NewPostingKey(QStringLiteral("memberpay"));
    input.memberNo = QStringLiteral("80001");
    input.amount = 30;
    input.desk = m_inst.Desk();
    // Declared outside the lambda so that the result can be examined once the lock is released and
    // ReturnsWhileHeld has returned.
    members::MemberResult paid;
    EXPECT_TRUE(testsupport::ReturnsWhileHeld(m_inst.MainConnectionString(), [&] {
        paid = members::PayFromCard(*m_inst.Db(), *m_inst.MemberDb(), input);
    }));
    EXPECT_NE(paid.outcome, members::MemberOutcome::Done);
    EXPECT_TRUE(paid.message.contains(tablor::DatabaseBusyText())) << paid.message.toStdString();
    // pending must be false: the member's side was already put back, so the caller has nothing
    // left open to report. The count of pending journal rows below confirms this in the database.
    EXPECT_FALSE(paid.pending);
    EXPECT_EQ(m_inst.Member(QStringLiteral("80001")), QStringLiteral("100.00|120.00|50.00|0"));
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_Member_Posting where nState=?"),
                           {int(TwoDatabasePosting::Pending)}, m_inst.MemberDb()),
              0);
    EXPECT_TRUE(PaymentRows().isEmpty());
    EXPECT_TRUE(MovementRows().isEmpty());
}

// Two limits are tested from both sides. With a balance of 20, 20.01 is one cent too much and 20
// is accepted; 0 and -10 fall below the smallest amount of 0.01 and get the range message instead.
TEST_P(CardPaymentTest, PaymentsAboveTheBalanceOrOfNothingAreRefused)
{
    m_inst.SetMember(QStringLiteral("80001"), 20, 120, 0);
    struct Case {
        const char* amount;
        QString message;
    };
    const Case cases[] = {{"50", QStringLiteral("储值金额不足")},
                          {"20.01", QStringLiteral("储值金额不足")},
                          {"0", QStringLiteral("请输入一个介于0.01和99999999.99之间的数字。")},
                          {"-10", QStringLiteral("请输入一个介于0.01和99999999.99之间的数字。")}};
    // Each case opens its own dialog and loads the member again. The balance of 20 holds for all
    // four because none of them posts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        platform::MessageBoxScript boxes;
        platform::ModalScript modals;
        auto dlg = OpenPayment(modals);
        Edit(*dlg, 1059)->setText(QString::fromLatin1(c.amount));
        dlg->OnOK();
        EXPECT_EQ(boxes.Texts(), std::vector<QString>{c.message});
        EXPECT_NE(dlg->result(), IDOK);
    }
    EXPECT_EQ(m_inst.Member(QStringLiteral("80001")), QStringLiteral("20.00|120.00|0.00|0"));
    EXPECT_TRUE(PaymentRows().isEmpty());
    EXPECT_TRUE(MovementRows().isEmpty());

    // The whole balance is accepted and leaves nothing.
    platform::MessageBoxScript boxes;
    platform::ModalScript modals;
    auto dlg = OpenPayment(modals);
    Edit(*dlg, 1059)->setText(QStringLiteral("20"));
    dlg->OnOK();
    // 20 - 20 = 0.00, the points rise to 120 + 20 = 140, and the virtual value falls to -20.00.
    EXPECT_EQ(m_inst.Member(QStringLiteral("80001")), QStringLiteral("0.00|140.00|-20.00|0"));
}

TEST_P(CardPaymentTest, APasswordPromptCancelledLoadsNobody)
{
    platform::MessageBoxScript boxes;
    platform::ModalScript modals;
    // The handler answers without touching the prompt, as if the operator had cancelled at once.
    // No message box belongs to this path, which the single text expected further down also
    // proves.
    modals.On<CDlgSrkl>([](CDlgSrkl&) { return IDCANCEL; });
    CDlgMemXiaofei dlg;
    dlg.OnInitDialog();
    Type(Edit(dlg, 1061), QStringLiteral("80001"));
    EXPECT_FALSE(dlg.MemberLoaded());
    EXPECT_FALSE(Button(dlg, 1)->isEnabled());

    // A wrong password keeps the prompt open; the operator gives up.
    platform::ModalScript wrong;
    auto loaded = OpenPayment(wrong, false);
    EXPECT_FALSE(loaded->MemberLoaded());
    // The list covers the whole test so far: one message from the wrong password, none from the
    // cancelled prompt before it.
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("验证口令不正确")});

    // A member without a password is loaded without a prompt.
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set strMemberPassword='' where strMemberNumber='80002'"), {},
               m_inst.MemberDb());
    platform::ModalScript none;
    CDlgMemXiaofei second;
    second.OnInitDialog();
    Type(Edit(second, 1061), QStringLiteral("80002"));
    EXPECT_TRUE(second.MemberLoaded());
    // Loading alone would not show that the prompt was left out, so the script's count of opened
    // CDlgSrkl dialogs is checked as well.
    EXPECT_EQ(none.Count(QStringLiteral("CDlgSrkl")), 0);
}

// The printed balance is worked out from the amount typed, 100.00 - 30.00 = 70.00, while the
// stored member stays at 100.00: printing a payment voucher posts nothing.
TEST_P(CardPaymentTest, VoucherShowsTheBalanceAfterTheAmountTyped)
{
    m_inst.SetMember(QStringLiteral("80001"), 100, 120, 0);
    platform::MessageBoxScript boxes;
    platform::ModalScript modals;
    auto dlg = OpenPayment(modals);
    Edit(*dlg, 1059)->setText(QStringLiteral("30"));
    dlg->OnPrint();
    const QString printed = m_inst.Printed();
    EXPECT_TRUE(printed.contains(QStringLiteral("会员卡消费凭证\n---------------------------------\n姓    名:张三\n"
                                                "No.   :80001\n消费金额:30.00\n消费后余额:70.00\n")))
        << printed.toStdString();
    EXPECT_EQ(m_inst.Member(QStringLiteral("80001")), QStringLiteral("100.00|120.00|0.00|0"));
}

// ---- Broken postings ------------------------------------------------------

class StoredValueFaultTest : public StoredValueTest {
protected:
    // Takes the key from the caller because the key is the identity of the event. The same key
    // stands for pressing again, a new key for a new recharge. Cash equals the amount, so the
    // input always balances.
    members::RechargeInput Recharge(const QString& key)
    {
        members::RechargeInput input;
        input.key = key;
        input.memberNo = QStringLiteral("80001");
        input.amount = 500;
        input.cash = 500;
        input.desk = m_inst.Desk();
        return input;
    }
    // "balance|movements|payments".
    QString State()
    {
        return m_inst.Rows(QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber='80001'"))
                   .join(QString())
               + QStringLiteral("|%1|%2")
                     .arg(m_inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Consume_Record")))
                     .arg(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")));
    }
};

// A clean run measures how many statements a recharge takes, then each round breaks one of them.
// Every round ends with exactly one more recharge posted, so the expected figures can be derived
// from n.
TEST_P(StoredValueFaultTest, RechargeBrokenAtEveryStatementIsAllOrNothingAndPressingAgainPostsOnce)
{
    // The desk's time is read before the posting, as the dialog reads it:
    // the statements broken are the posting's own.
    const members::RechargeInput first = Recharge(members::NewPostingKey("recharge"));
    tablor::testing::ClearFaults();
    ASSERT_EQ(members::Recharge(*m_inst.Db(), *m_inst.MemberDb(), first).outcome, members::MemberOutcome::Done);
    const int statements = tablor::testing::StatementsRun();
    // Guards the loop: if the counter did not work and returned 0, the loop would not run and the
    // test would pass without testing anything.
    ASSERT_GT(statements, 8);

    double balance = 2100;
    for (int n = 1; n <= statements; ++n) {
        SCOPED_TRACE("statement " + std::to_string(n));
        platform::MessageBoxScript boxes;
        const QString key = members::NewPostingKey(QStringLiteral("recharge"));
        // The input is built before the faults are armed, so the statements that Desk() runs are
        // not counted and statement n belongs to the posting.
        const members::RechargeInput input = Recharge(key);
        tablor::testing::ClearFaults();
        tablor::testing::FailStatement(n);
        const members::MemberResult broken = members::Recharge(*m_inst.Db(), *m_inst.MemberDb(), input);
        tablor::testing::ClearFaults();
        const int done = (n + 1) - (broken.outcome == members::MemberOutcome::Done ? 0 : 1);
        // One recharge precedes the loop and each earlier round added one, so n rows exist before
        // round n. For n = 1 this is "2100.00|1|1", and "2700.00|2|2" afterwards.
        const QString before = QString::asprintf("%.2f|%d|%d", balance, n, n);
        const QString after = QString::asprintf("%.2f|%d|%d", balance + 600, n + 1, n + 1);
        // A broken statement need not fail the recharge. Either outcome is accepted, but the state
        // must agree with the outcome reported: Done with everything posted, anything else with
        // nothing posted.
        EXPECT_EQ(State(), broken.outcome == members::MemberOutcome::Done ? after : before) << done;
        // The same event pressed again: posted once.
        EXPECT_EQ(members::Recharge(*m_inst.Db(), *m_inst.MemberDb(), Recharge(key)).outcome,
                  members::MemberOutcome::Done);
        EXPECT_EQ(State(), after);
        balance += 600;
    }
}

TEST_P(StoredValueFaultTest, CardPaymentBrokenAtEachCommitIsAllOrNothingAndPressingAgainPostsOnce)
{
    m_inst.SetMember(QStringLiteral("80001"), 1000, 0, 0);
    // Each round breaks a different commit and ends with one payment of 100 posted. For n = 2 the
    // state before is "900.00|1|1" and after it "800.00|2|2".
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE("commit " + std::to_string(n));
        platform::MessageBoxScript boxes;
        members::CardPaymentInput input;
        input.key = members::NewPostingKey(QStringLiteral("memberpay"));
        input.memberNo = QStringLiteral("80001");
        input.amount = 100;
        input.desk = m_inst.Desk();
        tablor::testing::ClearFaults();
        tablor::testing::FailCommit(n);
        const members::MemberResult broken = members::PayFromCard(*m_inst.Db(), *m_inst.MemberDb(), input);
        tablor::testing::ClearFaults();
        const QString before = QString::asprintf("%.2f|%d|%d", 1000.0 - 100 * (n - 1), n - 1, n - 1);
        const QString after = QString::asprintf("%.2f|%d|%d", 1000.0 - 100 * n, n, n);
        EXPECT_EQ(State(), broken.outcome == members::MemberOutcome::Done ? after : before);
        // The unchanged input carries the same key, so a payment that was already posted is
        // recognised and not taken twice.
        EXPECT_EQ(members::PayFromCard(*m_inst.Db(), *m_inst.MemberDb(), input).outcome, members::MemberOutcome::Done);
        EXPECT_EQ(State(), after);
    }
}

// A program that stopped between the two commits leaves the member's side
// pending; a later posting of any member event finishes or undoes it.
TEST_P(StoredValueFaultTest, ARechargeLeftBetweenTheCommitsIsUndoneByTheNextPosting)
{
    platform::MessageBoxScript boxes;
    tablor::testing::ClearFaults();
    const QString key = members::NewPostingKey(QStringLiteral("recharge"));
    // Count the statements of a recharge, then break the main commit and the undo after it.
    ASSERT_EQ(members::Recharge(*m_inst.Db(), *m_inst.MemberDb(), Recharge(members::NewPostingKey("recharge"))).outcome,
              members::MemberOutcome::Done);
    // The faults were cleared before the input was built, so any statements of Desk() are in this
    // number. The broken call below builds its input in the same place, after arming, and its
    // numbering therefore matches.
    const int statements = tablor::testing::StatementsRun();
    tablor::testing::ClearFaults();
    // Commit 2 is the main database's, after the member's side has been committed. Breaking the
    // undo as well keeps the posting from cleaning up after itself, which stands in for a program
    // that stopped.
    tablor::testing::FailCommit(2);
    tablor::testing::FailStatement(statements);
    const members::MemberResult halfDone = members::Recharge(*m_inst.Db(), *m_inst.MemberDb(), Recharge(key));
    tablor::testing::ClearFaults();
    ASSERT_EQ(halfDone.outcome, members::MemberOutcome::Failed);
    EXPECT_TRUE(halfDone.pending);
    EXPECT_TRUE(members::MemberOutcomeText(halfDone).contains(QStringLiteral("不会重复记账")));
    // The credit waits for the decision: nothing of it is spendable.
    EXPECT_EQ(State(), QStringLiteral("2100.00|2|1"));

    // The member's next posting, here paying the whole balance, resolves
    // the half-done recharge first: nothing is credited and nothing goes
    // below zero.
    members::CardPaymentInput pay;
    pay.key = members::NewPostingKey(QStringLiteral("memberpay"));
    pay.memberNo = QStringLiteral("80001");
    // The amount is exactly the balance without the waiting credit. If the recharge were credited,
    // 600 would remain; if the undo took away a credit that was never given, the result would be
    // -600.
    pay.amount = 2100;
    pay.desk = m_inst.Desk();
    ASSERT_EQ(members::PayFromCard(*m_inst.Db(), *m_inst.MemberDb(), pay).outcome, members::MemberOutcome::Done);
    EXPECT_EQ(TwoDatabasePosting(*m_inst.Db(), *m_inst.MemberDb()).JournalState(key), TwoDatabasePosting::Undone);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber='80001'")),
              QStringList{QStringLiteral("0.00")});
    // Two payment records: the first recharge and this card payment. The undone recharge has none.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 2);
    EXPECT_EQ(m_inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Posting where nState=0")), 0);
}

// ---- The operator's name, read with the posting ------------------------------

// 会员冲值 and 会员消费 through their dialogs while the posting's read of the
// operator's name fails: a lost session at that read (either engine), or on
// PostgreSQL the project's proxy resetting the desk's connection there.
// The desk is told once that nothing was saved, and nothing was: no money,
// no member record, no payment record. Pressing again posts once, every row
// naming the operator.
class OperatorNameReadTest : public ::testing::TestWithParam<std::tuple<Engine, NameReadFault>> {
protected:
    // The proxy case is ruled out before Make() so that no SQLite installation is built for
    // nothing. The grade is left as the installation has it, without the 500 at 1.2 of the other
    // fixture.
    void SetUp() override
    {
        if (std::get<1>(GetParam()) == NameReadFault::ProxyReset && std::get<0>(GetParam()) != Engine::PostgreSQL)
            GTEST_SKIP() << "a SQLite database has no network";
        if (!m_inst.Make(std::get<0>(GetParam())))
            GTEST_SKIP() << "no database for this engine";
    }
    NameReadFault Fault() const { return std::get<1>(GetParam()); }
    // "balance|points|member records|payment records as their operators".
    QString State()
    {
        return m_inst.Member(QStringLiteral("80001")) + QLatin1Char('|')
               + m_inst.Rows(QStringLiteral("select strdlzh from tbl_Member_Consume_Record order by nMCR_RecordID"))
                     .join(QLatin1Char(','))
               + QLatin1Char('|')
               + m_inst.MainRows(QStringLiteral("select strdlzh from tbl_jz_skjl order by nskjlsy")).join(QLatin1Char(','));
    }

    MemberInstallation m_inst;
};

TEST_P(OperatorNameReadTest, RechargeWhoseOperatorNameReadFailsPostsNothingAndTellsSoOnce)
{
    // Created before the dialog opens but armed only right before the button is pressed. The reads
    // for loading the member and for State() therefore succeed and the fault meets the posting.
    BrokenNameRead broken(m_inst, Fault());
    platform::MessageBoxScript boxes;
    auto dlg = std::make_unique<CDlgMemcz>();
    dlg->OnInitDialog();
    Type(Edit(*dlg, 1014), QStringLiteral("80001"));
    ASSERT_TRUE(dlg->MemberLoaded());
    Edit(*dlg, 1035)->setText(QStringLiteral("1000"));
    Edit(*dlg, 1001)->setText(QStringLiteral("1000"));
    const QString before = State();
    broken.Arm();
    dlg->OnRecharge();
    // Proves that the fault really hit the name read. Without this check, a refusal for another
    // reason could pass for the one tested.
    EXPECT_TRUE(broken.Struck());
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{tablor::ConnectionLostText()});
    EXPECT_NE(dlg->result(), IDOK);
    EXPECT_EQ(State(), before);

    boxes.Clear();
    // Pressed again in the same dialog without arming the fault anew, so the lost connection must
    // not leave the dialog or its posting unusable.
    dlg->OnRecharge();
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(dlg->result(), IDOK);
    // With this grade the credit equals the money paid: 1500 + 1000 = 2500. One "admin" on each
    // side shows a single posting in which both rows name the operator.
    EXPECT_EQ(State(), QStringLiteral("2500.00|120.00|0.00|0|admin|admin"));
}

// The payment counterpart, with the password prompt answered correctly so that the member is
// loaded before the fault is armed. After the second press: 100 - 30 = 70, 120 + 30 = 150, 0 - 30
// = -30.
TEST_P(OperatorNameReadTest, CardPaymentWhoseOperatorNameReadFailsPostsNothingAndTellsSoOnce)
{
    m_inst.SetMember(QStringLiteral("80001"), 100, 120, 0);
    BrokenNameRead broken(m_inst, Fault());
    platform::MessageBoxScript boxes;
    platform::ModalScript modals;
    modals.On<CDlgSrkl>([](CDlgSrkl& prompt) {
        prompt.findChild<QLineEdit*>(QStringLiteral("1241"))->setText(QStringLiteral("123456"));
        prompt.OnOK();
        return prompt.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    auto dlg = std::make_unique<CDlgMemXiaofei>();
    dlg->OnInitDialog();
    Type(Edit(*dlg, 1061), QStringLiteral("80001"));
    ASSERT_TRUE(dlg->MemberLoaded());
    Edit(*dlg, 1059)->setText(QStringLiteral("30"));
    const QString before = State();
    broken.Arm();
    dlg->OnOK();
    EXPECT_TRUE(broken.Struck());
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{tablor::ConnectionLostText()});
    EXPECT_NE(dlg->result(), IDOK);
    EXPECT_EQ(State(), before);

    boxes.Clear();
    dlg->OnOK();
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(dlg->result(), IDOK);
    EXPECT_EQ(State(), QStringLiteral("70.00|150.00|-30.00|0|admin|admin"));
}

// A desk whose account was removed in the back office while it was
// logged in posts nothing in a name that no longer exists.
TEST_P(StoredValueTest, RechargeByAnAccountThatIsGonePostsNothing)
{
    auto dlg = OpenRecharge();
    ASSERT_TRUE(dlg->MemberLoaded());
    Edit(*dlg, 1035)->setText(QStringLiteral("1000"));
    Edit(*dlg, 1001)->setText(QStringLiteral("1000"));
    const QString member = m_inst.Member(QStringLiteral("80001"));
    const QStringList payments = PaymentRows();
    // The account is deleted after the dialog has loaded the member. The running program still
    // holds the number in g_mainGlobal, so only a fresh read during the posting can notice that
    // the account is gone.
    m_inst.Run(QStringLiteral("delete from tbl_system_zhm where nzhindex=?"), {g_mainGlobal.m_nzhindex});
    platform::MessageBoxScript boxes;
    dlg->OnRecharge();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{CGlobal::OperatorGoneText()});
    EXPECT_NE(dlg->result(), IDOK);
    EXPECT_EQ(m_inst.Member(QStringLiteral("80001")), member);
    EXPECT_EQ(PaymentRows(), payments);
    EXPECT_EQ(m_inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_Consume_Record")), 0);
}

// Combine builds every pair of engine and fault; the pair of SQLite and proxy reset is skipped in
// SetUp.
INSTANTIATE_TEST_SUITE_P(Faults, OperatorNameReadTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::Values(NameReadFault::LostSession, NameReadFault::ProxyReset)),
                         [](const auto& info) {
                             // Both parts go into the name because test names within a suite must
                             // be unique, and the engine alone would appear twice.
                             return testsupport::EngineName(std::get<0>(info.param))
                                    + NameReadFaultName(std::get<1>(info.param));
                         });

// Derived fixtures do not inherit an instantiation: each one with TEST_P cases needs its own line,
// or its tests would not run for any engine.
INSTANTIATE_TEST_SUITE_P(Engines, StoredValueTest, ::testing::ValuesIn(testsupport::AllEngines()), Name);
INSTANTIATE_TEST_SUITE_P(Engines, CardPaymentTest, ::testing::ValuesIn(testsupport::AllEngines()), Name);
INSTANTIATE_TEST_SUITE_P(Engines, StoredValueFaultTest, ::testing::ValuesIn(testsupport::AllEngines()), Name);

} // namespace
