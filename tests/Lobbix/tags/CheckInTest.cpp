// Number-mode check-in: listing vacant numbers, the bill written in one
// transaction with each number's tariff copied into its usage record, the
// refusals, an interrupted save, the posting on its own, and the
// registration slip with a printer that refuses it.

#include "../FrontDeskInstallation.h"
#include <Installation.h>
#include <TestSupport.h>

#include <common/AppContext.h>
#include <common/ColumnSizes.h>
#include <common/LobbixApp.h>
#include <tags/CheckInPosting.h>
#include <tags/DlgCflbdj.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/FaultInjection.h>
#include <Tablor/ServerClock.h>
#include <Varnik/Global.h>

#include <platform/Gbk.h>
#include <platform/MessageBox.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::Engine;

// 14:00 on the fixed server clock, after the default shift start of
// 09:00:00: bills of this business day are numbered 20260501 + venue kind.
const QDateTime kNow(QDate(2026, 5, 1), QTime(14, 0, 0));

using testsupport::ReadFile;

// The sample installation (hand tags, venue kind 2) opened as the front desk
// opens it, with account 1 ("admin") at the desk.
class CheckInInstallation : public FrontDeskInstallation {
public:
    // Venue kind 2 matters beyond the sample data: it also shows up as "02" after the date in the
    // bill numbers that the tests expect.
    bool Make(Engine engine) { return FrontDeskInstallation::Make({engine, 2, true}, kNow); }

    // The number's row of venue kind 2 (or the one given).
    int NumberState(const QString& number, QString* bill = nullptr, int venueKind = 2)
    {
        // The name alone does not identify a row: the sample has both a room 101 of kind 1 and a
        // hand tag 101 of kind 2.
        CADORecordset rs(Db());
        rs.Open(QStringLiteral("select * from tbl_base_bhsz where strbhname=? and nxtlbIndex=?"),
                {number, venueKind});
        // -1 means there is no such number. It is told apart from 0, a vacant number, and the
        // caller's bill text is left untouched.
        if (rs.IsEOF())
            return -1;
        if (bill)
            *bill = rs.FieldString(QStringLiteral("strkdh"));
        return rs.FieldInt(QStringLiteral("nbhzt"));
    }
    // Bill rows of every kind the check-in writes, counter rows included.
    int RowsWritten()
    {
        // Adds up four counts, so 0 means nothing was touched. A bill number taken without its
        // bill gives 1 for the counter row, and a number that a test occupied by hand also gives
        // 1.
        return Count(QStringLiteral("select count(*) from tbl_jz_kdjl"))
               + Count(QStringLiteral("select count(*) from tbl_jz_kdbhsyb"))
               + Count(QStringLiteral("select count(*) from tbl_jz_kdhscb"))
               + Count(QStringLiteral("select count(*) from tbl_base_bhsz where nbhzt<>0 or strkdh<>''"));
    }
};

using testsupport::Edit;

// The dialog's controls are found by their id as object name. An unknown id gives a null pointer,
// which the callers use without a test.
QComboBox* Combo(CDlgCflbdj& dlg, const char* id)
{
    return dlg.findChild<QComboBox*>(QLatin1String(id));
}
QTreeWidget* List(CDlgCflbdj& dlg)
{
    return dlg.findChild<QTreeWidget*>(QStringLiteral("1012"));
}

// Types a number with its choices into the dialog and presses "加入".
void Add(CDlgCflbdj& dlg, const QString& number, int persons = 1, int timingIndex = 0, bool boss = false)
{
    // Fills the edits and calls the handler directly, with no click or key. The text set here
    // passes through the edit, so its length limit applies as it does to typed text.
    Edit(dlg, "1149")->setText(number);
    Edit(dlg, "1224")->setText(QString::number(persons));
    // This is the position in the combo box and not the timing code. For hand tags, position 0
    // holds code 1; for boxes, position and code are the same.
    Combo(dlg, "1151")->setCurrentIndex(timingIndex);
    // Left alone unless asked for, so the tests can see that the dialog itself puts the choice
    // back after a boss was added.
    if (boss)
        Combo(dlg, "1150")->setCurrentIndex(1);
    dlg.OnAdd();
}

// The expected values of one usage record.
struct Usage {
    // The values are given by position in SampleTag and in the first save test. Moving or
    // inserting a field shifts the ones after it, often without a compile error because many of
    // them are numbers.
    QString number;
    int boss;
    int persons;
    // Like boss and persons, this comes from the dialog and not from the number's row, so
    // TariffValues leaves it out.
    int timingMode;
    // These names follow the meaning, because the two tables use the same column names
    // differently. hour1 is fxsjg in the number's row and fwyjg in the usage record, while the
    // number's own fwyjg is hour2.
    double allDay, hour1, flat1, hour2, flat2, hour3, flat3;
    int segments;
    // Start times are kept as text and compared as text, so "00:00" and "00:00:00" would not be
    // equal.
    QString start1, start2, start3;
    double flatHours1, flatHours2, flatHours3, factor;
    int neverDiscount;
    double after1, after2, after3;
    int serviceFee;
    double serviceFeePerHour;
    QString feeStart, feeEnd;
    int byMinute, minimumQuantity, noRoomCharge;
    QString department;
    double minimumCharge;
};

// A sample hand tag as data/sample-venue.sql makes it.
Usage SampleTag(const QString& number, int persons, int boss)
{
    // A sample tag costs 98 for the whole day, 15 an hour, or 68 flat for 4 hours from 00:00 and
    // 15 an hour afterwards. It has one segment, so the values of the second and third stay zero
    // or empty.
    return {number, boss, persons, 1, 98, 15, 68, 0, 0, 0, 0, 1, QStringLiteral("00:00"), QString(), QString(),
            4, 0, 0, 1.0, 0, 15, 0, 0, 0, 0, QString(), QString(), 0, 0, 0, QStringLiteral("洗浴部"), 0};
}

