/*
 * Builds a small, fully known database and hands it to the report pages, so that expected lists
 * can be worked out by hand. Make installs and opens the database, empties the tables and fills in
 * the context; LoadSales then adds the shared rows, and LoadRevenue adds bills, commissions and
 * returns on top. The pages read through the context's main global, while the fixture writes
 * through the same connection until WriteAsAnotherDesk switches Run to a second one. ExpectGolden
 * compares what a page lists with a stored text.
 */
#pragma once
// The report pages on a temporary installation without the sample venue:
// the main context open on it as account 1 ("admin"), a report context with
// a fixed workstation clock, and one small fixture of bill lines, payment
// records and bills that every page test reads:
//
// - venue kinds 1 客房 and 2 洗浴; departments 餐饮部 and 客房部;
// - consumption types 1 酒水 (kind 1) and 2 按摩 (kind 2);
// - technicians 101 (rate 0.1) and 102 (rate 0.2);
// - bill lines of kinds 0, 1, 2 and 3 with discount factors, two venue
//   kinds, technician lines, one line on each end of the period.

#include <Installation.h>
#include <TestSupport.h>

#include <reports/ReportContext.h>
#include <reports/ReportPage.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/DateTime.h>
#include <platform/MessageBox.h>

#include <gtest/gtest.h>

#include <memory>

namespace reportstest {

using testsupport::At;
using testsupport::Choose;
using testsupport::Engine;
using testsupport::Joined;

// The fixture's period: one business day.
inline QDateTime PeriodBegin() { return At("2026-05-10 09:00:00"); }
inline QDateTime PeriodEnd() { return At("2026-05-11 09:00:00"); }

class ReportsInstallation {
public:
    // False means the test cannot go on: either the engine has no database here, which is no
    // failure, or the main database did not open, which is recorded as one first. The accessors
    // below dereference what this creates, so they may be used after a true result and not before.
    bool Make(Engine engine)
    {
        CADODatabase::RollbackThreadTransactions();
        testsupport::InstallationSetup setup;
        setup.engine = engine;
        setup.sampleVenue = false;
        m_installation = std::make_unique<testsupport::TemporaryInstallation>(setup);
        if (!m_installation->Available())
            return false;
        m_global = std::make_unique<CGlobal>();
        if (m_global->InitGlobal(m_installation->MainConnectionString()) != 1) {
            ADD_FAILURE() << "cannot open the main database";
            return false;
        }
        // The pages act as this account. The bill delete depends on it: a test that sets the index
        // to 2 expects nothing to be deleted.
        m_global->m_nzhindex = 1;
        // A plain pointer into m_global, so a page built from this context must be gone before the
        // installation is.
        m_context.mainGlobal = m_global.get();
        m_context.shiftStart = QStringLiteral("09:00:00");
        m_context.programFolder = m_installation->Folder();
        // Half an hour before the 09:00 shift start, so the clock still stands in the business day
        // that began on 10 May. A page that opens on the previous business day therefore begins at
        // 2026-05-09 09:00 and ends at 2026-05-10 09:00.
        m_context.workstationNow = [] { return At("2026-05-11 08:30:00"); };
        // Rows the installation itself brings would show up in the golden lists and clash with the
        // fixed indexes inserted later. A table that a new fixture fills belongs in this list too.
        for (const char* table : {"tbl_dic_xtlb", "tbl_js_bmb", "tbl_base_xflx", "tbl_base_jsgl", "tbl_base_xsry",
                                  "tbl_jz_bkxfb", "tbl_jz_skjl", "tbl_jz_kdjl", "tbl_jz_kdbhsyb", "tbl_jz_xfthlb",
                                  "tbl_base_xfxm"})
            Run(QStringLiteral("delete from %1").arg(QString::fromLatin1(table)));
        return true;
    }

    // Open transactions are rolled back while their connections still exist, then the connections
    // close. The temporary installation goes last, as a member destroyed after this body.
    ~ReportsInstallation()
    {
        CADODatabase::RollbackThreadTransactions();
        m_desk.reset();
        m_global.reset();
    }

