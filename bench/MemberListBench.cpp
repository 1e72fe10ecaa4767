// Member look-up and the member lists among 100,000 and 1,000,000 members
// (VenueHistory.h's members, on the schema the schema tool ships):
//   card look-up              a member read by card number, as the card dialogs do
//   typed number              what one keystroke in a card number edit asks: is
//                             it a member's number, does a longer one begin with it
//   member list               the member records' list: its first page
//   member search by number   its search for a number one member holds
//   member search by initials its search for initials many members share
//   member records dialog     the whole dialog opening with its list
//   back-office member list   the customer centre's member query, its first page
//   back-office member query  the page 会员查询 queried: its first page shown
//                             while the rest is read behind it
//   member balances           the back office's 会员余额 of every grade: its first
//                             page and the total of every balance
//   member balances query     the page 会员余额 queried: its first page shown
//   member balances read whole  the same, and the rest of that result read
//                             behind it into its store
//   member balances export    the page 会员余额 queried, then 导出: every member
//                             read through into the workbook
// Each beside its fair bare baseline (BareReplay.h). Prints the ratio to the
// baseline (budget 1.5; the dialog's widgets are beyond it) and to the
// smaller venue, and the peak memory one run adds (under 100 MB at
// 1,000,000 members for the lists; 会员余额 also within 0.2 s there, and its
// export within 10 s).
//
//   MemberListBench [benchmark options]
//
// SUITE_BENCH_MEMBERS: the numbers of members (default "100000,1000000");
// SUITE_BENCH_HISTORY: a folder that keeps the generated SQLite databases
// between runs; SUITE_BENCH_PG: a PostgreSQL server's connection text (as
// tools/pg-test-cluster.sh writes it) to run there too.

#include "FrontDeskHistory.h"

#include <customers/CustomerContext.h>
#include <customers/DlgDybbHyye.h>
#include <customers/DlgKhHycx.h>
#include <customers/MemberQueries.h>
#include <customers/MemberReports.h>
#include <members/DlgMemmage.h>
#include <members/MemberRecords.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/QueryResult.h>

#include <platform/ExcelExport.h>
#include <platform/ResultList.h>
#include <platform/RowList.h>

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string_view>