// Checks the record the recordset stands on and does not move it; the caller steps from record to
// record.
void ExpectUsage(CADORecordset& rs, const Usage& u, const QString& bill, const QDateTime& opened, int venueKind)
{
    SCOPED_TRACE(u.number.toStdString());
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nlxbh")), 1);
    EXPECT_EQ(rs.FieldString(QStringLiteral("strkdh")), bill);
    EXPECT_EQ(rs.FieldString(QStringLiteral("strbhname")), u.number);
    EXPECT_EQ(rs.FieldODT(QStringLiteral("dtkssj")), opened);
    // The end time is written equal to the start time for a number that has just been opened.
    EXPECT_EQ(rs.FieldODT(QStringLiteral("dtjssj")), opened);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nbossbz")), u.boss);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nztbz")), 0);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nxtlbIndex")), venueKind);
    EXPECT_EQ(rs.FieldString(QStringLiteral("strname")), QString());
    EXPECT_EQ(rs.FieldString(QStringLiteral("strzjhm")), QString());
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nfs")), u.timingMode);
    EXPECT_DOUBLE_EQ(rs.FieldFloat(QStringLiteral("fjg")), u.allDay);
    // The usage record's fwyjg is filled from the number's fxsjg. For tag 001 it must be 20.25;
    // the 22 in the number's own fwyjg belongs in fdesdjs below. A copy by equal names would show
    // up here.
    EXPECT_DOUBLE_EQ(rs.FieldFloat(QStringLiteral("fwyjg")), u.hour1);
    EXPECT_DOUBLE_EQ(rs.FieldFloat(QStringLiteral("fbtjg")), u.flat1);
    EXPECT_DOUBLE_EQ(rs.FieldFloat(QStringLiteral("fdesdjs")), u.hour2);
    EXPECT_DOUBLE_EQ(rs.FieldFloat(QStringLiteral("fdesdbd")), u.flat2);
    EXPECT_DOUBLE_EQ(rs.FieldFloat(QStringLiteral("fdssdjs")), u.hour3);
    EXPECT_DOUBLE_EQ(rs.FieldFloat(QStringLiteral("fdssdbd")), u.flat3);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nsds")), u.segments);
    EXPECT_EQ(rs.FieldString(QStringLiteral("strdysdks")), u.start1);
    EXPECT_EQ(rs.FieldString(QStringLiteral("strdesdks")), u.start2);
    EXPECT_EQ(rs.FieldString(QStringLiteral("strdssdks")), u.start3);
    EXPECT_DOUBLE_EQ(rs.FieldFloat(QStringLiteral("fdysdbdsc")), u.flatHours1);
    EXPECT_DOUBLE_EQ(rs.FieldFloat(QStringLiteral("fdesdbdsc")), u.flatHours2);
    EXPECT_DOUBLE_EQ(rs.FieldFloat(QStringLiteral("fdssdbdsc")), u.flatHours3);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nddrs")), u.persons);
    EXPECT_DOUBLE_EQ(rs.FieldFloat(QStringLiteral("fbjzkl")), u.factor);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nbjybdz")), u.neverDiscount);
    EXPECT_DOUBLE_EQ(rs.FieldFloat(QStringLiteral("fdysdbdhjs")), u.after1);
    EXPECT_DOUBLE_EQ(rs.FieldFloat(QStringLiteral("fdesdbdhjs")), u.after2);
    EXPECT_DOUBLE_EQ(rs.FieldFloat(QStringLiteral("fdssdbdhjs")), u.after3);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("njsfwf")), u.serviceFee);
    EXPECT_DOUBLE_EQ(rs.FieldFloat(QStringLiteral("fjsfwfjs")), u.serviceFeePerHour);
    EXPECT_EQ(rs.FieldString(QStringLiteral("strfwfsd")), u.feeStart);
    EXPECT_EQ(rs.FieldString(QStringLiteral("ffwfjssd")), u.feeEnd);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nfzjs")), u.byMinute);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nzdsj")), u.minimumQuantity);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("nbjsbjf")), u.noRoomCharge);
    EXPECT_EQ(rs.FieldString(QStringLiteral("strbmmc")), u.department);
    EXPECT_DOUBLE_EQ(rs.FieldFloat(QStringLiteral("fzdxf")), u.minimumCharge);
    EXPECT_EQ(rs.FieldString(QStringLiteral("strzjlx")), QString());
    EXPECT_EQ(rs.FieldString(QStringLiteral("strLxdh")), QString());
    EXPECT_EQ(rs.FieldString(QStringLiteral("strJtzz")), QString());
}

// Sets every tariff column of a number to the given values.
const char* const kTariffUpdate =
    "update tbl_base_bhsz set fytjg=?, fxsjg=?, fysk=?, fwyjg=?, fbtjg=?, fdssdjs=?, fdssdbd=?, nsds=?, "
    "strdysdks=?, strdesdks=?, strdssdks=?, fdysdbdsc=?, fdesdbdsc=?, fdssdbdsc=?, fbjzkl=?, nbjybdz=?, "
    "fdysdbdhjs=?, fdesdbdhjs=?, fdssdbdhjs=?, njsfwf=?, fjsfwfjs=?, strfwfsd=?, ffwfjssd=?, nfzjs=?, nzdsj=?, "
    "nbjsbjf=?, strbmmc=?, fzdxf=? where strbhname=? and nxtlbIndex=2";

// The order must be that of the 28 placeholders after "set" in kTariffUpdate, followed by the
// number for the "where". A swap of two prices would still run and would put the wrong values into
// the row.
QVariantList TariffValues(const Usage& u)
{
    return {u.allDay, u.hour1, u.flat1, u.hour2, u.flat2, u.hour3, u.flat3, u.segments, u.start1, u.start2, u.start3,
            u.flatHours1, u.flatHours2, u.flatHours3, u.factor, u.neverDiscount, u.after1, u.after2, u.after3,
            u.serviceFee, u.serviceFeePerHour, u.feeStart, u.feeEnd, u.byMinute, u.minimumQuantity,
            u.noRoomCharge, u.department, u.minimumCharge, u.number};
}

// ---------------------------------------------------------------------------
// The save, on both engines.

class CheckInSaveTest : public ::testing::TestWithParam<Engine> {};