    CADODatabase* Db() { return m_global->GetConnection(); }
    CGlobal& Global() { return *m_global; }
    const reports::ReportContext& Context() const { return m_context; }
    QString Folder() const { return m_installation->Folder(); }
    QString MainConnectionString() const { return m_installation->MainConnectionString(); }
    QString MemberConnectionString() const { return m_installation->MemberConnectionString(); }

    // The writes from now on are another workstation's, through a
    // connection of its own.
    void WriteAsAnotherDesk()
    {
        // From here Run writes through this connection, while Db and Count stay on the program's
        // own. Count then tells what the program's connection sees of the other desk's writes.
        m_desk = std::make_unique<CADODatabase>();
        ASSERT_EQ(m_desk->Open(m_global->ConnectionString()), 1);
    }

    void Run(const QString& sql, const QVariantList& params = {})
    {
        // Must exist before the statement runs: a box raised by a failing statement is caught
        // here, and its text goes into the test's failure message.
        platform::MessageBoxScript boxes;
        CADORecordset rs(m_desk ? m_desk.get() : Db());
        // A failed statement is recorded but does not stop the caller, so later failures may
        // merely follow from the first one reported.
        EXPECT_EQ(rs.Open(sql, params), 1)
            << sql.toStdString() << ": "
            << (boxes.Boxes().empty() ? std::string() : boxes.Boxes().front().text.toStdString());
    }
    // Gives the first column of the first row. A failed read or an empty result gives -1, so a
    // check for 0 rows cannot pass because the query broke.
    int Count(const QString& sql, const QVariantList& params = {})
    {
        CADORecordset rs(Db());
        if (!rs.Open(sql, params) || rs.IsEOF())
            return -1;
        return rs.FieldInt(0);
    }

    // One bill line.
    struct Line {
        // Lines are written as positional lists, so the order of these fields is part of every
        // call; a new field belongs at the end, with a default. Texts are UTF-8.
        const char* name;
        double price;
        double quantity;
        int kind;
        double factor;
        const char* time;
        const char* department = "餐饮部";
        int venueKind = 1;
        int type = 1;
        const char* technician = "";
        int called = 0;
        const char* bill = "B001";
        const char* number = "101";
        const char* login = "admin";
        const char* salesperson = "";
        double commission = 0.0;
    };
    void AddLine(const Line& line)
    {
        const QString technician = QString::fromUtf8(line.technician);
        // The item index is 1 whatever the name, and the technician index is 1 for 101 and 102
        // alike, or 0 without a technician. Names and codes are what tell the rows apart. The
        // values follow the column order, not the order of Line.
        Run(QStringLiteral("insert into tbl_jz_bkxfb (nlxbh, strbhname, strkdh, nbhIndex, nxfxmIndex, strxfxmname, "
                           "njsIndex, strjsbh, fjg, fsm, dtjlsj, nzs, nzhindex, strdlzh, strbz, nxtlbIndex, strbmmc, "
                           "nybdz, strxsbh, fxstcje, fxfzkl, nxfIndex, nbjrzdxf, nDz) values (1, ?, ?, 1, 1, ?, ?, ?, "
                           "?, ?, ?, ?, 1, ?, '', ?, ?, 0, ?, ?, ?, ?, 0, ?)"),
            {QString::fromUtf8(line.number), QString::fromUtf8(line.bill), QString::fromUtf8(line.name),
             technician.isEmpty() ? 0 : 1, technician, line.price, line.quantity, At(line.time), line.kind,
             QString::fromUtf8(line.login), line.venueKind, QString::fromUtf8(line.department),
             QString::fromUtf8(line.salesperson), line.commission, line.factor, line.type, line.called});
    }

