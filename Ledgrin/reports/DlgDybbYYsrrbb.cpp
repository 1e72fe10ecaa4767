#include <reports/DlgDybbYYsrrbb.h>

#include <reports/ReportFilters.h>
#include <reports/RevenueQueries.h>

#include <Varnik/Global.h>

#include <platform/MessageBox.h>
#include <platform/RowList.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

using namespace reports;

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
        spec.series.push_back({caption, 1126 + i, i + 1});
        spec.exportHeaders << caption;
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
    if (m_loading)
        return;
    UpdateData(true);
    if (m_dtBegin > m_dtEnd) {
        ::MessageBox(this, QStringLiteral("请设置正确的时间段"), QStringLiteral("提示"), MB_OK);
        return;
    }
    m_List->Rows()->Clear();
    m_loading = true;
    m_btnQuery->setEnabled(false);
    m_progress->setValue(0);
    m_progress->setVisible(true);
    FillList(QueryRows());
    m_progress->setVisible(false);
    m_btnQuery->setEnabled(true);
    m_loading = false;
}

ReportRows CDlgDybbYYsrrbb::QueryRows()
{
    const std::vector<RevenueWindow> windows =
        RevenueWindows(static_cast<PeriodKind>(m_nPeriodKind), m_dtBegin.date(), m_dtEnd.date(),
                       ShiftStartTime(Context().shiftStart));
    int shown = -1;
    return RevenueSummary(*MainGlobal()->GetConnection(), windows, SelectedData(m_cmbSystem, 0),
                          SelectedData(m_cmbState, -1), [this, &shown](int done, int total) {
                              const int percent = total > 0 ? done * 100 / total : 100;
                              if (percent != shown) {
                                  shown = percent;
                                  m_progress->setValue(percent);
                                  emit statusProgress(percent);
                                  // The window repaints and answers between periods.
                                  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                              }
                              return true;
                          });
}

QString CDlgDybbYYsrrbb::PrintTitle() const
{
    return QStringLiteral("营业收入%1报表").arg(KindWord(m_nPeriodKind));
}

QString CDlgDybbYYsrrbb::ExportTitle() const
{
    return QStringLiteral("'营业%1报汇总表").arg(KindWord(m_nPeriodKind));
}

QString CDlgDybbYYsrrbb::ChartTitle() const
{
    const QString format = m_nPeriodKind == 1   ? QStringLiteral("yyyy-MM")
                           : m_nPeriodKind == 2 ? QStringLiteral("yyyy")
                                                : QStringLiteral("yyyy-MM-dd");
    return QStringLiteral("营业收入%1报分析表(%2至%3)")
        .arg(KindWord(m_nPeriodKind), m_dtBegin.toString(format), m_dtEnd.toString(format));
}