// Follows a save from the dialog to the tables: three numbers are listed, the tariff is edited
// behind the dialog's back, and the header, the numbers' states and the usage records are compared
// column by column.
TEST_P(CheckInSaveTest, SeveralNumbersOpenOneBillWithTheirTariffCopies)
{
    CheckInInstallation inst;
    if (!inst.Make(GetParam()))
        GTEST_SKIP() << "no database for this engine";
    platform::MessageBoxScript boxes;

    // Tag 001 gets a distinct value in every tariff column, so each renamed
    // column of the usage record shows where it came from; a tag whose name
    // holds a quote is stored as typed.
    const Usage tag001{QStringLiteral("001"), 1, 3, 1, 128.5, 20.25, 70, 22, 72, 24, 74, 3,
                       QStringLiteral("08:00:00"), QStringLiteral("14:00:00"), QStringLiteral("20:00:00"),
                       2.5, 3.5, 4.5, 0.9, 1, 16, 17, 18, 1, 6.5, QStringLiteral("22:00:00"),
                       QStringLiteral("06:00:00"), 1, 2, 1, QStringLiteral("贵宾部"), 55};
    // Must run before the number is added, because the dialog takes its copy of the tariff at that
    // moment.
    inst.Run(QString::fromUtf8(kTariffUpdate), TariffValues(tag001));
    inst.Run(QStringLiteral("insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, nbhzt, strkdh, "
                            "nxtlbIndex, nsds, strdysdks, fdysdbdsc, fdysdbdhjs, strbmmc) values "
                            "('0''9', 4, 15, 98, 68, 0, '', 2, 1, '00:00', 4, 15, '洗浴部')"));

    CDlgCflbdj dlg;
    Add(dlg, QStringLiteral("001"), 3, 0, true);
    // The persons stay for the next number; 101 of the hand tags, not the room.
    dlg.OnAdd();
    EXPECT_EQ(dlg.ItemCount(), 1) << "an empty number is no vacant number";
    Add(dlg, QStringLiteral("0'9"), 3);
    Add(dlg, QStringLiteral("101"), 2);
    ASSERT_EQ(dlg.ItemCount(), 3);
    // One box in all, from the empty number. The quoted name and the hand tag 101 were listed
    // without a word.
    ASSERT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("该编号不可用，请重新输入")});
    boxes.Clear();

    // A tariff edit after the add does not reach the bill.
    inst.Run(QStringLiteral("update tbl_base_bhsz set fytjg=999, fxsjg=999 where nxtlbIndex=2"));

    dlg.OnSave();
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text.toStdString();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    CADORecordset header(inst.Db());
    ASSERT_TRUE(header.Open(QStringLiteral("select * from tbl_jz_kdjl")));
    ASSERT_EQ(header.GetRecordCount(), 1);
    const QString bill = header.FieldString(QStringLiteral("strkdh"));
    EXPECT_EQ(bill, dlg.m_strBillNo);
    const QDateTime opened = header.FieldODT(QStringLiteral("dtkdsj"));
    // The SQLite run compares the full number: date 20260501, venue kind 02, counter 000001. The
    // other branch skips the eight date digits and compares the rest, and does not compare the
    // opening time.
    if (GetParam() == Engine::SQLite) {
        EXPECT_EQ(bill, QStringLiteral("2026050102000001"));
        EXPECT_EQ(opened, kNow);
    } else {
        EXPECT_EQ(bill.mid(8), QStringLiteral("02000001"));
    }
    EXPECT_EQ(header.FieldInt(QStringLiteral("nzdzt")), 0);
    EXPECT_EQ(header.FieldInt(QStringLiteral("nlxbh")), 0);
    EXPECT_DOUBLE_EQ(header.FieldFloat(QStringLiteral("fzk")), 1.0);
    // A new bill starts with every one of these amounts at zero. NULL would probably read the same
    // here, so the check for empty texts further down asks the database itself.
    for (const char* amount : {"fjcfy", "fjzje", "fxszr", "ffkje", "fxj", "fdjq", "fhyk", "fyhk", "fyj", "fySq"})
        EXPECT_DOUBLE_EQ(header.FieldFloat(QLatin1String(amount)), 0.0) << amount;
    for (const char* text : {"strzkyy", "fkh", "strdjh", "strywy", "strydr", "strbz"})
        EXPECT_EQ(header.FieldString(QLatin1String(text)), QString()) << text;
    // The closing time of an open bill is set to its opening time, so the column holds a date from
    // the start.
    EXPECT_EQ(header.FieldODT(QStringLiteral("dtjzsj")), opened);
    EXPECT_EQ(header.FieldInt(QStringLiteral("nzhindex")), 1);
    EXPECT_EQ(header.FieldString(QStringLiteral("strdlzh")), QStringLiteral("admin"));
    EXPECT_EQ(header.FieldInt(QStringLiteral("nxtlbIndex")), 2);
    for (const char* zero : {"ndycs", "nlblx", "nwtyj", "nxydwsy", "fTgfp"})
        EXPECT_EQ(header.FieldInt(QLatin1String(zero)), 0) << zero;
    // The texts are empty, not NULL.
    EXPECT_EQ(inst.Count(QStringLiteral("select count(*) from tbl_jz_kdjl where strzkyy='' and strbz=''")), 1);

    for (const QString& number : {QStringLiteral("001"), QStringLiteral("0'9"), QStringLiteral("101")}) {
        QString numberBill;
        EXPECT_EQ(inst.NumberState(number, &numberBill), 1) << number.toStdString();
        EXPECT_EQ(numberBill, bill);
    }
    QString roomBill;
    EXPECT_EQ(inst.NumberState(QStringLiteral("101"), &roomBill, 1), 0) << "the room 101 stays vacant";
    EXPECT_EQ(inst.NumberState(QStringLiteral("002")), 0);

    CADORecordset usage(inst.Db());
    // Ordered by the record's own number, so the three records come in the order in which the
    // dialog listed the numbers.
    ASSERT_TRUE(usage.Open(QStringLiteral("select * from tbl_jz_kdbhsyb order by nkdbhsysy")));
    ASSERT_EQ(usage.GetRecordCount(), 3);
    ExpectUsage(usage, tag001, bill, opened, 2);
    usage.MoveNext();
    ExpectUsage(usage, SampleTag(QStringLiteral("0'9"), 3, 0), bill, opened, 2);
    usage.MoveNext();
    ExpectUsage(usage, SampleTag(QStringLiteral("101"), 2, 0), bill, opened, 2);
    // Index and name must belong to the same row. By name alone, 101 would also match the room of
    // kind 1; with the wrong index stored, its record would drop out and the count would be 2.
    EXPECT_EQ(inst.Count(QStringLiteral("select count(*) from tbl_jz_kdbhsyb a, tbl_base_bhsz b "
                                        "where a.nbhIndex=b.nbhIndex and a.strbhname=b.strbhname")),
              3);

    // No log entry, no payment.
    EXPECT_EQ(inst.Count(QStringLiteral("select count(*) from tbl_system_logm")), 0);
    EXPECT_EQ(inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, CheckInSaveTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// ---------------------------------------------------------------------------
// The posting without its dialog, on both engines.

class CheckInPostingTest : public ::testing::TestWithParam<Engine> {
protected:
    // A skip in SetUp also keeps the test body from running, so the bodies can use the
    // installation without asking again.
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
    }
    // Takes the number through the same lookup that the tests check below, so the item carries the
    // row index and tariff the posting needs. A failed lookup is recorded, but an item is still
    // returned.
    CNumberRegItem Listed(const QString& number)
    {
        const NumberLookup lookup = checkin::FindVacantNumber(*m_inst.Db(), number, 2);
        EXPECT_EQ(lookup.outcome, CheckInOutcome::Saved) << number.toStdString();
        return lookup.item;
    }
    // The bill number stays empty, which makes the posting take one from the counter. With a shift
    // start of 09:00:00 and the clock at 14:00, the business day is 20260501.
    CheckInInput Input(std::vector<CNumberRegItem> numbers)
    {
        CheckInInput input;
        input.numbers = std::move(numbers);
        input.venueKind = 2;
        input.shiftStart = QStringLiteral("09:00:00");
        input.account = 1;
        input.now = kNow;
        return input;
    }
    CheckInInstallation m_inst;
};

