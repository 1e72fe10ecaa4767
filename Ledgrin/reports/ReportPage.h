#pragma once
// The report page frame every report page of the back office derives from:
// a period (two date-time pickers), the page's filters, one report list,
// 查询 (the page's query fills the list with detail and total rows), 导出
// (the list into a new Excel workbook), 打印 (the list printed through the
// host's print preview, with fixed columns or the page's saved print
// layout) and, on pages with a chart, 全选 / 全不选 / 生成图表 with a row of
// value check boxes that hand the checked rows to the chart dialog.
//
// A page describes itself once in a ReportPageSpec (columns, titles, export
// cells, print columns, chart series, print layout) and supplies its query
// as rows of texts from a widget-free function, read off the window's
// thread: 查询 returns at once, the page saying "读取中…" until its first
// rows are shown (varnik::QueryResult). Export and printing write every
// row of the last 查询 as it comes and hold none of them: the rows of its
// 查询's result, those not shown yet included, as that result's read gives
// them (no read of their own, so no database is needed once it is read);
// before any 查询, the list as it stands. Export runs off the UI thread
// under a progress dialog whose 取消 leaves no file. The chart takes the
// rows checked in the list; after 全选, every row of the result, those not
// shown yet awaited under "正在读取……".
//
// Hosting. The back-office shell shows a page as a plain QWidget and
// destroys it when another launcher item is chosen. Printing:
// - PrintsReport() says whether the page prints at all;
// - 打印 (OnPrintReport) resets the page-start table, settles the
//   orientation (PrintLandscape()) and emits reportPreviewRequested(page);
//   when nothing is connected to it the page runs its own preview
//   (PreviewReport below), so a page works without a host too;
// - the host then runs its preview or printer and calls, for one pass,
//   OnReportBeginPrint once, OnReportPrintPage for page 1, 2, ... while the
//   page sets CPrintInfo::m_bContinuePrinting, and OnReportEndPrint.
//   Painters are in the frame's logical units (CMainPrintFrame::kLogicalDpi,
//   y down) and m_rectDraw is the printable area in those units.

#include <reports/PrintLayout.h>
#include <reports/ReportContext.h>
#include <reports/ReportRows.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>

#include <platform/DialogControls.h>
#include <platform/PrintFrame.h>

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace varnik {
class QueryResult;
}
namespace platform {
class OpeningLoadNotice;
class ResultList;
class RowListView;
}

class QCheckBox;
class QDateTimeEdit;
class QHBoxLayout;
class QPaintDevice;
class QPainter;
class QPrinter;
class QPushButton;

namespace reports {

enum class DefaultPeriod { CurrentBusinessDay, PreviousBusinessDay, Now };

// A print column of a page with fixed print columns.
struct FixedPrintColumn {
    QString caption;
    double share = 0.0; // of the printable width
    int listColumn = 0;
};

// A value check box of a chart page: its caption is the series name.
// checkId 0: a series that is always charted, without a box.
struct ChartSeries {
    QString caption;
    int checkId = 0;
    int listColumn = 0;
};

struct ReportPageSpec {
    int dialogId = 0;
    std::vector<platform::ListColumn> columns;
    DefaultPeriod period = DefaultPeriod::CurrentBusinessDay;
    QString pickerFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

    // Chart pages: the list has check boxes; the title pattern takes %1 and
    // %2, the period's ends in chartDateFormat.
    bool chart = false;
    std::vector<ChartSeries> series;
    QString chartTitle;
    QString chartDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

    // Export: the title (with its leading apostrophe) in titleCell, the
    // period line in A3 when asked, the captions in row 4 (as many sheet
    // columns as captions), list rows from row 5; textColumns are the sheet
    // columns written as text (after an apostrophe).
    QString exportTitleCell = QStringLiteral("C1");
    QString exportTitle;
    bool exportPeriodLine = true;
    QStringList exportHeaders;
    QSet<int> textColumns;
    // The sheet's cells of a list row, one per caption (none: the row's
    // cells). Called off the UI thread.
    std::function<QStringList(const QStringList& cells)> exportCells;

