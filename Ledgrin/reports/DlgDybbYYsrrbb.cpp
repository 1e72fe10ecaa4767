/*
 * Sets up a revenue page summed by day, month or year, with a progress bar fed by the running
 * read. OnQuery checks the period and lets go of the previous read's progress object; QueryRead
 * makes a new one, works out the time windows and returns the closure that sums them. The closure
 * reports through SummedPeriods alone, whose mutex guards the page pointer, the waiting percents
 * and the queued flag. A queued call then lets ShowProgress empty it, and ShowQueryReading does so
 * once more when the read ends.
 */
#include <reports/DlgDybbYYsrrbb.h>

#include <reports/ReportFilters.h>
#include <reports/RevenueQueries.h>

#include <Varnik/Global.h>

#include <platform/MessageBox.h>
#include <platform/RowList.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <mutex>
#include <utility>
#include <vector>

using namespace reports;

// The percents of the periods summed, told by the read on its own thread
// and shown on the page's: the read touches no widget, and once the page
// has let it go (a new 查询, the page closed) nothing more reaches it.
class CDlgDybbYYsrrbb::SummedPeriods : public std::enable_shared_from_this<SummedPeriods> {
public:
    explicit SummedPeriods(CDlgDybbYYsrrbb* page)
        : m_page(page)
    {
    }
    // On the read's thread.
    void Tell(int percent)
    {
        std::lock_guard lock(m_mutex);
        m_told.push_back(percent);
        // One waiting call is enough, since Take empties the whole list: 10, 11 and 12 told before
        // the page looks are shown by a single call.
        if (!m_page || m_queued)
            return;
        m_queued = true;
        // Posted with the mutex held, so Forget, and with it the page's destructor, cannot pass
        // while m_page is in use here. The lambda owns a share of this object, which keeps it
        // alive until the call has run.
        QMetaObject::invokeMethod(
            m_page,
            [self = shared_from_this()] {
                if (CDlgDybbYYsrrbb* page = self->Page())
                    page->ShowProgress();
            },
            Qt::QueuedConnection);
    }
    // On the page's thread: the percents told since the last look, in order.
    std::vector<int> Take()
    {
        std::lock_guard lock(m_mutex);
        // Cleared under the same lock that empties the list, so a percent told right afterwards
        // queues a new call and is not left lying.
        m_queued = false;
        return std::exchange(m_told, {});
    }
    void Forget()
    {
        // Waits for a Tell in progress; after this the read's thread no longer uses the page.
        std::lock_guard lock(m_mutex);
        m_page = nullptr;
    }

private:
    CDlgDybbYYsrrbb* Page()
    {
        // The pointer stays good after the lock is released, because Forget is called on the same
        // thread as this.
        std::lock_guard lock(m_mutex);
        return m_page;
    }

    std::mutex m_mutex;
    CDlgDybbYYsrrbb* m_page; // null once let go
    std::vector<int> m_told;
    bool m_queued = false;
};

namespace {

const char* const kValueColumns[9] = {"付款金额", "销售折让", "现金", "代金券", "会员卡",
                                      "银行卡",   "预授权",   "预授完成", "结账金额"};

ReportPageSpec PageSpec()
{
    ReportPageSpec spec;
    spec.dialogId = 198;
    spec.period = DefaultPeriod::Now;
    spec.pickerFormat = QStringLiteral("yyyy-MM-dd");
    spec.columns = {{QStringLiteral("时间"), 120}};
    spec.exportHeaders = {QStringLiteral("时间")};
    spec.layoutColumns = {{QStringLiteral("时间"), 0.28f}};
    for (int i = 0; i < 9; ++i) {
        const QString caption = QString::fromUtf8(kValueColumns[i]);
        spec.columns.push_back({caption, 70});
        // Value i stands in list column i + 1, because column 0 holds the time: the first value is
        // column 1, the ninth column 9. The button ids run from 1126 to 1134.
        spec.series.push_back({caption, 1126 + i, i + 1});
        spec.exportHeaders << caption;
        // Nine columns of 0.08 and the time's 0.28 add up to 1.
        spec.layoutColumns.push_back({caption, 0.08f});
    }
    spec.chart = true;
    spec.exportPeriodLine = false;
    spec.textColumns = {0};
    spec.printPeriodLine = false;
    spec.layoutNo = 17;
    return spec;
}

QString KindWord(int kind)
{
    return kind == 1 ? QStringLiteral("月") : kind == 2 ? QStringLiteral("年") : QStringLiteral("日");
}

} // namespace