// The lookup answers with the same outcome for a number that is not vacant and for one of another
// venue kind, so the caller gets one refusal for both.
TEST_P(CheckInPostingTest, FindsOnlyVacantNumbersWithTheirTariff)
{
    const NumberLookup found = checkin::FindVacantNumber(*m_inst.Db(), QStringLiteral("001"), 2);
    ASSERT_EQ(found.outcome, CheckInOutcome::Saved);
    EXPECT_EQ(found.item.m_strNumber, QStringLiteral("001"));
    EXPECT_GT(found.item.m_nBhIndex, 0);
    EXPECT_DOUBLE_EQ(found.item.m_tariff.fjg, 98) << "the number's fytjg";
    EXPECT_DOUBLE_EQ(found.item.m_tariff.fwyjg, 15) << "the number's fxsjg";
    EXPECT_DOUBLE_EQ(found.item.m_tariff.fbtjg, 68) << "the number's fysk";
    EXPECT_EQ(found.item.m_tariff.strbmmc, QStringLiteral("洗浴部"));
    // The state is changed directly in the table; 3 is one of the states that are not 0, and 0
    // alone counts as vacant.
    m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=3 where strbhname='002'"));
    EXPECT_EQ(checkin::FindVacantNumber(*m_inst.Db(), QStringLiteral("002"), 2).outcome,
              CheckInOutcome::NumberUnavailable);
    EXPECT_EQ(checkin::FindVacantNumber(*m_inst.Db(), QStringLiteral("106"), 2).outcome,
              CheckInOutcome::NumberUnavailable)
        << "a room of venue kind 1";
}

TEST_P(CheckInPostingTest, WritesTheBillUnderAGivenNumberWithTheAccountsName)
{
    CheckInInput input = Input({Listed(QStringLiteral("001")), Listed(QStringLiteral("002"))});
    // With a number given, the posting must use it and leave the counter alone. The 77 is far from
    // the 1 that the counter would give, so a mix-up would show.
    input.billNo = QStringLiteral("2026050102000077");
    const CheckInResult result = checkin::PostCheckIn(*m_inst.Db(), input);
    ASSERT_EQ(result.outcome, CheckInOutcome::Saved) << result.message.toStdString();
    EXPECT_EQ(result.billNo, input.billNo);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdhscb")), 0) << "no number was taken";
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdjl where strkdh=? and strdlzh='admin'"),
                           {input.billNo}),
              1);
    // Both tags carry the sample tariff, so the all-day price of 98 is expected in two records.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdbhsyb where strkdh=? and fjg=98 and fzdxf=0"),
                           {input.billNo}),
              2);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_base_bhsz where strkdh=? and nbhzt=1"),
                           {input.billNo}),
              2);
}

// The posting checks the persons itself: a count outside 1 to 9999 (a
// bill of 2147483647 persons would charge billions) writes nothing.
TEST_P(CheckInPostingTest, PersonsOutsideTheirRangeWriteNothing)
{
    // 0 and 10000 lie just outside the range of 1 to 9999, and the last value is the largest
    // 32-bit integer.
    for (const int persons : {0, -1, 10000, 2147483647}) {
        SCOPED_TRACE(persons);
        // The bad count is on the second number, after a valid one. This shows that the refusal
        // leaves nothing behind for the first number either.
        CNumberRegItem second = Listed(QStringLiteral("002"));
        second.m_nPersons = persons;
        const CheckInResult result = checkin::PostCheckIn(*m_inst.Db(), Input({Listed(QStringLiteral("001")), second}));
        EXPECT_EQ(result.outcome, CheckInOutcome::InvalidPersons);
        EXPECT_EQ(result.number, QStringLiteral("002"));
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdjl")), 0);
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_base_bhsz where nbhzt=1")), 0);
    }
    // The upper limit itself is accepted. Tag 001 can still be listed here because none of the
    // refused rounds occupied it.
    CNumberRegItem most = Listed(QStringLiteral("001"));
    most.m_nPersons = checkin::kLargestPersons;
    EXPECT_EQ(checkin::PostCheckIn(*m_inst.Db(), Input({most})).outcome, CheckInOutcome::Saved);
}

TEST_P(CheckInPostingTest, NumberTakenSinceItWasListedWritesNothing)
{
    // Both numbers are listed while vacant and 003 is taken afterwards, so the posting has to test
    // the state again and cannot rely on the lookup.
    CheckInInput input = Input({Listed(QStringLiteral("001")), Listed(QStringLiteral("003"))});
    m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh='X' where strbhname='003'"));
    const CheckInResult result = checkin::PostCheckIn(*m_inst.Db(), input);
    EXPECT_EQ(result.outcome, CheckInOutcome::NumberUnavailable);
    EXPECT_EQ(result.number, QStringLiteral("003"));
    EXPECT_TRUE(result.billNo.isEmpty());
    // The one row is 003 itself, occupied by the statement above. A counter row would make it 2,
    // so this also proves that a refused list takes no bill number.
    EXPECT_EQ(m_inst.RowsWritten(), 1) << "only the other workstation's 003";

    // An empty list has its own outcome, and it takes no number from the counter either.
    EXPECT_EQ(checkin::PostCheckIn(*m_inst.Db(), Input({})).outcome, CheckInOutcome::NothingListed);
    EXPECT_EQ(m_inst.RowsWritten(), 1);
}

