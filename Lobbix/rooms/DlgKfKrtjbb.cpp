/*
 * Lists the guests of a period with their number of stays and copies that list to a spreadsheet.
 * The constructor builds the controls and asks for the desk's time; its answer fills the period
 * and lets a query start. OnQuery takes the typed values into the members through UpdateData and
 * gives the read its own copies, so typing during a read does not change what is being read.
 * OnExport works from the rows on screen and not from the database, so it copies the last result
 * shown.
 */
#include "DlgKfKrtjbb.h"

#include <rooms/RoomReportControls.h>
#include <rooms/RoomReports.h>

#include <common/AppContext.h>
#include <common/ColumnSizes.h>
#include <common/LobbixApp.h>
#include <common/Numbering.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>
#include <Varnik/QueryResult.h>

#include <platform/AmountParser.h>
#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/PressReadNotice.h>

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The threshold is a count of stays.
constexpr money::AmountField kStaysField{0, 9999, 0};
} // namespace

CDlgKfKrtjbb::CDlgKfKrtjbb(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("321"));
    setWindowTitle(QStringLiteral("客人统计报表"));
    m_start = platform::NumberedDateTime(this, 1125);
    m_end = platform::NumberedDateTime(this, 1126);
    m_editThreshold = platform::NumberedEdit(this, 1228);
    m_editThreshold->setMaximumWidth(60);
    m_editName = platform::NumberedEdit(this, 1056);
    m_editName->setMaximumWidth(100);
    // The limit counts GBK bytes, not characters: a Chinese character takes two bytes, so a plain
    // length limit would let through names twice as long in bytes.
    platform::LimitGbkBytes(m_editName, columnsize::kGuestName);
    m_list = platform::NumberedList(this, 1145,
                                    {{QStringLiteral("序号"), 80},
                                     {QStringLiteral("姓名"), 120},
                                     {QStringLiteral("证件号码"), 140},
                                     {QStringLiteral("家庭地址"), 160},
                                     {QStringLiteral("联系电话"), 100},
                                     {QStringLiteral("入住次数"), 80}});
    const platform::ButtonRow buttons =
        platform::MakeButtonRow(this, {{1079, QStringLiteral("查询")}, {1107, QStringLiteral("导出")}});
    connect(buttons.Button(1079), &QPushButton::clicked, this, &CDlgKfKrtjbb::OnQuery);
    connect(buttons.Button(1107), &QPushButton::clicked, this, &CDlgKfKrtjbb::OnExport);
    m_reading = new platform::PressReadNotice(this, buttons.Button(1079), {buttons.Button(1107)});
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("开始"), this));
    top->addWidget(m_start);
    top->addWidget(new QLabel(QStringLiteral("结束"), this));
    top->addWidget(m_end);
    top->addWidget(new QLabel(QStringLiteral("入住次数大于"), this));
    top->addWidget(m_editThreshold);
    top->addWidget(new QLabel(QStringLiteral("姓名"), this));
    top->addWidget(m_editName);
    top->addLayout(buttons.layout, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_reading);
    layout->addWidget(m_list, 1);
    resize(900, 600);
    // The dates are still null here, and QDateTimeEdit ignores an invalid value, so what this
    // really shows is the threshold 1 and the empty name.
    UpdateData(false);
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
    // The period starts as the business day of the desk's clock: 查询 waits for it.
    ReadOpeningTime(this, {m_start, m_end, buttons.Button(1079)}, [this](const QDateTime& now) {
        const CLobbixApp* app = AfxGetLobbixApp();
        const lobbix::Period day = lobbix::BusinessDayAt(now, app ? app->m_strShiftStart : QString());
        m_dtStart = day.start;
        m_dtEnd = day.end;
        // Just the two dates go to the screen. A full UpdateData(false) would also overwrite a
        // threshold or a name typed while the time was being read.
        m_start->setDateTime(m_dtStart);
        m_end->setDateTime(m_dtEnd);
    });
}

// With false it shows the members, with true it takes the fields back. The threshold is parsed
// before anything is stored, so a refused one leaves all four members as they were.
bool CDlgKfKrtjbb::UpdateData(bool save)
{
    if (!save) {
        m_start->setDateTime(m_dtStart);
        m_end->setDateTime(m_dtEnd);
        m_editThreshold->setText(QString::number(m_nThreshold));
        m_editName->setText(m_strName);
        return true;
    }
    const money::ParsedAmount threshold = money::ParseAmount(m_editThreshold->text(), kStaysField);
    if (!threshold.ok) {
        MessageBox(this, threshold.refusal, QStringLiteral("提示"), MB_OK);
        m_editThreshold->setFocus();
        m_editThreshold->selectAll();
        return false;
    }
    m_nThreshold = int(threshold.value);
    m_dtStart = m_start->dateTime();
    m_dtEnd = m_end->dateTime();
    m_strName = m_editName->text();
    return true;
}

void CDlgKfKrtjbb::OnQuery()
{
    // No period until the desk's clock is read.
    if (!m_start->isEnabled() || !UpdateData(true))
        return;
    const CLobbixApp* app = AfxGetLobbixApp();
    m_reading->FillList(m_list, varnik::OpeningTexts(
                                    &g_mainGlobal,
                                    [kind = app ? app->m_nVenueKind : 0, start = m_dtStart, end = m_dtEnd,
                                     threshold = m_nThreshold, name = m_strName](CADODatabase& db) {
                                        return roomreport::GuestStatistics(db, kind, start, end, threshold, name);
                                    },
                                    varnik::PeriodReadSize(m_dtStart, m_dtEnd)));
}

void CDlgKfKrtjbb::OnExport()
{
    std::vector<roomreport::ExportCell> cells{
        {QStringLiteral("C1"), QStringLiteral("'客人统计报表")}, {QStringLiteral("A4"), QStringLiteral("序号")},
        {QStringLiteral("B4"), QStringLiteral("姓名")},          {QStringLiteral("C4"), QStringLiteral("证件号码")},
        {QStringLiteral("D4"), QStringLiteral("家庭地址")},      {QStringLiteral("E4"), QStringLiteral("入住次数")},
    };
    const std::vector<QStringList> rows = roomreport::ListRows(m_list);
    for (size_t row = 0; row < rows.size(); ++row) {
        const QString line = QString::number(row + 5);
        cells.push_back({QStringLiteral("A") + line, rows[row].value(0)});
        // The leading apostrophe makes the spreadsheet keep the cell as text. Without it an
        // 18-digit document number would be turned into a number and lose its last digits.
        cells.push_back({QStringLiteral("B") + line, QStringLiteral("'") + rows[row].value(1)});
        cells.push_back({QStringLiteral("C") + line, QStringLiteral("'") + rows[row].value(2)});
        cells.push_back({QStringLiteral("D") + line, QStringLiteral("'") + rows[row].value(3)});
        // List column 5 is the stay count. Column 4, the phone, is not copied, which is why E does
        // not follow D's index.
        cells.push_back({QStringLiteral("E") + line, rows[row].value(5)});
    }
    roomreport::ExportToExcel(cells);
}

// DialogKeys calls this on confirm. Being empty, it keeps the dialog open.
void CDlgKfKrtjbb::OnOK()
{
}