    // Printing: title, period line (or a gap of 500 under a title alone),
    // orientation and columns; with layoutNo above 0 the columns and the
    // orientation come from the page's print layout, whose default columns
    // are layoutColumns (layout column k prints list column k).
    bool prints = true;
    QString printTitle;
    bool printPeriodLine = true;
    int printTitleGap = 500; // without the period line: twips from the title's foot to the table
    bool landscape = false;
    std::vector<FixedPrintColumn> printColumns;
    int reserve = 820; // twips kept free above the foot of a page
    int layoutNo = 0;
    std::vector<std::pair<QString, float>> layoutColumns;
};

class CReportPage : public QWidget {
    Q_OBJECT
public:
    CReportPage(const ReportContext& context, ReportPageSpec spec, QWidget* parent = nullptr);
    ~CReportPage() override;

    // --- what the host uses ------------------------------------------------
    virtual bool PrintsReport() const { return m_spec.prints; }
    // The orientation the last 打印 settled (CLedgrinApp::m_bPrintLandscape).
    bool PrintLandscape() const { return m_bPrintLandscape; }
    // What 打印 does before the preview: resets the page-start table and
    // settles the orientation.
    void PreparePrint();
    // Sets the three print fonts; a page with other sizes overrides it.
    virtual void OnReportBeginPrint(QPainter* painter, CPrintInfo* info);
    // Draws one page; sets info->m_bContinuePrinting while rows remain.
    void OnReportPrintPage(QPainter* painter, CPrintInfo* info);
    void OnReportEndPrint(QPainter* painter, CPrintInfo* info);

    // --- what tests and the page's own code use -----------------------------
    platform::RowListView* List() const { return m_List; }
    // Every list row as its texts, in order.
    std::vector<QStringList> ListTexts() const;
    qint64 RowKey(int row) const;
    void SetPeriod(const QDateTime& begin, const QDateTime& end);
    void SetRowChecked(int row, bool checked);
    QCheckBox* SeriesBox(int checkId) const;
    CPrintLayout* Layout() const { return m_pPrintLayout.get(); }
    const ReportContext& Context() const { return m_context; }
    // Moves the period (and the page's own values) between members and
    // controls.
    virtual void UpdateData(bool save);
    // A page whose rows come in pages (RowPages) shows the first page after
    // 查询, the rest of that query's result read behind it as of the same
    // moment (varnik::QueryResult); FetchMore appends the next page of that
    // result, waiting for it while it is read (false when none is left),
    // FetchAll every page left. The closing rows, summed from the rows of
    // that result, follow the last page. A result whose read failed is told
    // once, and the list ends in a row that says it is incomplete instead.
    bool FetchMore();
    void FetchAll();
    // Waits until the last 查询's result has been read whole (or its read
    // failed).
    void WaitForQueryRead() const;
    // True from 查询 until its first rows are shown or its failure is told:
    // the page says "读取中…".
    bool ShowsReading() const;
    // The rows a page of the list holds.
    static constexpr int kPageRows = 200;
    // The text of the row that ends a list whose result could not be read whole.
    static QString IncompleteListText();
    // Every row of the last 查询 in list order, closing rows included, as it
    // is asked for: what export and printing write. On a page whose rows
    // come in pages, its result's rows, waiting for those still to be read
    // (until the 取消 of the calling thread's task); a result whose read
    // failed throws its failure (CAdoError) after its rows.
    std::unique_ptr<ReportRowStream> ReadRows() const;