// The bill number is taken and committed before the bill is written, so
// the day's counter is never held while a bill is: a bill that fails keeps
// the number it took for its next attempt, which takes no other.
TEST_P(CheckInPostingTest, BillNumberIsTakenInItsOwnStepAndKeptForTheNextAttempt)
{
    CheckInInput input = Input({Listed(QStringLiteral("001")), Listed(QStringLiteral("002"))});
    tablor::testing::ClearFaults();
    tablor::testing::FailCommit(2); // 1: the bill number's own transaction, 2: the bill's
    const CheckInResult failed = checkin::PostCheckIn(*m_inst.Db(), input);
    tablor::testing::ClearFaults();
    EXPECT_EQ(failed.outcome, CheckInOutcome::Failed);
    // The failed result still hands back the number it took. The caller has to keep it and pass it
    // in again, or the next attempt would take a new one.
    EXPECT_EQ(failed.billNo, QStringLiteral("2026050102000001"));
    // The counter stores the next number to give out: 2 after 000001 was taken.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nxh from tbl_jz_kdhscb")), 2) << "the number stays taken";
    // One row, the counter's. The header, the usage records and the occupied states went back with
    // the bill's transaction.
    EXPECT_EQ(m_inst.RowsWritten(), 1) << "no bill, no number occupied";

    // Another desk's check-in meanwhile takes the next number.
    const CheckInResult other = checkin::PostCheckIn(*m_inst.Db(), Input({Listed(QStringLiteral("003"))}));
    ASSERT_EQ(other.outcome, CheckInOutcome::Saved) << other.message.toStdString();
    EXPECT_EQ(other.billNo, QStringLiteral("2026050102000002"));

    // This is the caller's part of the retry: with the number filled in, the posting does not go
    // to the counter.
    input.billNo = failed.billNo;
    const CheckInResult retried = checkin::PostCheckIn(*m_inst.Db(), input);
    ASSERT_EQ(retried.outcome, CheckInOutcome::Saved) << retried.message.toStdString();
    EXPECT_EQ(retried.billNo, QStringLiteral("2026050102000001"));
    // 000001 and 000002 are out, so the counter stands at 3. A retry that took a number would have
    // left 4.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nxh from tbl_jz_kdhscb")), 3) << "no number taken by the retry";
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_base_bhsz where strkdh=? and nbhzt=1"),
                           {retried.billNo}),
              2);
}

INSTANTIATE_TEST_SUITE_P(Engines, CheckInPostingTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// ---------------------------------------------------------------------------
// Adding numbers.

class CheckInTest : public ::testing::Test {
protected:
    // The tests of the dialog run on SQLite alone, where the clock is fixed and full bill numbers
    // can be compared. An installation that cannot be made is a failure here and not a skip.
    void SetUp() override
    {
        if (!m_inst.Make(Engine::SQLite))
            GTEST_FAIL() << "no installation";
    }
    CheckInInstallation m_inst;
};

struct RefusedNumber {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must differ from the others.
    const char* name;
    QString number;
    const char* setup; // SQL run first, or null
};

// Takes the installation from CheckInTest and the case from the parameter interface, so these
// tests run on SQLite like the other dialog tests.
class CheckInRefusalTest : public CheckInTest, public ::testing::WithParamInterface<RefusedNumber> {};

TEST_P(CheckInRefusalTest, OnlyAVacantNumberOfThisVenueKindIsListed)
{
    // Has to run before the add, because the dialog looks the number up at that moment.
    if (GetParam().setup)
        m_inst.Run(QString::fromUtf8(GetParam().setup));
    platform::MessageBoxScript boxes;
    CDlgCflbdj dlg;
    Add(dlg, GetParam().number, 2);

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("该编号不可用，请重新输入"));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(dlg.ItemCount(), 0);
    EXPECT_EQ(List(dlg)->topLevelItemCount(), 0);
    EXPECT_EQ(Edit(dlg, "1149")->text(), GetParam().number) << "the edit stays as typed";
}

// The setups give 003 the states 1, 2 and 3; the others need none. 106 exists, but as a room of
// kind 1. The quoted text must be looked up as one name, which matches no row; read as part of the
// statement, its condition would hold for every row.
INSTANTIATE_TEST_SUITE_P(
    Numbers, CheckInRefusalTest,
    ::testing::Values(
        RefusedNumber{"Occupied", QStringLiteral("003"), "update tbl_base_bhsz set nbhzt=1 where strbhname='003'"},
        RefusedNumber{"Repair", QStringLiteral("003"), "update tbl_base_bhsz set nbhzt=2 where strbhname='003'"},
        RefusedNumber{"Dirty", QStringLiteral("003"), "update tbl_base_bhsz set nbhzt=3 where strbhname='003'"},
        RefusedNumber{"Unknown", QStringLiteral("999"), nullptr},
        RefusedNumber{"RoomOfAnotherVenueKind", QStringLiteral("106"), nullptr},
        RefusedNumber{"QuoteInTheText", QStringLiteral("001' or '1'='1"), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CheckInTest, ListShowsEachNumberOnceAndOneBossAtMost)
{
    platform::MessageBoxScript boxes;
    CDlgCflbdj dlg;
    // Hand tags offer a single timing choice, at position 0 but with code 1. The code is kept as
    // item data, so position and code must not be mixed up.
    ASSERT_EQ(Combo(dlg, "1151")->count(), 1);
    EXPECT_EQ(Combo(dlg, "1151")->itemText(0), QStringLiteral("普通"));
    EXPECT_EQ(Combo(dlg, "1151")->itemData(0).toInt(), 1);
    EXPECT_EQ(Combo(dlg, "1150")->currentText(), QStringLiteral("普通"));

    // Once a boss is listed, the choice goes back to its first entry and is locked, so a second
    // boss cannot be chosen. The number edit is emptied, and the persons stay for the next number.
    Add(dlg, QStringLiteral("005"), 4, 0, true);
    EXPECT_EQ(Combo(dlg, "1150")->currentText(), QStringLiteral("普通"));
    EXPECT_FALSE(Combo(dlg, "1150")->isEnabled());
    EXPECT_EQ(Edit(dlg, "1149")->text(), QString());
    EXPECT_EQ(Edit(dlg, "1224")->text(), QStringLiteral("4"));

    // The repeated 005 asks for 6 persons, but the row still shows 4 below: the first entry wins
    // and is not updated.
    Add(dlg, QStringLiteral("005"), 6); // again: ignored without a word
    Add(dlg, QStringLiteral("006"));
    EXPECT_TRUE(boxes.Boxes().empty());
    ASSERT_EQ(dlg.ItemCount(), 2);
    QTreeWidget* list = List(dlg);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("牌号"));
    EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("人数"));
    EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("类型"));
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("005"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("4"));
    // This column shows the timing label. That 005 is the boss can be seen in the item's m_nBoss
    // and not in the list's third column.
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("普通"));
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("1"));
    EXPECT_EQ(dlg.ItemAt(0)->m_nBoss, 1);
    EXPECT_EQ(dlg.ItemAt(0)->m_nPersons, 4);
    EXPECT_EQ(dlg.ItemAt(1)->m_nBoss, 0);
    // The item stores the code 1 that belongs to the choice and not its position 0.
    EXPECT_EQ(dlg.ItemAt(1)->m_nTimingMode, 1);
}

