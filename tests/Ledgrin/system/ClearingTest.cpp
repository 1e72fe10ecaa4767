// Clearing old business data on both engines, on a fixture with open and
// closed bills: whole closed bills go with all their rows (the points their
// deposits earned too), an open bill keeps every row, the current business
// day is refused, and a failure anywhere leaves everything.

#include "../BackOfficeFixture.h"

#include <system/BusinessDataClearing.h>
#include <system/DlgSystemQksj.h>

#include <Tablor/AdoError.h>

#include <gtest/gtest.h>

namespace {

using backoffice::Column;
using backoffice::Count;

// The moment handed to the clearing as its present time. At 10:00 a shift that starts at 09:00 has
// begun, so the business day is the 12th itself.
const QDateTime kNow(QDate(2026, 12, 12), QTime(10, 0, 0));

// Fills a database with three bills, loose payments, points and stock moves around the 3rd of
// December, the day the tests clear, and then looks at which rows are left. AddBill gives a bill
// rows in every table that hangs on it, so a table the clearing overlooks shows up in BillsOf. The
// office member is built before SetUp runs, which skips the test if the engine is not available.
class ClearingTest : public ::testing::TestWithParam<testsupport::Engine> {
protected:
    void SetUp() override
    {
        if (!m_office.Available())
            GTEST_SKIP();
        // Settled on the 1st with lines on the 1st and the 2nd.
        AddBill(QStringLiteral("B-CLOSED"), 1, At(1, 20), {At(1, 19), At(2, 1)});
        // Still open since the 1st.
        AddBill(QStringLiteral("B-OPEN"), 0, At(1, 18), {At(1, 18)});
        // Settled on the 5th, after the day cleared.
        AddBill(QStringLiteral("B-LATER"), 1, At(5, 12), {At(5, 11)});
        // Points of a bill no longer there.
        Run(QStringLiteral("insert into tbl_jz_DepositPoints (strkdh,strMemberNumber,fIntegral) values "
                           "('B-GONE','80001',10)"),
            {});
        // Payments without a bill number have only their own date to go by: this one is cleared,
        // the one of the 6th stays.
        AddPayment(QString(), At(1, 20));
        AddPayment(QStringLiteral("B-OPEN"), At(1, 18)); // a deposit of the open bill
        AddPayment(QString(), At(6, 9));
        Run(QStringLiteral("insert into tbl_kc_bdb (nxfxmIndex,fsl,dtsj) values (1,2,?)"), {At(1, 12)});
        Run(QStringLiteral("insert into tbl_kc_bdb (nxfxmIndex,fsl,dtsj) values (1,2,?)"), {At(6, 12)});
    }

    static QDateTime At(int day, int hour) { return QDateTime(QDate(2026, 12, day), QTime(hour, 0, 0)); }

    // The assertion ends only this helper and not the test that called it, so after a failed
    // statement the caller carries on and the failure is reported with its SQL.
    void Run(const QString& sql, const QVariantList& params)
    {
        CADORecordset rs(g_mainGlobal.GetConnection());
        ASSERT_TRUE(rs.Open(sql, params)) << sql.toStdString();
    }

    // Writes one bill with three rows for each line time, one row for its use of a place and one
    // for points. The list of lines must not be empty, because its first entry is used as an end
    // time. The bill is opened an hour before the settlement time, whatever its state.
    void AddBill(const QString& bill, int state, const QDateTime& settled, const std::vector<QDateTime>& lines)
    {
        Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh,dtkdsj,nzdzt,dtjzsj) values (?,?,?,?)"),
            {bill, settled.addSecs(-3600), state, settled});
        for (const QDateTime& line : lines) {
            Run(QStringLiteral("insert into tbl_jz_bkxfb (strkdh,dtjlsj) values (?,?)"), {bill, line});
            Run(QStringLiteral("insert into tbl_jz_xfthlb (strkdh,dtjlsj) values (?,?)"), {bill, line});
            Run(QStringLiteral("insert into tbl_js_jssz (strkdh,DateSzsj) values (?,?)"), {bill, line});
        }
        Run(QStringLiteral("insert into tbl_jz_kdbhsyb (strkdh,dtkssj,dtjssj) values (?,?,?)"),
            {bill, settled.addSecs(-3600), lines.front()});
        // The points a deposit on it earned.
        Run(QStringLiteral("insert into tbl_jz_DepositPoints (strkdh,strMemberNumber,fIntegral) values (?,'80001',10)"),
            {bill});
    }

    void AddPayment(const QString& bill, const QDateTime& at)
    {
        Run(QStringLiteral("insert into tbl_jz_skjl (strdjh,ffkje,dtjzsj) values (?,10,?)"), {bill, at});
    }

    // Lists each bill number left in a table once, in sorted order, so that it compares with a
    // fixed list. The table name goes into the text of the statement because a name cannot be
    // bound as a parameter.
    QStringList BillsOf(const char* table)
    {
        QStringList bills = Column(QStringLiteral("select strkdh from %1 order by strkdh").arg(QLatin1String(table)));
        bills.removeDuplicates();
        return bills;
    }

    CADODatabase& Db() { return *g_mainGlobal.GetConnection(); }

    backoffice::BackOffice m_office{GetParam()};
};