    // The shared fixture.
    void LoadSales()
    {
        Run(QStringLiteral("insert into tbl_dic_xtlb (nxtlbIndex, strxtlbname) values (1, '客房'), (2, '洗浴')"));
        Run(QStringLiteral("insert into tbl_js_bmb (nbmsy, strbmbh, strbmmc) values (1, '01', '餐饮部'), "
                           "(2, '02', '客房部'), (3, '03', '前厅部')"));
        Run(QStringLiteral("insert into tbl_base_xflx (nxfIndex, strxflxName, nxtlbIndex) values (1, '酒水', 1), "
                           "(2, '按摩', 2)"));
        Run(QStringLiteral("insert into tbl_base_jsgl (njsIndex, strjsbh, strjsName, strSex, strlxdh, ftcbl) values "
                           "(1, '101', '张', '女', '', 0.1), (2, '102', '李', '女', '', 0.2)"));
        // 啤酒: bought at two prices, one discounted, a gift and a free one.
        AddLine({"啤酒", 10.0, 2.0, 0, 1.0, "2026-05-10 10:00:00"});
        // Price times quantity of the four lines is 20 + 12 + 10 + 30 = 72 for 7 pieces. With
        // LoadRevenue's 2 at 10.00 the goods analysis expects 92.00 for 9, so neither factor nor
        // kind enters there.
        AddLine({"啤酒", 12.0, 1.0, 0, 0.8, "2026-05-10 11:00:00"});
        AddLine({"啤酒", 10.0, 1.0, 1, 0.5, "2026-05-10 12:00:00"});
        AddLine({"啤酒", 10.0, 3.0, 3, 1.0, "2026-05-10 13:00:00"});
        // 可乐 in the other department, on both ends of the period.
        AddLine({"可乐", 5.0, 4.0, 0, 0.9, "2026-05-10 09:00:00", "客房部"});
        AddLine({"可乐", 5.0, 1.0, 0, 1.0, "2026-05-11 09:00:00", "客房部"});
        // A kind-2 line counts only in quantity and amount.
        AddLine({"可乐", 5.0, 2.0, 2, 1.0, "2026-05-10 14:00:00", "客房部"});
        // Technician lines in the bath venue, type 2.
        AddLine({"足浴", 88.0, 1.0, 0, 1.0, "2026-05-10 15:00:00", "客房部", 2, 2, "101", 1, "B002", "A01"});
        AddLine({"足浴", 88.0, 1.0, 0, 1.0, "2026-05-10 16:00:00", "客房部", 2, 2, "102", 0, "B002", "A01"});
        AddLine({"按摩", 128.0, 1.0, 0, 0.75, "2026-05-10 17:00:00", "客房部", 2, 2, "101", 0, "B003", "A02"});
        // Outside the period.
        AddLine({"啤酒", 10.0, 9.0, 0, 1.0, "2026-05-11 09:00:01"});
        // With 9 pieces on each side, a bound wrong by one second changes the quantity visibly.
        AddLine({"啤酒", 10.0, 9.0, 0, 1.0, "2026-05-10 08:59:59"});
    }

    // One payment record.
    void AddPayment(const char* time, const char* login, int venueKind, double cash, double card, double member = 0,
                    double preAuth = 0, double completed = 0)
    {
        // The paid amount is the sum of cash, card and member; the two pre-authorisation values
        // stay outside it. Cash 50, card 30 and member 20 store 100, whatever preAuth is. Member
        // is bound before card, as the columns stand.
        Run(QStringLiteral("insert into tbl_jz_skjl (nlxbh, strczlx, ffkje, fxj, fdjq, fhyk, fkh, fyhk, strdjh, "
                           "dtjzsj, nzhindex, strdlzh, strbz, nxtlbIndex, fySq, fysqwc) values (1, '前台收银', ?, ?, 0, "
                           "?, '', ?, '', ?, 1, ?, '', ?, ?, ?)"),
            {cash + card + member, cash, member, card, At(time), QString::fromUtf8(login), venueKind, preAuth,
             completed});
    }