TEST_F(CheckInTest, PersonsMustBeAWholeNumberFromOneTo9999)
{
    struct Case {
        const char* typed;
        const char* refusal; // nullptr: listed
    };
    // An empty edit gets a message of its own, as it holds no number at all. The others are the
    // values next to both limits, a negative one and the largest 32-bit integer.
    const Case cases[] = {{"", "请输入一个整数。"},
                          {"0", "请输入一个在 1 和 9999 之间的整数。"},
                          {"-3", "请输入一个在 1 和 9999 之间的整数。"},
                          {"10000", "请输入一个在 1 和 9999 之间的整数。"},
                          {"2147483647", "请输入一个在 1 和 9999 之间的整数。"},
                          {"1", nullptr},
                          {"9999", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new script and a new dialog for each case, so that one box means a box of this case
        // and the persons start from their default.
        platform::MessageBoxScript boxes;
        CDlgCflbdj dlg;
        Edit(dlg, "1149")->setText(QStringLiteral("001"));
        Edit(dlg, "1224")->setText(QString::fromLatin1(c.typed));
        dlg.OnAdd();
        if (c.refusal) {
            EXPECT_EQ(boxes.Texts(), std::vector<QString>{QString::fromUtf8(c.refusal)});
            EXPECT_EQ(dlg.ItemCount(), 0);
            // A refused text does not reach the member, which keeps its initial 1.
            EXPECT_EQ(dlg.m_nPersons, 1);
        } else {
            EXPECT_TRUE(boxes.Texts().empty());
            ASSERT_EQ(dlg.ItemCount(), 1);
            EXPECT_EQ(dlg.ItemAt(0)->m_nPersons, QString::fromLatin1(c.typed).toInt());
        }
    }
}

TEST_F(CheckInTest, NumberEditHoldsNoMoreThanItsColumn)
{
    CDlgCflbdj dlg;
    // First way into the edit: from the member through UpdateData(false). Text set by the program
    // has to be cut like typed text, or the number would not fit its column.
    dlg.m_strNumber = QString(80, QLatin1Char('9'));
    dlg.UpdateData(false);
    EXPECT_EQ(platform::GbkLength(Edit(dlg, "1149")->text()), columnsize::kNumberName);
    // The limit counts GBK bytes and not characters. 牌 takes two, so 25 of them make 50 bytes and
    // the other five are cut; a limit of 50 characters would have let all 30 through.
    Edit(dlg, "1149")->setText(QString(30, QChar(0x724C))); // 牌 x 30: 60 bytes
    EXPECT_EQ(Edit(dlg, "1149")->text(), QString(25, QChar(0x724C)));
}

TEST_F(CheckInTest, BoxesStoreTheChosenTimingModeUnderTheirListLabel)
{
    // Must be set before the dialog is made, as the choices of the timing box depend on the venue
    // kind.
    m_inst.App().m_nVenueKind = 3;
    struct Case {
        const char* number;
        int comboIndex;
        // Equal to the position for boxes, and the value expected in the usage record's nfs after
        // the save.
        int code;
        const char* label;
    };
    // The labels are those of the list. For codes 4 and 5 they differ from the combo box, which
    // says 先包断后计时 and 先计时后包断, so the two sets are checked apart.
    const Case cases[] = {{"K1", 0, 0, "计时"},         {"K2", 1, 1, "全天包断"},       {"K3", 2, 2, "全天包断计时"},
                          {"K4", 3, 3, "分时包断"},     {"K5", 4, 4, "分时包断计时"}, {"K6", 5, 5, "计时分时包断"}};
    for (const Case& c : cases)
        m_inst.Run(QStringLiteral("insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, nbhzt, strkdh, "
                                  "nxtlbIndex) values (?, 6, 10, 100, 50, 0, '', 3)"),
                   {QString::fromUtf8(c.number)});

    platform::MessageBoxScript boxes;
    CDlgCflbdj dlg;
    QComboBox* timing = Combo(dlg, "1151");
    ASSERT_EQ(timing->count(), 6);
    EXPECT_EQ(timing->currentIndex(), 0);
    const char* const comboLabels[] = {"计时", "全天包断", "全天包断计时", "分时包断", "先包断后计时", "先计时后包断"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(timing->itemText(i), QString::fromUtf8(comboLabels[i]));
        EXPECT_EQ(timing->itemData(i).toInt(), i);
    }
    for (const Case& c : cases)
        Add(dlg, QString::fromUtf8(c.number), 1, c.comboIndex);
    ASSERT_EQ(dlg.ItemCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(List(dlg)->topLevelItem(i)->text(2), QString::fromUtf8(cases[i].label)) << cases[i].number;
    // A code outside 0 to 5 gets the label of the last mode.
    EXPECT_EQ(CDlgCflbdj::ListLabel(3, 9), QStringLiteral("计时分时包断"));

    dlg.OnSave();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    // The venue kind is part of the number: 20260501, then 03 for boxes, then the first count.
    EXPECT_EQ(dlg.m_strBillNo, QStringLiteral("2026050103000001"));
    // Reads the code back from the table, since the labels in the list alone would not show what
    // was stored. Count returns the first column as a number, so it serves to read nfs.
    for (const Case& c : cases) {
        EXPECT_EQ(m_inst.Count(QStringLiteral("select nfs from tbl_jz_kdbhsyb where strbhname=? and nxtlbIndex=3"),
                               {QString::fromUtf8(c.number)}),
                  c.code)
            << c.number;
    }
}

// ---------------------------------------------------------------------------
// Refused and interrupted saves write nothing.

TEST_F(CheckInTest, SaveStopsAtANumberTakenMeanwhileAndWritesNothing)
{
    platform::MessageBoxScript boxes;
    CDlgCflbdj dlg;
    dlg.OnSave(); // empty list: nothing, not even a message
    dlg.OnPrintSlip();
    EXPECT_TRUE(boxes.Boxes().empty());

    // The number that gets taken stands in the middle, so the save finds one good number before it
    // and has another after it. Neither may end up occupied.
    Add(dlg, QStringLiteral("001"));
    Add(dlg, QStringLiteral("002"));
    Add(dlg, QStringLiteral("003"));
    // Another workstation takes 002 before the save.
    m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh='X' where strbhname='002'"));
    dlg.OnSave();

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("编号002不可用，请重新输入"));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("提示"));
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    // The vacancy test comes before the bill number is taken, so a refused save leaves the dialog
    // without one.
    EXPECT_TRUE(dlg.m_strBillNo.isEmpty());
    // The list stays as it was, with the refused number still in it, so the operator's entries are
    // not lost.
    EXPECT_EQ(dlg.ItemCount(), 3);
    EXPECT_EQ(m_inst.RowsWritten(), 1) << "only the other workstation's 002";
    EXPECT_EQ(m_inst.NumberState(QStringLiteral("001")), 0);
    EXPECT_EQ(m_inst.NumberState(QStringLiteral("003")), 0);
}

