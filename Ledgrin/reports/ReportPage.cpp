#include <reports/ReportPage.h>

#include <pages/BackgroundRead.h>

#include <reports/DlgDybbTbfx.h>
#include <reports/DlgSystemPrintSet.h>

#include <Varnik/Global.h>
#include <Varnik/QueryResult.h>
#include <Varnik/ResultReader.h>

#include <platform/ExcelExport.h>
#include <platform/Fonts.h>
#include <platform/LongTask.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/Money.h>
#include <platform/OpeningLoadNotice.h>
#include <platform/PdfTextLayer.h>
#include <platform/PlainText.h>
#include <platform/ResultList.h>
#include <platform/RowList.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFontMetricsF>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaMethod>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace reports {

namespace {

// Twips per logical unit of the print frame.
constexpr double kTwipsPerUnit = 1440.0 / CMainPrintFrame::kLogicalDpi;
// More pages than any report has: a page that keeps asking for one more is stopped.
constexpr int kMaxPages = 10000;

const int kCellFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
// A cell keeps this much room beside its text, so a fitted run does not touch the rules.
constexpr int kCellPadding = 30;

QFont TwipsFont(const QString& face, int tenthsOfPoint)
{
    platform::InstallFontSubstitutions();
    QFont font(face);
    font.setPixelSize(tenthsOfPoint * 2); // twentieths of a point
    font.setWeight(QFont::Normal);
    return UnshapedFont(font);
}

int TextHeight(QPainter* painter, const QFont& font)
{
    painter->save();
    painter->setFont(font);
    const int height = painter->boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft, QStringLiteral("高度")).height();
    painter->restore();
    return height;
}

// What of a cell's text a page can show in a column `width` wide: a row
// taller than a page is printed clipped where it starts, so no more is ever
// printed, and no glyph is narrower than a quarter of a line's height. A
// text within that comes back whole; a text of millions of characters is
// laid out no further.
QString PageOfCell(const QString& text, int width, int pageHeight, int lineHeight)
{
    if (text.size() <= platform::kWindowTextLineLength)
        return text;
    lineHeight = std::max(1, lineHeight);
    const qsizetype rows = pageHeight / lineHeight + 1;
    const qsizetype perRow = qsizetype(width) * 4 / lineHeight + 1;
    return platform::DisplayText(text, perRow * rows, rows);
}

// The width of the longest part of `text` that word wrapping cannot break:
// runs end at white space, and every Han character stands alone.
double LongestRunWidth(const QFontMetricsF& metrics, const QString& text)
{
    double longest = 0;
    int start = -1;
    auto close = [&](int end) {
        if (start >= 0)
            longest = std::max(longest, metrics.horizontalAdvance(text.mid(start, end - start)));
        start = -1;
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            close(i);
        } else if (c.unicode() >= 0x2E80) {
            close(i);
            longest = std::max(longest, metrics.horizontalAdvance(QString(c)));
        } else if (start < 0) {
            start = i;
        }
    }
    close(int(text.size()));
    return longest;
}

// The width of the widest word of a heading, which is broken only between
// words: 账单状态 is one word to the reader, though Qt may break any two Han
// characters apart.
double WidestWordWidth(const QFontMetricsF& metrics, const QString& heading)
{
    double widest = 0;
    for (const QString& word : heading.simplified().split(QLatin1Char(' ')))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return widest;
}

// A heading in lines no wider than `width`, broken only between words; a
// word wider than `width` keeps a line of its own.
QString WrapBetweenWords(const QFontMetricsF& metrics, const QString& heading, double width)
{
    QStringList lines;
    QString line;
    for (const QString& word : heading.simplified().split(QLatin1Char(' '))) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (line.isEmpty() || metrics.horizontalAdvance(longer) <= width) {
            line = longer;
        } else {
            lines << line;
            line = word;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines.join(QLatin1Char('\n'));
}

// The rows of a list, texts and key, one at a time.
class ListRows : public ReportRowStream {
public:
    explicit ListRows(const platform::RowListView* list)
        : m_list(list)
    {
    }
    bool Next(ReportRow& row) override
    {
        if (m_next >= m_list->RowCount())
            return false;
        row = m_list->Rows()->Row(m_next++);
        return true;
    }

private:
    const platform::RowListView* m_list;
    int m_next = 0;
};

// Rounds a drawn height to whole pitches (at least one).
int RoundToPitch(int height, int pitch)
{
    const int lines = std::max(1, static_cast<int>(double(height) / pitch + 0.5));
    return lines * pitch;
}

QDateTimeEdit* Picker(QWidget* parent, int id, const QString& format)
{
    auto* picker = new QDateTimeEdit(parent);
    picker->setObjectName(QString::number(id));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(format);
    return picker;
}

} // namespace