namespace {

// 查询 returns before its first page is read: the first page of each list
// of `window` shown, as the desk sees it once read.
void ShowFirstPage(const QObject& window)
{
    for (platform::ResultList* list : window.findChildren<platform::ResultList*>())
        list->AwaitFirstPage();
}

using namespace frontdeskhistory;

constexpr int kNoCardMedium = 2; // neither the serial reader nor IC cards

// The page a 查询 run left open, closed after the run's time is taken.
std::unique_ptr<QWidget>& QueriedPage()
{
    static std::unique_ptr<QWidget> page;
    return page;
}

// A member in the middle of the venue's numbers.
QString MiddleNumber(const Venue& venue)
{
    return venuehistory::MemberNumber(venue.shape.members / 2 + 1);
}

// Where the exports' workbooks go; emptied after each run.
QTemporaryDir& ExportFolder()
{
    static QTemporaryDir folder;
    return folder;
}

// The back office's context on the venue the desk is open on.
customers::CustomerContext OfficeContext()
{
    customers::CustomerContext context;
    context.report.mainGlobal = &g_mainGlobal;
    context.report.programFolder = ExportFolder().path();
    context.report.workstationNow = [] { return At(0, 10); };
    context.memberGlobal = &g_memberGlobal;
    return context;
}

// The rows of a list's first page; its read ends there.
struct FirstPage final : varnik::ResultRows {
    std::vector<platform::TextRow> rows;
    void Add(platform::TextRow row) override { rows.push_back(std::move(row)); }
    void FirstPageRead() override { throw varnik::ResultStopped(); }
};

// A page of the member records' list, as the dialog reads it.
void ListPage(const QString& number, const QString& initials)
{
    benchmark::DoNotOptimize(
        members::FindMembers(Desk::Instance().MemberDb(), number, initials, 0, CDlgMemmage::kMemberPage));
}

std::vector<Screen> Screens(int largest)
{
    const auto atLargest = [largest](const Venue& venue) { return venue.shape.members == largest; };
    std::vector<Screen> screens{
        {"card look-up", false,
         [](const Venue& venue) {
             members::MemberCardState state;
             benchmark::DoNotOptimize(members::ReadMemberCard(Desk::Instance().MemberDb(), MiddleNumber(venue), state));
         }},
        {"typed number", false,
         [](const Venue& venue) {
             const QString typed = MiddleNumber(venue);
             CADODatabase& db = Desk::Instance().MemberDb();
             benchmark::DoNotOptimize(members::IsMemberNumber(db, typed)
                                      && !members::LongerMemberNumberExists(db, typed));
         }},
        {"member list", false, [](const Venue&) { ListPage(QString(), QString()); }},
        {"member search by number", false, [](const Venue& venue) { ListPage(MiddleNumber(venue).mid(1), QString()); }},
        {"member search by initials", false, [](const Venue&) { ListPage(QString(), QStringLiteral("hy00")); }},
        {"member records dialog", false,
         [](const Venue&) {
             CDlgMemmage dlg;
             dlg.OnInitDialog();
             ShowFirstPage(dlg);
             benchmark::DoNotOptimize(dlg.List()->RowCount());
         }},
        {"back-office member list", false,
         [](const Venue&) {
             // The first page as 查询 reads it, the read stopped there; the
             // page's texts are the page's own (back-office member query).
             FirstPage page;
             try {
                 customers::ReadMemberList(Desk::Instance().MemberDb(), customers::MembersOfGrade(0),
                                           [](const customers::MemberRow& member) { return QStringList{member.name}; },
                                           page, CDlgKhHycx::kPageRows);
             } catch (const varnik::ResultStopped&) {
             }
             benchmark::DoNotOptimize(page.rows);
         }},
        {"back-office member query", false,
         [](const Venue&) {
             auto page = std::make_unique<CDlgKhHycx>(OfficeContext());
             page->OnQuery();
             ShowFirstPage(*page);
             benchmark::DoNotOptimize(page->List()->RowCount());
             QueriedPage() = std::move(page);
         }},
        {"member balances", false,
         [](const Venue&) {
             customers::MemberBalancePages pages(Desk::Instance().MemberDb(), 0);
             benchmark::DoNotOptimize(pages.Next());
             benchmark::DoNotOptimize(pages.Closing());
         }},
        {"member balances query", false,
         [](const Venue&) {
             auto page = std::make_unique<CDlgDybbHyye>(OfficeContext());
             page->OnQuery();
             ShowFirstPage(*page);
             benchmark::DoNotOptimize(page->List()->RowCount());
             QueriedPage() = std::move(page);
         }},
        {"member balances read whole", false,
         [](const Venue&) {
             CDlgDybbHyye page(OfficeContext());
             page.OnQuery();
             page.WaitForQueryRead();
             benchmark::DoNotOptimize(page.List()->RowCount());
         }},
        {"member balances export", false,
         [](const Venue&) {
             Sablune::ExportCapture capture(ExportFolder().path());
             CDlgDybbHyye page(OfficeContext());
             page.OnQuery();
             page.OnExport();
             benchmark::DoNotOptimize(capture.Files());
         }},
    };
    for (Screen& screen : screens) {
        screen.onMemberDatabase = true;
        screen.prepare = [](const Venue&) { Desk::Instance().App()->m_nMemberCardKind = kNoCardMedium; };
        screen.measureMemory = true;
        screen.budgetApplies = atLargest;
    }
    screens[5].widgets = true;
    for (std::size_t list = 2; list < screens.size(); ++list)
        screens[list].budgetMb = 100;
    const auto named = [&screens](const char* name) -> Screen& {
        return *std::find_if(screens.begin(), screens.end(), [name](const Screen& s) { return std::string_view(s.name) == name; });
    };
    named("member balances").budgetMs = 200;
    // 查询's first page, shown while the rest is read behind it.
    for (const char* name : {"member balances query", "back-office member query"}) {
        Screen& query = named(name);
        query.budgetMs = 200;
        query.widgets = true;
        // The page stays open while its time is taken, as at the desk; its
        // read behind the first page stops when it is closed, after that.
        query.undo = [] { QueriedPage().reset(); };
    }
    // The whole result of 查询 read into its store: within an export's time.
    Screen& balancesWhole = named("member balances read whole");
    balancesWhole.budgetMs = 10000;
    balancesWhole.widgets = true;
    Screen& balancesExport = screens.back();
    balancesExport.budgetMs = 10000;
    balancesExport.widgets = true; // the page and the workbook are beyond the statements
    balancesExport.undo = [] {
        for (const QString& file : QDir(ExportFolder().path()).entryList(QDir::Files))
            QFile::remove(QDir(ExportFolder().path()).filePath(file));
    };
    return screens;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> counts;
    for (const QString& part :
         qEnvironmentVariable("SUITE_BENCH_MEMBERS", QStringLiteral("100000,1000000")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (part.trimmed().toInt() > 0)
            counts.push_back(part.trimmed().toInt());
    const int largest = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
    BenchPlan plan;
    plan.shapes = [&counts] {
        std::vector<HistoryShape> shapes;
        for (int count : counts) {
            HistoryShape shape;
            shape.days = 30; // the members' movements of a month; the lists read the members
            shape.members = count;
            shapes.push_back(shape);
        }
        return shapes;
    };
    plan.name = [](const Venue& venue) { return venue.engine + QStringLiteral("/%1members").arg(venue.shape.members); };
    plan.series = [](const Venue& venue) { return venue.engine; };
    plan.pgPrefix = QStringLiteral("members_");
    return RunHistoryBenches(argc, argv, plan, Screens(largest));
}