TEST_F(CheckInTest, SaveInterruptedAtAnyStatementWritesNoBillAndKeepsItsNumber)
{
    platform::MessageBoxScript boxes;
    // Every statement of the save fails once in turn, until the fault lies
    // beyond the save's last statement. Each failure leaves no bill behind
    // and the numbers vacant; a bill number taken before the fault stays
    // taken, with the dialog, and its next save posts the bill under it. A
    // fault the bill counter absorbs by trying again (its insert race)
    // still gives a whole bill.
    int failures = 0;
    int absorbed = 0;
    // The limit of 100 just keeps the loop finite; it normally ends by the break, once the save
    // has fewer statements than failAt.
    for (int failAt = 1; failAt < 100; ++failAt) {
        SCOPED_TRACE(failAt);
        // A new dialog for each round, so no bill number is carried over. The adds run before the
        // fault is set, so their lookups are not counted as statements of the save.
        CDlgCflbdj dlg;
        Add(dlg, QStringLiteral("001"), 2, 0, true);
        Add(dlg, QStringLiteral("002"));
        ASSERT_EQ(dlg.ItemCount(), 2);
        boxes.Clear();
        tablor::testing::ClearFaults();
        tablor::testing::FailStatement(failAt);
        dlg.OnSave();
        // Has to be read before the faults are cleared. The count tells whether the save got as
        // far as the failing statement.
        const int statements = tablor::testing::StatementsRun();
        tablor::testing::ClearFaults();
        if (dlg.result() != QDialog::Accepted) {
            ++failures;
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(QStringLiteral("Injected fault")))
                << boxes.Boxes()[0].text.toStdString();
            // 0 when the fault came before the counter was written and 1 after it. Taken off the
            // rows, it must leave 0: no header, no usage record and no occupied number.
            const int numbersTaken = m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdhscb"));
            ASSERT_EQ(m_inst.RowsWritten() - numbersTaken, 0);
            // The dialog knows a number exactly when the counter has given one out.
            EXPECT_EQ(dlg.m_strBillNo, numbersTaken ? QStringLiteral("2026050102000001") : QString());
            // The same dialog saves again without a fault. If it forgot its number, the counter
            // would stand at 3 and not at the 2 expected below.
            dlg.OnSave();
            // From here on, both ways meet: whether the first or the second save succeeded, there
            // must be one whole bill under the first number.
            ASSERT_EQ(dlg.result(), QDialog::Accepted);
        } else if (statements >= failAt) {
            ++absorbed;
        }
        EXPECT_EQ(dlg.m_strBillNo, QStringLiteral("2026050102000001"));
        EXPECT_EQ(m_inst.Count(QStringLiteral("select nxh from tbl_jz_kdhscb")), 2) << "one number taken";
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdjl where strkdh=?"), {dlg.m_strBillNo}), 1);
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdbhsyb where strkdh=?"), {dlg.m_strBillNo}),
                  2);
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_base_bhsz where strkdh=? and nbhzt=1"),
                               {dlg.m_strBillNo}),
                  2);
        // Tested after the expectations, so the final round without a fault is checked like the
        // others.
        if (statements < failAt)
            break; // the whole save ran before the fault
        // Puts the tables back for the next round. Without the counter's reset the next bill would
        // be 000002, and without the vacant states the adds would be refused.
        m_inst.Run(QStringLiteral("delete from tbl_jz_kdbhsyb"));
        m_inst.Run(QStringLiteral("delete from tbl_jz_kdjl"));
        m_inst.Run(QStringLiteral("delete from tbl_jz_kdhscb"));
        m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=0, strkdh='' where nxtlbIndex=2"));
    }
    // Only the counter's retry may swallow a fault. A second absorbed one would mean that some
    // other statement failed without being reported.
    EXPECT_LE(absorbed, 1);
    // Guards the loop itself: if the faults stopped working, every save would succeed at once and
    // the checks above would prove little.
    EXPECT_GE(failures, 13) << "four vacancy tests, the clock, the counter, the header, two numbers";
}

TEST_F(CheckInTest, FailedCommitWritesNoBillAndTheNextSaveKeepsItsNumber)
{
    platform::MessageBoxScript boxes;
    CDlgCflbdj dlg;
    Add(dlg, QStringLiteral("005"));
    tablor::testing::ClearFaults();
    tablor::testing::FailCommit(2); // 1: the bill number's own transaction, 2: the bill's
    dlg.OnSave();
    tablor::testing::ClearFaults();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    // A commit that fails is reported to the operator in one box, like a failed statement.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_inst.RowsWritten(), 1) << "only the counter of the number taken";
    // The number's own transaction was committed before the bill's failed, so the dialog holds a
    // number that the database counts as taken.
    EXPECT_EQ(dlg.m_strBillNo, QStringLiteral("2026050102000001"));

    // Saving again posts the bill under the number the failed save took.
    dlg.OnSave();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_strBillNo, QStringLiteral("2026050102000001"));
    // Still 2, so the second save went on with its number and did not ask the counter again.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nxh from tbl_jz_kdhscb")), 2);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_kdjl where strkdh=?"), {dlg.m_strBillNo}), 1);
}

// ---------------------------------------------------------------------------
// Keys.