CReportPage::CReportPage(const ReportContext& context, ReportPageSpec spec, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_spec(std::move(spec))
{
    setObjectName(QString::number(m_spec.dialogId));
    const QDateTime now = m_context.Now();
    Period period{now, now};
    if (m_spec.period == DefaultPeriod::CurrentBusinessDay)
        period = BusinessDay(now, m_context.shiftStart);
    else if (m_spec.period == DefaultPeriod::PreviousBusinessDay)
        period = PreviousBusinessDay(now, m_context.shiftStart);
    m_dtBegin = period.begin;
    m_dtEnd = period.end;

    m_filterRow = new QHBoxLayout;
    m_pickBegin = Picker(this, 1038, m_spec.pickerFormat);
    m_pickEnd = Picker(this, 1039, m_spec.pickerFormat);
    m_btnQuery = platform::NumberedButton(this, 1015, QStringLiteral("查询"));
    m_btnExport = platform::NumberedButton(this, 1014, QStringLiteral("导出"));
    m_btnPrint = platform::NumberedButton(this, 1059, QStringLiteral("打印"));
    m_btnPrint->setEnabled(m_spec.prints);

    // The page's filters have a line of their own above the period and the
    // buttons, so that both lines fit beside the launcher on a small screen.
    auto* filters = new QHBoxLayout;
    filters->addLayout(m_filterRow);
    filters->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("开始"), this));
    top->addWidget(m_pickBegin);
    top->addWidget(new QLabel(QStringLiteral("结束"), this));
    top->addWidget(m_pickEnd);
    top->addWidget(m_btnQuery);
    top->addWidget(m_btnExport);
    top->addStretch(1);
    if (m_spec.layoutNo > 0) {
        m_btnPrintSetup = platform::NumberedButton(this, 1060, QStringLiteral("打印设置"));
        top->addWidget(m_btnPrintSetup);
        connect(m_btnPrintSetup, &QPushButton::clicked, this, &CReportPage::OnPrintSetup);
    }
    top->addWidget(m_btnPrint);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addLayout(top);
    if (m_spec.chart) {
        // The series' boxes in rows of a few, the buttons on their right.
        constexpr int kBoxesPerRow = 6;
        auto* band = new QHBoxLayout;
        auto* boxes = new QGridLayout;
        for (const ChartSeries& series : m_spec.series) {
            if (series.checkId == 0)
                continue;
            QCheckBox* box = platform::NumberedCheck(this, series.checkId, series.caption);
            box->setChecked(true);
            const int placed = int(m_seriesBoxes.size());
            m_seriesBoxes.push_back({series.checkId, box});
            boxes->addWidget(box, placed / kBoxesPerRow, placed % kBoxesPerRow);
        }
        band->addLayout(boxes);
        band->addStretch(1);
        m_btnSelectAll = platform::NumberedButton(this, 1006, QStringLiteral("全选"));
        m_btnSelectNone = platform::NumberedButton(this, 1007, QStringLiteral("全不选"));
        m_btnChart = platform::NumberedButton(this, 1016, QStringLiteral("生成图表"));
        band->addWidget(m_btnSelectAll);
        band->addWidget(m_btnSelectNone);
        band->addWidget(m_btnChart);
        layout->addLayout(band);
        connect(m_btnSelectAll, &QPushButton::clicked, this, &CReportPage::OnSelectAll);
        connect(m_btnSelectNone, &QPushButton::clicked, this, &CReportPage::OnSelectNone);
        connect(m_btnChart, &QPushButton::clicked, this, &CReportPage::OnMakeChart);
    }
    m_List = platform::NumberedRowList(this, 1041, {});
    m_List->Rows()->SetCheckable(m_spec.chart);
    m_rows = new platform::ResultList(m_List, kPageRows);
    m_readingNotice = new platform::OpeningLoadNotice(this);
    connect(m_rows, &platform::ResultList::readMoved, this, [this] {
        const bool reading = m_rows->ReadingFirstPage();
        if (reading != m_showsReading)
            ShowQueryReading(reading);
    });
    QStringList titles;
    for (const platform::ListColumn& column : m_spec.columns)
        titles << column.title;
    m_List->Rows()->SetHeaders(titles);
    for (size_t i = 0; i < m_spec.columns.size(); ++i)
        m_List->setColumnWidth(static_cast<int>(i), m_spec.columns[i].width);
    layout->addWidget(m_readingNotice);
    layout->addWidget(m_List, 1);

    connect(m_btnQuery, &QPushButton::clicked, this, &CReportPage::OnQuery);
    connect(m_btnExport, &QPushButton::clicked, this, &CReportPage::OnExport);
    connect(m_btnPrint, &QPushButton::clicked, this, &CReportPage::OnPrintReport);

    if (m_spec.layoutNo > 0) {
        m_nLayoutNo = m_spec.layoutNo;
        m_pPrintLayout = std::make_unique<CPrintLayout>();
        BuildDefaultLayout(*m_pPrintLayout);
        LoadLayout();
    }
    UpdateData(false);
}

CReportPage::~CReportPage() = default;

void CReportPage::UpdateData(bool save)
{
    if (save) {
        m_dtBegin = m_pickBegin->dateTime();
        m_dtEnd = m_pickEnd->dateTime();
    } else {
        m_pickBegin->setDateTime(m_dtBegin);
        m_pickEnd->setDateTime(m_dtEnd);
    }
}

void CReportPage::SetPeriod(const QDateTime& begin, const QDateTime& end)
{
    m_pickBegin->setDateTime(begin);
    m_pickEnd->setDateTime(end);
}