CDlgDybbYYsrrbb::CDlgDybbYYsrrbb(const ReportContext& context, QWidget* parent)
    : CReportPage(context, PageSpec(), parent)
{
    m_radioDay = new QRadioButton(QStringLiteral("日报表"), this);
    m_radioDay->setObjectName(QStringLiteral("1123"));
    m_radioMonth = new QRadioButton(QStringLiteral("月报表"), this);
    m_radioMonth->setObjectName(QStringLiteral("1124"));
    m_radioYear = new QRadioButton(QStringLiteral("年报表"), this);
    m_radioYear->setObjectName(QStringLiteral("1125"));
    auto* kinds = new QButtonGroup(this);
    kinds->addButton(m_radioDay);
    kinds->addButton(m_radioMonth);
    kinds->addButton(m_radioYear);
    m_radioDay->setChecked(true);
    FilterRow()->addWidget(m_radioDay);
    FilterRow()->addWidget(m_radioMonth);
    FilterRow()->addWidget(m_radioYear);
    m_cmbSystem = SystemCombo(this, FilterRow(), MainGlobal());
    m_cmbState = platform::NumberedDropList(this, 1009);
    FilterRow()->addWidget(new QLabel(QStringLiteral("状态"), this));
    FilterRow()->addWidget(m_cmbState);
    // -1 means every state, since 0 is a state of its own.
    m_cmbState->addItem(QStringLiteral("全部"), -1);
    for (int state = 0; state <= 4; ++state)
        m_cmbState->addItem(BillStateText(state), state);
    m_cmbState->setCurrentIndex(0);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setVisible(false);
    FilterRow()->addWidget(m_progress);
    connect(m_radioDay, &QRadioButton::clicked, this, &CDlgDybbYYsrrbb::OnDayReport);
    connect(m_radioMonth, &QRadioButton::clicked, this, &CDlgDybbYYsrrbb::OnMonthReport);
    connect(m_radioYear, &QRadioButton::clicked, this, &CDlgDybbYYsrrbb::OnYearReport);
}

CDlgDybbYYsrrbb::~CDlgDybbYYsrrbb()
{
    // The read may outlive the page; its closure holds its own share of the object, so only the
    // way back to the page is cut.
    if (m_summed)
        m_summed->Forget();
}

void CDlgDybbYYsrrbb::UpdateData(bool save)
{
    CReportPage::UpdateData(save);
    if (!m_radioDay)
        return;
    if (save)
        m_nPeriodKind = m_radioMonth->isChecked() ? 1 : m_radioYear->isChecked() ? 2 : 0;
    else
        (m_nPeriodKind == 1 ? m_radioMonth : m_nPeriodKind == 2 ? m_radioYear : m_radioDay)->setChecked(true);
}

void CDlgDybbYYsrrbb::OnDayReport()
{
    // Only the display changes: the chosen dates stay, and no query starts.
    BeginPicker()->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    EndPicker()->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
}

void CDlgDybbYYsrrbb::OnMonthReport()
{
    BeginPicker()->setDisplayFormat(QStringLiteral("yyyy-MM"));
    EndPicker()->setDisplayFormat(QStringLiteral("yyyy-MM"));
}