TEST_P(ClearingTest, DeletesWholeClosedBillsAndNeverRowsOfOpenOnes)
{
    ASSERT_EQ(ClearBusinessData(Db(), QDate(2026, 12, 3), kNow, QStringLiteral("09:00:00")), ClearingOutcome::Cleared);
    // B-LATER stays because it was settled on the 5th. B-GONE is missing from the list on purpose:
    // points whose bill no longer exists are cleared too.
    const QStringList remaining{QStringLiteral("B-LATER"), QStringLiteral("B-OPEN")};
    EXPECT_EQ(BillsOf("tbl_jz_kdjl"), remaining);
    // The closed bill's line of the 2nd went with it, though dated after its settlement.
    EXPECT_EQ(BillsOf("tbl_jz_bkxfb"), remaining);
    EXPECT_EQ(BillsOf("tbl_jz_xfthlb"), remaining);
    EXPECT_EQ(BillsOf("tbl_js_jssz"), remaining);
    EXPECT_EQ(BillsOf("tbl_jz_kdbhsyb"), remaining);
    EXPECT_EQ(BillsOf("tbl_jz_DepositPoints"), remaining);
    EXPECT_EQ(Count(QStringLiteral("tbl_jz_skjl")), 2); // the open bill's deposit and the payment of the 6th
    EXPECT_EQ(Count(QStringLiteral("tbl_jz_skjl"), QStringLiteral("strdjh=?"), {QStringLiteral("B-OPEN")}), 1);
    // Stock moves belong to no bill and go by their date: the one of the 1st is gone and the one
    // of the 6th remains.
    EXPECT_EQ(Count(QStringLiteral("tbl_kc_bdb")), 1);
}

TEST_P(ClearingTest, RefusesTheCurrentBusinessDayAndLater)
{
    struct Case {
        const char* name;
        QDate day;
        QDateTime now;
        ClearingOutcome outcome;
    };
    // The third case is the least obvious: at 08:00 on the 12th the shift of 09:00 has not
    // started, so the 11th is still the current business day and is refused like today.
    const Case cases[] = {
        {"today", QDate(2026, 12, 12), kNow, ClearingOutcome::CurrentBusinessDay},
        {"tomorrow", QDate(2026, 12, 13), kNow, ClearingOutcome::CurrentBusinessDay},
        {"yesterdayBeforeTheShiftStarts", QDate(2026, 12, 11), QDateTime(QDate(2026, 12, 12), QTime(8, 0)),
         ClearingOutcome::CurrentBusinessDay},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClearBusinessData(Db(), c.day, c.now, QStringLiteral("09:00:00")), c.outcome) << c.name;
        // A refusal must not delete anything, so all three bills are still there after every case.
        EXPECT_EQ(Count(QStringLiteral("tbl_jz_kdjl")), 3) << c.name;
    }
    // The start of the shift belongs to the new day: at exactly 09:00 the business date is already
    // the 12th.
    EXPECT_EQ(BusinessDateOf(QDateTime(QDate(2026, 12, 12), QTime(9, 0)), QStringLiteral("09:00:00")),
              QDate(2026, 12, 12));
}

TEST_P(ClearingTest, AFailureAnywhereLeavesEverything)
{
    // The numbers pick early, middle and late statements of the clearing. Each round relies on the
    // one before having left the data whole, as the fixture is not filled again. A number beyond
    // the last statement would throw nothing and fail the expectation.
    for (int statement : {1, 5, 6, 9, 12, 13}) {
        tablor::testing::FailStatement(statement);
        EXPECT_THROW(ClearBusinessData(Db(), QDate(2026, 12, 3), kNow, QStringLiteral("09:00:00")), CAdoError)
            << statement;
        // The fault is taken away before the counting, whose own statements have to run
        // undisturbed.
        tablor::testing::ClearFaults();
        EXPECT_EQ(Count(QStringLiteral("tbl_jz_kdjl")), 3) << statement;
        // Four lines are the two of B-CLOSED and one for each other bill; the four points rows
        // further down are one for each bill and the one of B-GONE.
        EXPECT_EQ(Count(QStringLiteral("tbl_jz_bkxfb")), 4) << statement;
        EXPECT_EQ(Count(QStringLiteral("tbl_jz_skjl")), 3) << statement;
        EXPECT_EQ(Count(QStringLiteral("tbl_jz_DepositPoints")), 4) << statement;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ClearingTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

TEST(ClearingPage, AsksLogsAndReportsTheCurrentDay)
{
    backoffice::BackOffice office;
    if (!office.Available())
        GTEST_SKIP();
    // The page takes no time from the test, so the server clock is fixed to make the 12th its
    // current business day.
    tablor::FixServerClock(kNow);
    CDlgSystemQksj page;
    page.m_dtDate = QDate(2026, 12, 12);
    // Moves the date from the member into the page's controls; without it OnClear could work with
    // the date shown before.
    page.UpdateData(false);
    // The answer is set before OnClear, which asks its question and waits for the reply. After a
    // No nothing is cleared and no log row is written.
    office.Boxes().Answer(IDNO);
    page.OnClear();
    EXPECT_EQ(office.Boxes().Boxes().back().text, QStringLiteral("即将清空2026-12-12之前的营业数据，请确认！"));
    EXPECT_EQ(Count(QStringLiteral("tbl_system_logm")), 0);

    office.Boxes().Answer(IDYES);
    page.OnClear();
    // The question comes first and the day is tested only after a Yes, so the refusal is the last
    // box. A refused clearing is not logged either.
    EXPECT_EQ(office.Boxes().Boxes().back().text, QStringLiteral("不能清空当前营业日的营业数据。"));
    EXPECT_EQ(Count(QStringLiteral("tbl_system_logm")), 0);

    page.m_dtDate = QDate(2026, 12, 1);
    page.UpdateData(false);
    office.Boxes().Answer(IDYES);
    page.OnClear();
    // The whole log is read, so this also proves that only the last of the three attempts left an
    // entry.
    EXPECT_EQ(Column(QStringLiteral("select strsj from tbl_system_logm")),
              QStringList{QStringLiteral("清空2026-12-01之前的营业数据。")});
}

} // namespace