    // One bill header; an empty settle time leaves it NULL.
    struct Bill {
        const char* number;
        const char* opened;
        const char* settled;
        // State 1 is what the 结账 filter selects.
        int state;
        int venueKind;
        // Stored as given, with no sum checked, so a caller keeps them consistent. B101 pays 60 +
        // 0 + 20 + 20 = 100, and its settled amount of 105 is that plus the allowance of 5.
        double paid, allowance, cash, voucher, member, bank, preAuth, deposit;
        int depositHeld;
        double settledAmount;
        const char* login = "zhang";
        const char* remark = "";
    };
    void AddBill(const Bill& bill)
    {
        // The null keeps the date-time type for the binding. The pointer itself must not be null,
        // since its first character is read.
        const QVariant settled = *bill.settled ? QVariant(At(bill.settled)) : QVariant(QMetaType(QMetaType::QDateTime));
        Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, nlxbh, fzk, strzkyy, fjcfy, fjzje, fxszr, "
                           "ffkje, fxj, fdjq, fhyk, fkh, fyhk, strdjh, dtjzsj, nzhindex, strdlzh, strywy, strydr, strbz, "
                           "nxtlbIndex, fyj, ndycs, nlblx, fySq, fTgfp, nxydwsy, nwtyj) values (?, ?, ?, 1, 1, '', 0, "
                           "?, ?, ?, ?, ?, ?, '', ?, '', ?, 1, ?, '', '', ?, ?, ?, 0, 0, ?, 0, 0, ?)"),
            {QString::fromUtf8(bill.number), At(bill.opened), bill.state, bill.settledAmount, bill.allowance,
             bill.paid, bill.cash, bill.voucher, bill.member, bill.bank, settled, QString::fromUtf8(bill.login),
             QString::fromUtf8(bill.remark), bill.venueKind, bill.deposit, bill.preAuth, bill.depositHeld});
    }
    // Call once for each number of a bill; B101 gets two, which the printed bill list shows as
    // "101;102".
    void AddNumber(const char* bill, const char* number)
    {
        Run(QStringLiteral("insert into tbl_jz_kdbhsyb (nlxbh, strkdh, nbhIndex, strbhname, nbossbz, nztbz, "
                           "nxtlbIndex, strname, strzjhm, fjg, nfs) values (1, ?, 1, ?, 0, 0, 1, '', '', 0, 0)"),
            {QString::fromUtf8(bill), QString::fromUtf8(number)});
    }
    void AddReturned(const char* bill, const char* name, double price, double quantity, const char* time,
                     int venueKind, const char* technician = "")
    {
        Run(QStringLiteral("insert into tbl_jz_xfthlb (nlxbh, strbhname, strkdh, nbhIndex, nxfxmIndex, strxfxmname, "
                           "njsIndex, strjsbh, fjg, fsm, dtjlsj, nzhindex, strdlzh, nxtlbIndex) values (1, '101', ?, 1, "
                           "1, ?, 0, ?, ?, ?, ?, 1, 'zhang', ?)"),
            {QString::fromUtf8(bill), QString::fromUtf8(name), QString::fromUtf8(technician), price, quantity,
             At(time), venueKind});
    }

    // Bills, salespersons, commission lines and returned lines on top of LoadSales.
    void LoadRevenue()
    {
        AddBill({"B101", "2026-05-10 10:00:00", "2026-05-10 12:00:00", 1, 1, 100, 5, 60, 0, 20, 20, 50, 30, 1, 105,
                 "zhang", "窗边"});
        AddBill({"B102", "2026-05-10 11:00:00", "", 0, 1, 0, 0, 0, 0, 0, 0, 100, 200, 0, 0, "li"});
        // Opened before the period and settled exactly on its end. The bill list by open time
        // leaves it out, and the revenue analysis counts its 80 in the period starting there, not
        // in the one ending there.
        AddBill({"B103", "2026-05-10 08:00:00", "2026-05-11 09:00:00", 1, 2, 80, 0, 80, 0, 0, 0, 0, 0, 0, 80});
        // Nothing paid but 40 settled, so the totals differ: with B101 the list by open time sums
        // 100 paid and 105 + 40 = 145 settled.
        AddBill({"B104", "2026-05-10 13:00:00", "2026-05-10 14:00:00", 2, 2, 0, 0, 0, 0, 0, 0, 0, 10, 0, 40});
        AddNumber("B101", "101");
        AddNumber("B101", "102");
        AddNumber("B104", "A01");
        Run(QStringLiteral("insert into tbl_base_xsry (nxsryIndex, strxsbh, strxsName, strlxdh) values "
                           "(1, 'S01', '王', ''), (2, 'S02', '赵', ''), (3, 'S03', '钱', '')"));
        AddLine({"啤酒", 10.0, 2.0, 0, 1.0, "2026-05-10 10:30:00", "餐饮部", 1, 1, "", 0, "B101", "101", "admin",
                 "S01", 1.5});
        AddLine({"可乐", 5.0, 4.0, 0, 1.0, "2026-05-11 09:00:00", "客房部", 1, 1, "", 0, "B101", "101", "admin",
                 "S02", 0.5});
        // A commission without a salesperson code, which the summary by salesperson must leave
        // out.
        AddLine({"足浴", 88.0, 1.0, 0, 1.0, "2026-05-10 15:30:00", "客房部", 2, 2, "", 0, "B104", "A01", "admin",
                 "", 5.0});
        // The reverse case: a salesperson but no commission.
        AddLine({"按摩", 128.0, 1.0, 0, 1.0, "2026-05-10 16:30:00", "客房部", 2, 2, "", 0, "B104", "A01", "admin",
                 "S01", 0.0});
        AddReturned("B101", "啤酒", 10.0, 1.0, "2026-05-10 20:00:00", 1);
        AddReturned("B104", "足浴", 88.0, 1.0, "2026-05-10 21:00:00", 2, "101");
        // Venue kind 7 is not among the kinds loaded, and B105 has no bill header, so the returns
        // page meets a row without a match.
        AddReturned("B105", "毛巾", 3.0, 2.0, "2026-05-10 22:00:00", 7);
        AddReturned("B106", "啤酒", 10.0, 5.0, "2026-05-11 09:00:01", 1);
        Run(QStringLiteral("insert into tbl_base_xfxm (nxfxmIndex, strxfxmname, strxmjp, strxmbh, nxfIndex, "
                           "strxflxName, nxtlbIndex, nxyjs, fjg, nsfkc, fkcsl) values (1, '啤酒', 'pj', '01', 1, "
                           "'酒水', 1, 0, 10, 0, 0), (2, '可乐', 'kl', '02', 1, '酒水', 1, 0, 5, 0, 0)"));
    }