void CDlgDybbYYsrrbb::OnYearReport()
{
    BeginPicker()->setDisplayFormat(QStringLiteral("yyyy"));
    EndPicker()->setDisplayFormat(QStringLiteral("yyyy"));
}

void CDlgDybbYYsrrbb::OnQuery()
{
    UpdateData(true);
    // Equal times pass. A refused period returns before the running read is let go, so that read
    // keeps its progress display.
    if (m_dtBegin > m_dtEnd) {
        ::MessageBox(this, QStringLiteral("请设置正确的时间段"), QStringLiteral("提示"), MB_OK);
        return;
    }
    // The read this 查询 lets go tells nothing more.
    if (m_summed) {
        m_summed->Forget();
        m_summed.reset();
    }
    CReportPage::OnQuery();
}

RowsRead CDlgDybbYYsrrbb::QueryRead()
{
    // Repeated here so that a read made without OnQuery also cuts off its predecessor.
    if (m_summed)
        m_summed->Forget();
    m_summed = std::make_shared<SummedPeriods>(this);
    // The cast needs the enum's values to agree with 0 for day, 1 for month and 2 for year as
    // UpdateData sets them. The windows are worked out here, before the closure, so the read needs
    // nothing from the page.
    std::vector<RevenueWindow> windows = RevenueWindows(static_cast<PeriodKind>(m_nPeriodKind), m_dtBegin.date(),
                                                        m_dtEnd.date(), ShiftStartTime(Context().shiftStart));
    return [windows = std::move(windows), kind = SelectedData(m_cmbSystem, 0), state = SelectedData(m_cmbState, -1),
            summed = m_summed](CADODatabase& db) {
        // -1 differs from any percent, so a first 0 is told as well.
        int told = -1;
        return RevenueSummary(db, windows, kind, state, [&told, &summed](int done, int total) {
            // Whole percents, rounded down, and told only when they change: of 365 periods the
            // first three give 0 and the fourth gives 400 / 365 = 1. With no periods the result is
            // 100, which avoids a division by zero.
            const int percent = total > 0 ? done * 100 / total : 100;
            if (percent != told) {
                told = percent;
                summed->Tell(percent);
            }
            return true;
        });
    };
}

void CDlgDybbYYsrrbb::ShowQueryReading(bool reading)
{
    CReportPage::ShowQueryReading(reading);
    if (reading) {
        m_progress->setValue(0);
        m_progress->setVisible(true);
        return;
    }
    // Every period the read summed is told before its rows are shown.
    ShowProgress();
    m_progress->setVisible(false);
}

void CDlgDybbYYsrrbb::ShowProgress()
{
    if (!m_summed)
        return;
    // A queued call that arrives after the list was emptied finds nothing and changes nothing.
    for (int percent : m_summed->Take()) {
        m_progress->setValue(percent);
        emit statusProgress(percent);
    }
}

QString CDlgDybbYYsrrbb::PrintTitle() const
{
    // PageSpec leaves the print and export titles out because their wording follows the kind last
    // read from the buttons.
    return QStringLiteral("营业收入%1报表").arg(KindWord(m_nPeriodKind));
}

QString CDlgDybbYYsrrbb::ExportTitle() const
{
    return QStringLiteral("'营业%1报汇总表").arg(KindWord(m_nPeriodKind));
}

QString CDlgDybbYYsrrbb::ChartTitle() const
{
    // The dates are cut to the precision of the kind, so a monthly chart from March to May 2024 is
    // titled 营业收入月报分析表(2024-03至2024-05).
    const QString format = m_nPeriodKind == 1   ? QStringLiteral("yyyy-MM")
                           : m_nPeriodKind == 2 ? QStringLiteral("yyyy")
                                                : QStringLiteral("yyyy-MM-dd");
    return QStringLiteral("营业收入%1报分析表(%2至%3)")
        .arg(KindWord(m_nPeriodKind), m_dtBegin.toString(format), m_dtEnd.toString(format));
}