TEST_F(CheckInTest, EnterDoesNothingAndTheAcceleratorsReachTheButtons)
{
    platform::MessageBoxScript boxes;
    CDlgCflbdj dlg;
    // Set before the dialog is shown, the way a caller hands over a number chosen elsewhere; it
    // must appear in the edit without an add.
    dlg.m_strNumber = QStringLiteral("008");
    dlg.show();
    dlg.activateWindow();
    // Focus and shortcuts need the active window. Sending keys before that could make the test
    // fail for reasons outside the dialog.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QLineEdit* number = Edit(dlg, "1149");
    EXPECT_EQ(number->text(), QStringLiteral("008")) << "the board's number shows when the dialog appears";
    EXPECT_TRUE(number->hasFocus());

    // In a Qt dialog, Enter normally presses the default button. Here it must neither close the
    // dialog nor add the number.
    QTest::keyClick(number, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.ItemCount(), 0);

    // In a line edit Ctrl+A would normally select the text, so the dialog has to catch the key
    // before the edit does.
    QTest::keyClick(number, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(dlg.ItemCount(), 1);
    // From the list too, where Ctrl+A would select every row.
    List(dlg)->setFocus();
    QTest::keyClick(List(dlg), Qt::Key_A, Qt::ControlModifier);
    // Still one row, yet the key arrived: the add found an empty number and reported it, which is
    // the one box expected next.
    EXPECT_EQ(dlg.ItemCount(), 1);
    ASSERT_EQ(boxes.Boxes().size(), 1u) << "an empty number, added again from the list";
    boxes.Clear();
    // Ctrl+S saves and closes with the number added by key, which the state in the table then
    // confirms.
    QTest::keyClick(number, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(m_inst.NumberState(QStringLiteral("008")), 1);

    CDlgCflbdj other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Escape gives up without a question or a message, which the empty script at the end confirms.
    QTest::keyClick(Edit(other, "1149"), Qt::Key_Escape);
    EXPECT_EQ(other.result(), QDialog::Rejected);
    EXPECT_FALSE(other.isVisible());
    EXPECT_TRUE(boxes.Boxes().empty());
}

// ---------------------------------------------------------------------------
// The registration slip.

class CheckInSlipTest : public CheckInTest {
protected:
    void SetUp() override
    {
        CheckInTest::SetUp();
        CLobbixApp& app = m_inst.App();
        m_port = app.m_strReceiptPort;
        // An ordinary file stands in for the printer. Opening it with Truncate creates it and
        // empties it, so whatever it holds later was printed by the test.
        QFile port(m_port); // the printer exists before a receipt is printed
        ASSERT_TRUE(port.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The slips are compared byte for byte with stored files, so the receipt texts are fixed
        // here and not left to the installation's settings.
        app.m_strReceiptTitle1 = QStringLiteral("金海湾洗浴中心");
        app.m_strReceiptTitle2 = QStringLiteral("电话 0755-1234567");
        app.m_strReceiptFooter1 = QStringLiteral("谢谢光临");
        app.m_strReceiptFooter2 = QStringLiteral("欢迎再来");
    }
    // The expected bytes lie in the source tree next to the tests, so a change of the slip's
    // layout needs its stored file changed as well.
    QByteArray Golden(const char* name)
    {
        return testsupport::GoldenBytes(testsupport::SourceDir() + QStringLiteral("/tests/Lobbix/tags/golden/")
                                        + QLatin1String(name));
    }
    QString m_port;
};

TEST_F(CheckInSlipTest, SlipBeforeSavingListsTheNumbersWithoutABillNumber)
{
    platform::MessageBoxScript boxes;
    CDlgCflbdj dlg;
    Add(dlg, QStringLiteral("001"), 2);
    Add(dlg, QStringLiteral("105"), 1);
    // Printing works on the list alone and is no save: the dialog stays open, and the slip has no
    // bill number because none was taken.
    dlg.OnPrintSlip();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(ReadFile(m_port), Golden("checkin-slip-tags.bin"));
    // 0 also rules out a counter row, so printing takes no bill number.
    EXPECT_EQ(m_inst.RowsWritten(), 0);
}

// The operator's name is part of the slip's read: when it cannot be read
// the slip fails with that one box and nothing is printed.
TEST_F(CheckInSlipTest, ASlipWhoseOperatorCannotBeReadIsNotPrinted)
{
    platform::MessageBoxScript boxes;
    CDlgCflbdj dlg;
    Add(dlg, QStringLiteral("001"), 2);
    {
        // Fails the statements that contain this text for as long as the object lives. The block
        // keeps that to the print, so the add before it and the checks after it run undisturbed.
        const testsupport::FailingStatements makerRead(QStringLiteral("select strdlzh from tbl_system_zhm"));
        dlg.OnPrintSlip();
    }
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_TRUE(boxes.Texts()[0].startsWith(QStringLiteral("打印失败：读取数据时出错。\nInjected fault")))
        << boxes.Texts()[0].toStdString();
    // Not even a heading may be on the paper, so the data has to be read in full before the first
    // byte goes out.
    EXPECT_TRUE(ReadFile(m_port).isEmpty());
}

TEST_F(CheckInSlipTest, SlipCutsLongNumbersAndShowsTimedNumbers)
{
    m_inst.App().m_nVenueKind = 3;
    // One name is short and the other takes 16 bytes in GBK, so the slip shows both a number that
    // fits and one that has to be cut.
    for (const char* number : {"A1", "豪华贵宾包厢一号"})
        m_inst.Run(QStringLiteral("insert into tbl_base_bhsz (strbhname, nlxbh, fxsjg, fytjg, fysk, nbhzt, strkdh, "
                                  "nxtlbIndex) values (?, 6, 10, 100, 50, 0, '', 3)"),
                   {QString::fromUtf8(number)});
    platform::MessageBoxScript boxes;
    CDlgCflbdj dlg;
    Add(dlg, QStringLiteral("A1"), 1, 0);
    // Position 4 is 先包断后计时, a different timing from the first number's 计时, so the slip carries two
    // labels.
    Add(dlg, QStringLiteral("豪华贵宾包厢一号"), 1, 4);
    dlg.OnPrintSlip();
    EXPECT_EQ(ReadFile(m_port), Golden("checkin-slip-boxes.bin"));

    // A number taken meanwhile stops the print.
    m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=1 where strbhname='A1'"));
    // Empties the printer file after the first slip, or its bytes would still be there and the
    // last check could not tell that nothing was printed.
    QFile(m_port).resize(0);
    dlg.OnPrintSlip();
    // The script has run since before the first print, so a single box also shows that the first
    // slip went out without a message.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("编号A1不可用，请重新输入"));
    EXPECT_TRUE(ReadFile(m_port).isEmpty());
}

struct RefusingPrinter {
    // Becomes the test's name, with the same rule as above: letters, digits and underscores.
    const char* name;
    const char* port; // a path with no printer behind it, or one that takes nothing
};

// SetUp still prepares a working printer file; the test then points the port elsewhere before the
// dialog is made.
class CheckInSlipPrinterTest : public CheckInSlipTest, public ::testing::WithParamInterface<RefusingPrinter> {};

TEST_P(CheckInSlipPrinterTest, SlipThePrinterDidNotTakeIsReported)
{
    m_inst.App().m_strReceiptPort = QString::fromUtf8(GetParam().port);
    platform::MessageBoxScript boxes;
    CDlgCflbdj dlg;
    Add(dlg, QStringLiteral("001"), 2);
    dlg.OnPrintSlip();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("登记单没有打印出来，请检查打印机"));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("提示"));
    // A slip that failed to print does not close the dialog or write anything, so the operator can
    // print again or save.
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(m_inst.RowsWritten(), 0);
}

// The two ports fail at different points: the first path cannot be opened, while /dev/full opens
// and refuses the data when it is written. Checking the open alone would miss the second.
INSTANTIATE_TEST_SUITE_P(Ports, CheckInSlipPrinterTest,
                         ::testing::Values(RefusingPrinter{"NoDevice", "/nonexistent/receipt-printer"},
                                           RefusingPrinter{"DeviceFull", "/dev/full"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the refused slips: with a working printer there is no box, so the warning is
// not shown after every print.
TEST_F(CheckInSlipTest, SlipTheWholeOfWhichWasPrintedSaysNothing)
{
    platform::MessageBoxScript boxes;
    CDlgCflbdj dlg;
    Add(dlg, QStringLiteral("001"), 2);
    dlg.OnPrintSlip();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_FALSE(ReadFile(m_port).isEmpty());
}

} // namespace