void CReportPage::keyPressEvent(QKeyEvent* event)
{
    // Enter and Esc never close or hide a page.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)
        return;
    QWidget::keyPressEvent(event);
}

// ---- list --------------------------------------------------------------------------

std::vector<QStringList> CReportPage::ListTexts() const
{
    return m_List->AllTexts();
}

qint64 CReportPage::RowKey(int row) const
{
    return m_List->Key(row);
}

void CReportPage::SetRowChecked(int row, bool checked)
{
    m_List->SetChecked(row, checked);
}

QCheckBox* CReportPage::SeriesBox(int checkId) const
{
    for (const auto& [id, box] : m_seriesBoxes)
        if (id == checkId)
            return box;
    return nullptr;
}

void CReportPage::OnQuery()
{
    UpdateData(true);
    m_rows->Clear();
    m_printRows = {};
    m_List->Rows()->Clear();
    ShowQuery();
}

QString CReportPage::IncompleteListText()
{
    return platform::ResultList::IncompleteText();
}

void CReportPage::ShowQuery()
{
    // The previous query's read stops before the list is refilled.
    m_rows->Clear();
    m_printRows = {};
    // A new result starts with none of its rows checked.
    m_allChecked = false;
    m_List->Rows()->SetNewRowsChecked(false);
    if (const RowPagesMaker make = RowPages())
        m_rows->Show(QueryPagesResult(RowsGlobal(), make, QuerySize()));
    else if (RowsRead read = QueryRead())
        m_rows->Show(QueryRowsResult(RowsGlobal(), std::move(read), kPageRows, QuerySize()));
    else
        m_List->Rows()->Clear();
}

void CReportPage::ShowQueryReading(bool reading)
{
    m_showsReading = reading;
    if (reading)
        m_readingNotice->Loading();
    else
        m_readingNotice->Loaded();
}

bool CReportPage::ShowsReading() const
{
    return m_showsReading;
}

CGlobal::ReadSize CReportPage::QuerySize() const
{
    return varnik::PeriodReadSize(m_dtBegin, m_dtEnd);
}

bool CReportPage::FetchMore()
{
    return m_rows->FetchMore();
}

void CReportPage::FetchAll()
{
    m_rows->FetchAll();
}

void CReportPage::WaitForQueryRead() const
{
    m_rows->WaitForRead();
}

std::unique_ptr<ReportRowStream> CReportPage::ReadRows() const
{
    // Waiting for the result's rows stops with the 取消 of the work that reads them.
    if (const platform::RowResult* result = m_rows->Result())
        return ResultStream(*result, [] { return platform::LongTaskCancelled(); });
    return std::make_unique<ListRows>(m_List);
}

void CReportPage::OnSelectAll()
{
    m_allChecked = true;
    m_List->Rows()->SetAllChecked(true);
    m_List->Rows()->SetNewRowsChecked(true);
}

void CReportPage::OnSelectNone()
{
    m_allChecked = false;
    m_List->Rows()->SetAllChecked(false);
    m_List->Rows()->SetNewRowsChecked(false);
}

// ---- chart -------------------------------------------------------------------------

QString CReportPage::ChartTitle() const
{
    return m_spec.chartTitle.arg(m_dtBegin.toString(m_spec.chartDateFormat), m_dtEnd.toString(m_spec.chartDateFormat));
}

bool CReportPage::ForEachCheckedRow(const std::function<void(const QStringList& cells)>& take)
{
    for (int r = 0; r < m_List->RowCount(); ++r)
        if (m_List->IsChecked(r))
            take(m_List->Texts(r));
    // After 全选 the rows of the result not shown yet are checked as well.
    return !m_allChecked || m_rows->ForEachRowNotShown([&](const platform::TextRow& row) { take(row.cells); });
}

void CReportPage::OnMakeChart()
{
    UpdateData(true);
    QStringList names;
    std::vector<int> columns;
    for (const ChartSeries& series : m_spec.series) {
        QCheckBox* box = SeriesBox(series.checkId);
        if (series.checkId == 0 || (box && box->isChecked())) {
            names << series.caption;
            columns.push_back(series.listColumn);
        }
    }
    QStringList labels, values;
    const bool read = ForEachCheckedRow([&](const QStringList& cells) {
        labels << cells.value(0);
        for (int column : columns)
            values << cells.value(column);
    });
    if (!read)
        return;
    // A chart needs a row and a series.
    if (labels.isEmpty() || names.isEmpty()) {
        ::MessageBox(this, QStringLiteral("请选择需要分析的项"), QStringLiteral("提示"), MB_OK);
        return;
    }
    CDlgDybbTbfx dialog;
    dialog.m_strTitle = ChartTitle();
    dialog.m_arrRowLabels = labels;
    dialog.m_arrSeriesNames = names;
    dialog.m_arrValues = values;
    RunModal(dialog);
}

// ---- export ------------------------------------------------------------------------

namespace {

// Rows read before the work began.
class HeldRows : public ReportRowStream {
public:
    explicit HeldRows(ReportRows rows)
        : m_rows(std::move(rows))
    {
    }
    bool Next(ReportRow& row) override
    {
        if (m_next >= m_rows.size())
            return false;
        row = std::move(m_rows[m_next++]);
        return true;
    }

private:
    ReportRows m_rows;
    size_t m_next = 0;
};

} // namespace