private:
    std::unique_ptr<testsupport::TemporaryInstallation> m_installation;
    std::unique_ptr<CGlobal> m_global;
    std::unique_ptr<CADODatabase> m_desk; // another workstation's, once WriteAsAnotherDesk
    reports::ReportContext m_context;
};

// The report pages on both engines over the fixture's sales lines; Open
// makes a page set to the fixture's period.
class ReportPagesTest : public ::testing::TestWithParam<Engine> {
protected:
    // Skipping returns from this function alone. A derived SetUp that calls it has to test
    // IsSkipped() before loading more rows, because m_inst may hold no connection.
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
        m_inst.LoadSales();
    }
    // The page is returned without a query; the test calls OnQuery itself.
    template <class Page>
    std::unique_ptr<Page> Open()
    {
        auto page = std::make_unique<Page>(m_inst.Context());
        page->SetPeriod(PeriodBegin(), PeriodEnd());
        // As the desk sees it once open: its filters read.
        testsupport::AwaitOpeningReads(page);
        return page;
    }
    // Outlives the pages, which are locals of the test body and hold its context.
    ReportsInstallation m_inst;
    platform::MessageBoxScript m_boxes;
};

// Compares rows, or a page's rows, with golden/<name>.txt (one row a line,
// cells joined by '|'); REPORTS_UPDATE_GOLDEN=1 writes the file instead.
inline void ExpectGolden(const std::vector<QStringList>& rows, const QString& name)
{
    // The file name carries no engine, so both engines must give the same text. An updating run
    // writes the same file for each engine; a run without the variable then shows whether they
    // agree.
    testsupport::ExpectGoldenText(Joined(rows), testsupport::SourceDir() + QStringLiteral("/tests/Ledgrin/reports/golden/%1.txt").arg(name),
                                  "REPORTS_UPDATE_GOLDEN");
}
// Takes the rows the page lists at this moment, so query it and let its first rows arrive
// beforehand.
inline void ExpectGolden(const reports::CReportPage& page, const QString& name)
{
    ExpectGolden(page.ListTexts(), name);
}

} // namespace reportstest