    QDateTime m_dtBegin;
    QDateTime m_dtEnd;

signals:
    void reportPreviewRequested(CReportPage* page);

public slots:
    virtual void OnQuery();
    virtual void OnExport();
    virtual void OnPrintReport();
    void OnPrintSetup();
    void OnSelectAll();
    void OnSelectNone();
    virtual void OnMakeChart();

protected:
    // The read of the page's rows for the period and filters now in the
    // members, on the connection it is given (called off the UI thread, so
    // it takes the widgets' values now and reads no widget). None (the
    // default): the page reads RowPages.
    virtual RowsRead QueryRead() { return {}; }
    // The same rows a page at a time, for a page whose detail rows can span
    // years: what makes the pages for the period and filters now in the
    // members, on the connection it is given, as QueryRead. None (the
    // default): the page shows QueryRead's rows.
    virtual RowPagesMaker RowPages() { return {}; }
    // What the read of the page's rows says of itself as it takes its connection:
    // by default small for a period of a day at most (varnik::PeriodReadSize),
    // so a day's page never waits behind long reads; a page whose rows do
    // not follow the period says Long.
    virtual CGlobal::ReadSize QuerySize() const;
    // Shows the result of the query for the period and filters now in the
    // members, read behind the page.
    void ShowQuery();
    // The page starts or stops saying that its 查询 reads; a page with more
    // to show of it (a progress bar) adds that.
    virtual void ShowQueryReading(bool reading);
    // Titles; a page whose titles follow a choice overrides them.
    virtual QString PrintTitle() const { return m_spec.printTitle; }
    virtual QString ExportTitle() const { return m_spec.exportTitle; }
    virtual QString ChartTitle() const;
    virtual QString ExportHeader(int column) const { return m_spec.exportHeaders.value(column); }

    // Gives `take` the cells of every checked row in list order: the rows
    // the list shows and, after 全选, the rows of the last 查询's result not
    // shown yet, awaited under "正在读取……" while they are read. False,
    // once `take` has had the rows shown, when 取消 ended that wait.
    bool ForEachCheckedRow(const std::function<void(const QStringList& cells)>& take);

    // The band above the list where a page puts its filters, left of the
    // period; and the row of buttons on the right.
    QHBoxLayout* FilterRow() const { return m_filterRow; }
    // Runs the query again for the period and filters of the last 查询.
    void Requery() { ShowQuery(); }
    CGlobal* MainGlobal() const { return m_context.mainGlobal; }
    // The context whose database QueryRead and RowPages read.
    virtual CGlobal* RowsGlobal() const { return MainGlobal(); }
    const ReportPageSpec& Spec() const { return m_spec; }
    QDateTimeEdit* BeginPicker() const { return m_pickBegin; }
    QDateTimeEdit* EndPicker() const { return m_pickEnd; }

    void keyPressEvent(QKeyEvent* event) override;

    platform::RowListView* m_List = nullptr; // check boxes on chart pages
    QPushButton* m_btnQuery = nullptr;
    QPushButton* m_btnExport = nullptr;
    QPushButton* m_btnPrint = nullptr;
    QPushButton* m_btnPrintSetup = nullptr;
    QPushButton* m_btnSelectAll = nullptr;
    QPushButton* m_btnSelectNone = nullptr;
    QPushButton* m_btnChart = nullptr;
    std::unique_ptr<CPrintLayout> m_pPrintLayout;
    int m_nLayoutNo = 0;
    bool m_bPrintLandscape = false;