void CReportPage::OnExport()
{
    // What the sheet takes from the page is taken here; the rows are read
    // and the workbook written and compressed off the UI thread.
    const QString title = ExportTitle();
    const QString periodLine = m_spec.exportPeriodLine
                                   ? QStringLiteral("日期时段:%1至%2")
                                         .arg(m_dtBegin.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                              m_dtEnd.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                   : QString();
    QStringList headers;
    for (int c = 0; c < m_spec.exportHeaders.size(); ++c)
        headers << ExportHeader(c);
    const QSet<int> textColumns = m_spec.textColumns;
    const std::function<QStringList(const QStringList&)> exportCells = m_spec.exportCells;
    const QString titleCell = m_spec.exportTitleCell;

    auto writeSheet = [&](ReportRowStream& rows, platform::LongTask& task) {
        Sablune::Application excel;
        if (!excel.CreateDispatch(QStringLiteral("Excel.Application")))
            return;
        excel.SetVisible(true);
        Sablune::Workbooks books = excel.GetWorkbooks();
        Sablune::Workbook book = books.Add();
        Sablune::Worksheets sheets = book.GetWorksheets();
        Sablune::Worksheet sheet = sheets.Add();
        // Each row goes to the file as it is read: a long list is never held.
        sheet.WriteRowsInOrder();
        auto write = [&sheet](const QString& cell, const QString& text) {
            Sablune::Range range = sheet.GetRange(cell);
            range.SetValue(text);
            range.ReleaseDispatch();
        };
        auto letter = [](int column) { return QString(QChar(u'A' + column)); };

        write(titleCell, title);
        if (!periodLine.isEmpty())
            write(QStringLiteral("A3"), periodLine);
        const int columns = static_cast<int>(headers.size());
        for (int c = 0; c < columns; ++c)
            write(letter(c) + QStringLiteral("4"), headers[c]);
        if (columns > 0) {
            constexpr int kRowsBetweenLooks = 256;
            const QString lastLetter = letter(columns - 1);
            ReportRow row;
            QVariantList values;
            // A read that fails leaves no workbook: the task is cancelled
            // before the exception lets go of it.
            const auto next = [&] { return CancelOnFailure(task, [&] { return rows.Next(row); }); };
            for (int r = 5; next(); ++r) {
                // A row at a time, as an array into the row's cells.
                values.clear();
                const QStringList cells = exportCells ? exportCells(row.cells) : row.cells;
                for (int c = 0; c < columns; ++c) {
                    const QString text = cells.value(c);
                    values << (textColumns.contains(c) ? u'\'' + text : text);
                }
                const QString number = QString::number(r);
                Sablune::Range range = sheet.GetRange(QStringLiteral("A") + number, lastLetter + number);
                range.SetValue(values);
                range.ReleaseDispatch();
                if ((r - 4) % kRowsBetweenLooks == 0) {
                    task.SetDone(r - 4);
                    // Cancelled: the workbook is let go of unwritten.
                    if (task.Cancelled())
                        break;
                }
            }
        }
        sheet.ReleaseDispatch();
        sheets.ReleaseDispatch();
        book.ReleaseDispatch();
        books.ReleaseDispatch();
        excel.ReleaseDispatch();
    };

    const QString label = QStringLiteral("正在导出……");
    const platform::RowResult* result = m_rows->Result();
    if (result && !headers.isEmpty()) {
        // A page whose rows come in pages writes its 查询's result, what the
        // list shows or will show, as its read gives the rows: no read of
        // its own, and no wait for the read's end before the first row.
        std::optional<CAdoError> failure;
        platform::RunLongTask(this, label, [&](platform::LongTask& task) {
            const std::unique_ptr<ReportRowStream> rows = ResultStream(*result, [&task] { return task.Cancelled(); });
            try {
                writeSheet(*rows, task);
            } catch (const CAdoError& error) {
                failure = error;
            }
        });
        if (failure)
            ::MessageBox(this, ReadFailureBoxText(QStringLiteral("导出"), *failure), ReadFailureCaption(),
                         MB_OK | MB_ICONERROR);
        return;
    }
    // Any other page's rows are its list's, taken as they stand.
    ReportRows listed;
    if (!headers.isEmpty()) {
        ListRows rows(m_List);
        listed = AllRows(rows);
    }
    platform::RunLongTask(this, label, [&](platform::LongTask& task) {
        task.SetTotal(qint64(listed.size()));
        HeldRows rows(std::move(listed));
        writeSheet(rows, task);
    });
}

// ---- print layout ------------------------------------------------------------------

void CReportPage::BuildDefaultLayout(CPrintLayout& layout) const
{
    layout.m_nOrient = 0;
    for (const auto& [caption, width] : m_spec.layoutColumns)
        layout.AddColumn(caption, width);
}

void CReportPage::LoadLayout()
{
    // A damaged file leaves the defaults in place.
    m_pPrintLayout->Load(PrintLayoutPath(m_context.programFolder, m_nLayoutNo));
}

void CReportPage::OnPrintSetup()
{
    if (!m_pPrintLayout)
        return;
    // 放弃 restores the layout as it was before the dialog, widths included.
    CPrintLayout before;
    BuildDefaultLayout(before);
    before.CopyFrom(*m_pPrintLayout);
    CDlgSystemPrintSet dialog;
    dialog.m_pLayout = m_pPrintLayout.get();
    if (RunModal(dialog) == IDOK)
        m_pPrintLayout->Save(PrintLayoutPath(m_context.programFolder, m_nLayoutNo));
    else
        m_pPrintLayout->CopyFrom(before);
}

// ---- printing ----------------------------------------------------------------------

namespace {

// The login name of `global`'s account, read on a thread of its own
// through a read connection of its own (a row of one cell), started now:
// beside a list's long read, never behind it, nor behind long reads that
// hold all the connections they may (a small read).
std::shared_ptr<varnik::QueryResult> StartMakerRead(CGlobal* global)
{
    auto read = std::make_shared<varnik::QueryResult>(
        global,
        [account = global->m_nzhindex](CADODatabase& db, varnik::ResultRows& rows) {
            rows.Add({{CGlobal::ReadSystemUserName(db, account)}, 0});
            rows.FirstPageRead();
        },
        CGlobal::ReadSize::Small);
    read->Start({});
    return read;
}

} // namespace

void CReportPage::PreparePrint()
{
    // The maker's name is read off the window's thread, on a read
    // connection of the main database's own; the pass waits for it there.
    // It is the print's read: a failure is told by the pass as its own, once.
    m_makerRead = MainGlobal() ? StartMakerRead(MainGlobal()) : nullptr;
    m_printMaker.clear();
    m_printMakerTaken = false;
    m_printRows = {};
    m_arrPageStart.clear();
    m_nRowHeight = 0;
    m_fittedColumns.clear();
    m_bPrintLandscape = m_pPrintLayout ? m_pPrintLayout->Landscape() : m_spec.landscape;
    m_printFailed = false;
}

bool CReportPage::TakePrintMaker()
{
    m_printMakerTaken = false;
    m_printMaker.clear();
    if (!MainGlobal()) {
        m_printMakerTaken = true;
        return true;
    }
    // A pass the page did not prepare (the frame's own preview) reads its maker too.
    if (!m_makerRead)
        m_makerRead = StartMakerRead(MainGlobal());
    varnik::ResultReader maker(*m_makerRead, [] { return platform::LongTaskCancelled(); },
                               [](bool waiting) { platform::SetLongTaskWaiting(waiting); });
    platform::TextRow row;
    try {
        if (!maker.Next(row))
            return false;
    } catch (const CAdoError& error) {
        // Nothing is printed without its maker.
        FailPrint(error);
        return false;
    }
    m_printMaker = row.cells.value(0);
    m_printMakerTaken = true;
    return true;
}

void CReportPage::OnPrintReport()
{
    if (!PrintsReport())
        return;
    PreparePrint();
    if (isSignalConnected(QMetaMethod::fromSignal(&CReportPage::reportPreviewRequested)))
        emit reportPreviewRequested(this);
    else
        PreviewReport(*this);
}

QFont CReportPage::PrintFont(const QString& face, int tenthsOfPoint)
{
    return TwipsFont(face, tenthsOfPoint);
}

void CReportPage::OnReportBeginPrint(QPainter*, CPrintInfo*)
{
    m_lfTitle = TwipsFont(QStringLiteral("黑体"), 240);
    m_lfTable = TwipsFont(QStringLiteral("宋体"), 80);
    m_lfText = TwipsFont(QStringLiteral("宋体"), 120);
    m_fittedColumns.clear();
    EndPrintReads();
    m_printMakerTaken = false;
    // A print whose read failed was told once; the preview's later passes
    // (a repaint, its print button) read nothing and tell nothing more.
    if (m_printFailed) {
        if (platform::LongTask* task = platform::CurrentLongTask())
            task->Cancel();
        return;
    }
    TakePrintMaker();
}

void CReportPage::FailPrint(const CAdoError& error)
{
    platform::LongTask* task = platform::CurrentLongTask();
    m_printFailed = true;
    EndPrintReads();
    // The pass's task is cancelled: its host drops the pages drawn and
    // removes what it wrote of the file.
    if (task)
        task->Cancel();
    const QString text = ReadFailureBoxText(QStringLiteral("打印"), error);
    platform::RunOnUiThread([this, text] { ::MessageBox(this, text, ReadFailureCaption(), MB_OK | MB_ICONERROR); });
}

void CReportPage::OnReportEndPrint(QPainter*, CPrintInfo*)
{
    EndPrintReads();
}

void CReportPage::EndPrintReads()
{
    m_printRows = {};
}

std::vector<CReportPage::PrintColumnGeometry> CReportPage::PrintColumns(int tableWidth) const
{
    std::vector<PrintColumnGeometry> columns;
    if (m_pPrintLayout) {
        for (int k = 0; k < m_pPrintLayout->GetCount(); ++k) {
            const CPrintColumn* column = m_pPrintLayout->Column(k);
            if (column->m_bPrint == 1)
                columns.push_back({static_cast<int>(tableWidth * double(column->m_fWidth)), k, column->m_strCaption});
        }
    } else {
        for (const FixedPrintColumn& column : m_spec.printColumns)
            columns.push_back({static_cast<int>(tableWidth * column.share), column.listColumn, column.caption});
    }
    return columns;
}

const std::vector<CReportPage::PrintColumnGeometry>& CReportPage::FittedPrintColumns(QPainter* painter,
                                                                                   int tableWidth)
{
    if (!m_fittedColumns.empty())
        return m_fittedColumns;
    std::vector<PrintColumnGeometry> columns = PrintColumns(tableWidth);
    if (columns.empty())
        return m_fittedColumns = columns;
    painter->save();
    // The widest unbroken run of each column, over the captions and every row.
    auto needed = [&]() {
        const QFontMetricsF metrics(m_lfTable, painter->device());
        std::vector<int> widths(columns.size(), 0);
        auto measure = [&](size_t i, double width) {
            widths[i] = std::max(widths[i], int(std::ceil(width)) + kCellPadding);
        };
        for (size_t i = 0; i < columns.size(); ++i)
            measure(i, WidestWordWidth(metrics, columns[i].caption));
        const std::unique_ptr<ReportRowStream> rows = ReadRows();
        ReportRow row;
        while (rows->Next(row))
            for (size_t i = 0; i < columns.size(); ++i)
                measure(i, LongestRunWidth(metrics, row.cells.value(columns[i].listColumn)));
        return widths;
    };
    std::vector<int> runs = needed();
    // Too many long runs for the paper: a smaller table font, measured again.
    for (int attempt = 0; attempt < 6; ++attempt) {
        long total = 0;
        for (size_t i = 0; i < columns.size(); ++i)
            total += runs[i];
        if (total <= tableWidth)
            break;
        const double factor = double(tableWidth) / double(total) * 0.97;
        m_lfTable.setPixelSize(std::max(1, int(m_lfTable.pixelSize() * factor)));
        runs = needed();
    }
    // A caption that fitted on one line keeps its line while other columns
    // can give room; past that a column gives all but its longest run.
    std::vector<int> captionLines(columns.size());
    {
        const QFontMetricsF metrics(m_lfTable, painter->device());
        for (size_t i = 0; i < columns.size(); ++i) {
            const int line = int(std::ceil(metrics.horizontalAdvance(columns[i].caption))) + kCellPadding;
            captionLines[i] = std::max(runs[i], std::min(columns[i].width, line));
        }
    }
    painter->restore();
    // Widen the short columns and take the room from the others, in
    // proportion to what each can spare above its floor.
    long deficit = 0;
    std::vector<bool> widened(columns.size(), false);
    for (size_t i = 0; i < columns.size(); ++i) {
        if (runs[i] > columns[i].width) {
            deficit += runs[i] - columns[i].width;
            columns[i].width = runs[i];
            widened[i] = true;
        }
    }
    for (const std::vector<int>* floors : {&captionLines, &runs}) {
        if (deficit <= 0)
            break;
        long spare = 0;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (!widened[i])
                spare += std::max(0, columns[i].width - (*floors)[i]);
        }
        if (spare <= 0)
            continue;
        const long taken = std::min(deficit, spare);
        const double share = double(taken) / double(spare);
        for (size_t i = 0; i < columns.size(); ++i) {
            if (widened[i])
                continue;
            const int room = std::max(0, columns[i].width - (*floors)[i]);
            columns[i].width -= std::min(room, int(std::ceil(room * share)));
        }
        deficit -= taken;
    }
    return m_fittedColumns = columns;
}