    QFont m_lfTitle; // 24 pt 黑体
    QFont m_lfText;  // 12 pt 宋体
    QFont m_lfTable; // 8 pt 宋体
    // A print font of `tenthsOfPoint` in the frame's logical units.
    static QFont PrintFont(const QString& face, int tenthsOfPoint);
    int m_nRowHeight = 0;
    // Entry n-1: the list row page n+1 starts with; the last page's entry
    // holds the number of rows.
    std::vector<int> m_arrPageStart;

private:
    struct PrintColumnGeometry {
        int width = 0;
        int listColumn = 0;
        QString caption;
    };
    std::vector<PrintColumnGeometry> PrintColumns(int tableWidth) const;
    // The print columns for this pass, widened where a value's longest
    // unbroken run (a bill number, a time, an amount) would not fit, the
    // room taken from columns with some to spare; when the table cannot hold
    // every column's longest run, the table font is made smaller. Measured
    // once per pass over every row, so all pages share one geometry.
    const std::vector<PrintColumnGeometry>& FittedPrintColumns(QPainter* painter, int tableWidth);
    std::vector<PrintColumnGeometry> m_fittedColumns;
    // Positions the rows of the print pass on row `ordinal`, reading them
    // again from the first row when they are past it; false when there is
    // no such row.
    bool PrintRowAt(int ordinal);
    // Lets go of a print pass's rows.
    void EndPrintReads();
    // Gives the print pass up when its rows cannot be read: no page is
    // printed, no file left, and the operator is told once.
    void FailPrint(const CAdoError& error);
    void BuildDefaultLayout(CPrintLayout& layout) const;
    void LoadLayout();
    // The top of the table on `page` once the title block is drawn (or measured).
    int PageTop(QPainter* painter, const QRect& area, int page, bool draw);
    // Lays out (and with `draw`, paints) the table of one page from `top`.
    void PrintPageBody(QPainter* painter, const QRect& area, int page, int top, bool draw);
    void EnsurePageStarts(QPainter* painter, const QRect& area, int page);
    // The table's rules at the row lines and column edges, with the current pen.
    void DrawGridLines(QPainter* painter, const QRect& area, const std::vector<int>& rowLines,
                       const std::vector<int>& widths);
    // "第%d页" centred in the band above the foot of the page, in the current font.
    void DrawPageFooter(QPainter* painter, const QRect& area, int page);

    ReportContext m_context;
    ReportPageSpec m_spec;
    QHBoxLayout* m_filterRow = nullptr;
    QDateTimeEdit* m_pickBegin = nullptr;
    QDateTimeEdit* m_pickEnd = nullptr;
    std::vector<std::pair<int, QCheckBox*>> m_seriesBoxes;
    platform::ResultList* m_rows = nullptr; // the last 查询's result in the list
    platform::OpeningLoadNotice* m_readingNotice = nullptr; // "读取中…" while 查询 reads
    bool m_showsReading = false;
    // 全选 was pressed on the last 查询's result: its rows not shown yet are checked too.
    bool m_allChecked = false;
    // The rows a print pass lays out, one read ahead: `row` is row `ordinal`.
    struct PrintRows {
        std::unique_ptr<ReportRowStream> stream;
        ReportRow row;
        int ordinal = -1;
        bool atEnd = false; // no row after `ordinal`
    };
    // Takes this pass's maker from its read, waiting while it is read (until
    // 取消); false, the pass printing nothing, when it cannot be had (its
    // read failed, told once as the print's failure, or 取消 was pressed).
    bool TakePrintMaker();
    std::shared_ptr<varnik::QueryResult> m_makerRead; // 制表人, read off the window's thread once the print is prepared
    QString m_printMaker; // 制表人 of this pass
    bool m_printMakerTaken = false; // this pass has its maker: it may print
    bool m_printFailed = false; // this print's rows could not be read: its passes print nothing
    PrintRows m_printRows; // last: let go before what it reads through
};

// One whole print pass of `page` onto `printer`, as a host runs it.
void PrintReport(CReportPage& page, QPrinter& printer);
// The same pass onto any paint device whose pages are `pageRect` in device
// pixels at `dotsPerInch`; `newPage` is called before every page after the first.
void PrintReport(CReportPage& page, QPaintDevice& device, const QRectF& pageRect, double dotsPerInch,
                 const std::function<void()>& newPage);
// The page's own preview (a print capture takes it as a PDF instead).
void PreviewReport(CReportPage& page);

} // namespace reports