int CReportPage::PageTop(QPainter* painter, const QRect& area, int page, bool draw)
{
    const int left = area.left() + 720;
    const int right = area.right() - 720;
    int top = area.top() + 720;
    if (page != 1)
        return top;
    painter->save();
    painter->setFont(m_lfTitle);
    const int titleHeight = TextHeight(painter, m_lfTitle);
    if (draw)
        DrawFittedText(*painter, QRect(left, top, right - left, titleHeight * 2), Qt::AlignHCenter | Qt::AlignTop,
                          PrintTitle());
    if (!m_spec.printPeriodLine) {
        painter->restore();
        return top + titleHeight + m_spec.printTitleGap;
    }
    top += titleHeight + 260;
    painter->setFont(m_lfText);
    const QString line = QStringLiteral("时段:%1至%2").arg(m_dtBegin.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                                          m_dtEnd.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (draw)
        DrawFittedText(*painter, QRect(left, top, right - left, TextHeight(painter, m_lfText) * 2),
                          Qt::AlignLeft | Qt::AlignTop, line);
    painter->restore();
    // The table starts 500 below the period line's top, clear of the line.
    return top + 500;
}

void CReportPage::EnsurePageStarts(QPainter* painter, const QRect& area, int page)
{
    // A page is laid out only after the pages before it; a print range that
    // starts later lays the earlier pages out without drawing them.
    for (int earlier = static_cast<int>(m_arrPageStart.size()) + 1; earlier < page; ++earlier)
        PrintPageBody(painter, area, earlier, PageTop(painter, area, earlier, false), false);
}

void CReportPage::OnReportPrintPage(QPainter* painter, CPrintInfo* info)
{
    if (!painter || !info)
        return;
    info->m_bContinuePrinting = false;
    // No page without its maker: a pass whose maker was not had prints nothing.
    if (m_printFailed || !m_printMakerTaken)
        return;
    painter->save();
    try {
        painter->scale(1.0 / kTwipsPerUnit, 1.0 / kTwipsPerUnit);
        const QRect area(qRound(info->m_rectDraw.left() * kTwipsPerUnit),
                         qRound(info->m_rectDraw.top() * kTwipsPerUnit),
                         qRound(info->m_rectDraw.width() * kTwipsPerUnit),
                         qRound(info->m_rectDraw.height() * kTwipsPerUnit));
        const int page = info->m_nCurPage;
        EnsurePageStarts(painter, area, page);
        const int top = PageTop(painter, area, page, true);
        PrintPageBody(painter, area, page, top, true);
        const size_t entry = static_cast<size_t>(page - 1);
        info->m_bContinuePrinting = entry < m_arrPageStart.size() && PrintRowAt(m_arrPageStart[entry]);
    } catch (const CAdoError& error) {
        info->m_bContinuePrinting = false;
        FailPrint(error);
    }
    painter->restore();
}

bool CReportPage::PrintRowAt(int ordinal)
{
    PrintRows& rows = m_printRows;
    if (!rows.stream || ordinal < rows.ordinal) {
        rows = {};
        rows.stream = ReadRows();
    }
    while (rows.ordinal < ordinal) {
        ReportRow next;
        if (rows.atEnd || !rows.stream->Next(next)) {
            rows.atEnd = true;
            return false;
        }
        rows.row = std::move(next);
        ++rows.ordinal;
    }
    return true;
}

void CReportPage::PrintPageBody(QPainter* painter, const QRect& area, int page, int top, bool draw)
{
    const int left = area.left() + 720;
    const int right = area.right() - 720;
    const int bottom = area.bottom();
    const std::vector<PrintColumnGeometry> columns = FittedPrintColumns(painter, right - left);

    painter->save();
    const int textHeight = TextHeight(painter, m_lfText);
    const int pitch = TextHeight(painter, m_lfTable) + 50;
    painter->setFont(m_lfTable);
    painter->setPen(Qt::black);
    const int limit = bottom - (2 * textHeight + m_spec.reserve);

    auto cellsHeight = [&](const QStringList& texts, int y, int flags) {
        int tallest = 0;
        int x = left;
        for (size_t i = 0; i < columns.size(); ++i) {
            const QRect cell(x, y, columns[i].width, 100000);
            tallest = std::max(tallest, painter->boundingRect(cell, flags, texts[static_cast<int>(i)]).height());
            x += columns[i].width;
        }
        return RoundToPitch(tallest, pitch);
    };
    auto drawCells = [&](const QStringList& texts, int y, int height, int flags) {
        int x = left;
        for (size_t i = 0; i < columns.size(); ++i) {
            DrawFittedText(*painter, QRect(x, y, columns[i].width, height), flags, texts[static_cast<int>(i)]);
            x += columns[i].width;
        }
    };

    std::vector<int> rowLines{top};
    int y = top + 50;
    // The headings come wrapped between their words, and are not wrapped again.
    const int headingFlags = kCellFlags & ~Qt::TextWordWrap;
    const QFontMetricsF metrics(m_lfTable, painter->device());
    QStringList captions;
    for (const PrintColumnGeometry& column : columns)
        captions << WrapBetweenWords(metrics, platform::DisplayText(column.caption), column.width - kCellPadding);
    m_nRowHeight = cellsHeight(captions, y, headingFlags);
    if (draw)
        drawCells(captions, y, m_nRowHeight, headingFlags);
    y += m_nRowHeight;
    rowLines.push_back(y);

    // The rows come as the page takes them; `last` once this page holds
    // the last row.
    const size_t entry = static_cast<size_t>(page - 1);
    const int first = page == 1 ? 0 : m_arrPageStart[entry - 1];
    int next = first;
    bool last = true;
    for (int r = first; PrintRowAt(r); ++r) {
        QStringList texts;
        for (const PrintColumnGeometry& column : columns)
            texts << PageOfCell(m_printRows.row.cells.value(column.listColumn), column.width, bottom - top,
                                TextHeight(painter, m_lfTable));
        m_nRowHeight = cellsHeight(texts, y + 50, kCellFlags);
        if (y + 50 + m_nRowHeight > limit) {
            if (r > first) {
                // The row opens the next page.
                next = r;
                last = false;
                break;
            }
            // A row taller than a whole page prints clipped where it starts.
            if (draw) {
                painter->save();
                painter->setClipRect(QRect(left, y, right - left, limit - y));
                drawCells(texts, y + 50, m_nRowHeight, kCellFlags);
                painter->restore();
            }
            y = limit;
            rowLines.push_back(y);
            next = r + 1;
            last = !PrintRowAt(next);
            break;
        }
        if (draw)
            drawCells(texts, y + 50, m_nRowHeight, kCellFlags);
        y += 50 + m_nRowHeight;
        rowLines.push_back(y);
        next = r + 1;
    }

    if (draw) {
        if (last) {
            painter->setFont(m_lfText);
            const int makerTop = bottom - (2 * textHeight + m_spec.reserve - 180);
            const QString& maker = m_printMaker;
            const QDate today = m_context.Now().date();
            const QRect makerBox(area.right() - 4320, makerTop, 3600, textHeight * 2);
            DrawFittedText(*painter, makerBox, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("制表人:%1").arg(maker));
            DrawFittedText(*painter, makerBox.translated(0, textHeight + 180), Qt::AlignLeft | Qt::AlignTop,
                              QString::asprintf("制表日期:%04d年%02d月%02d日", today.year(), today.month(),
                                                today.day()));
        }
        std::vector<int> widths;
        for (const PrintColumnGeometry& column : columns)
            widths.push_back(column.width);
        DrawGridLines(painter, area, rowLines, widths);
        painter->setFont(m_lfTable);
        DrawPageFooter(painter, area, page);
    }
    painter->restore();
    if (m_arrPageStart.size() <= entry)
        m_arrPageStart.resize(entry + 1, next);
    m_arrPageStart[entry] = next;
}

void CReportPage::DrawGridLines(QPainter* painter, const QRect& area, const std::vector<int>& rowLines,
                                const std::vector<int>& widths)
{
    // A rule left of every column and after the last, a line under every row.
    const int left = area.left() + 720;
    const int right = area.right() - 720;
    int x = left;
    painter->drawLine(x, rowLines.front(), x, rowLines.back());
    for (int width : widths) {
        x += width;
        painter->drawLine(x, rowLines.front(), x, rowLines.back());
    }
    for (int line : rowLines)
        painter->drawLine(left, line, right, line);
}

void CReportPage::DrawPageFooter(QPainter* painter, const QRect& area, int page)
{
    const int left = area.left() + 720;
    const int right = area.right() - 720;
    DrawFittedText(*painter, QRect(left, area.bottom() - 360, right - left, 360), Qt::AlignHCenter | Qt::AlignVCenter,
                      QStringLiteral("第%1页").arg(page));
}

// ---- hosts -------------------------------------------------------------------------

void PrintReport(CReportPage& page, QPrinter& printer)
{
    // A PDF file is written as every file of the programs is, once whole.
    platform::PdfFileOutput file(printer);
    if (!file.Usable())
        return;
    // Off the UI thread: a period of years is many pages, its rows read as they are printed.
    const platform::LongTaskOutcome outcome =
        platform::RunLongTask(&page, QStringLiteral("正在打印……"), [&page, &printer](platform::LongTask&) {
            PrintReport(page, printer, printer.pageRect(QPrinter::DevicePixel), printer.resolution(),
                        [&printer] { printer.newPage(); });
        });
    // A cancelled print leaves no part of its file.
    if (outcome != platform::LongTaskOutcome::Cancelled)
        file.Finish();
}

void PrintReport(CReportPage& page, QPaintDevice& device, const QRectF& pixels, double dotsPerInch,
                 const std::function<void()>& newPage)
{
    QPainter painter;
    if (!painter.begin(&device))
        return;
    const double scale = dotsPerInch / double(CMainPrintFrame::kLogicalDpi);
    const QRect logical(0, 0, int(pixels.width() / scale), int(pixels.height() / scale));
    CPrintInfo info;
    info.m_rectDraw = logical;
    page.OnReportBeginPrint(&painter, &info);
    platform::LongTask* task = platform::CurrentLongTask();
    for (int number = 1; number <= kMaxPages; ++number) {
        if (task && task->Cancelled())
            break;
        if (number > 1)
            newPage();
        painter.save();
        painter.scale(scale, scale);
        info.m_nCurPage = number;
        info.m_bContinuePrinting = false;
        page.OnReportPrintPage(&painter, &info);
        painter.restore();
        if (task)
            task->SetDone(number);
        if (!info.m_bContinuePrinting)
            break;
    }
    page.OnReportEndPrint(&painter, &info);
    // A cancelled print is dropped before the painter ends: ending it sends
    // the pages drawn so far to the printer.
    if (task && task->Cancelled())
        if (auto* printer = dynamic_cast<QPrinter*>(&device))
            printer->abort();
    painter.end();
}

void PreviewReport(CReportPage& page)
{
    const QPageLayout::Orientation orientation = page.PrintLandscape() ? QPageLayout::Landscape : QPageLayout::Portrait;
    if (platform::PrintCapture* capture = platform::ActivePrintCapture()) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString path = capture->NextPath();
        printer.setOutputFileName(path);
        printer.setPageOrientation(orientation);
        PrintReport(page, printer);
        capture->Record({page.objectName(), false, page.PrintLandscape(), 1, path});
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(orientation);
    QPrintPreviewDialog preview(&printer, &page);
    preview.setWindowTitle(page.windowTitle());
    FitPreviewWindow(preview);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &page,
                     [&page](QPrinter* target) { PrintReport(page, *target); });
    preview.exec();
}

} // namespace reports
