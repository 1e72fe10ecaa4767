/*
 * Lists the occupied rooms whose guest has a birthday today and copies that list to Excel. The
 * first show starts FillList, which reads the clock and, once that answer arrives, starts the
 * guest read, where FindBirthdays does the matching. The export button is the gate: it is off from
 * the start of a fill until the rows are in, and OnExport checks it. The export takes its cells
 * from the list on screen, not from the database. The list's columns, the rows added and the
 * sheet's columns share one order of four fields, so they must change together.
 */
#include "DlgZdkrSrbb.h"

#include <rooms/RoomDialogs.h>

#include <common/AppContext.h>
#include <common/Codes.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/ExcelExport.h>
#include <platform/OpeningReadControls.h>

#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace roomdialogs;

CDlgZdkrSrbb::CDlgZdkrSrbb(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("301"));
    setWindowTitle(QStringLiteral("住店客人生日报表"));
    m_list = platform::NumberedList(this, 1371,
                                    {{QStringLiteral("房间号"), 100},
                                     {QStringLiteral("姓名"), 150},
                                     {QStringLiteral("入住时间"), 140},
                                     {QStringLiteral("身份证号码"), 140}});
    const platform::ButtonRow buttons = platform::MakeButtonRow(this, {{1107, QStringLiteral("导出")}});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons.layout);
    resize(580, 360);
    m_btnExport = buttons.Button(1107);
    connect(buttons.Button(1107), &QPushButton::clicked, this, &CDlgZdkrSrbb::OnExport);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
}

void CDlgZdkrSrbb::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgZdkrSrbb::OnInitDialog()
{
    // The slot is public, so it tests the flag itself as well as showEvent does; a second run
    // would start another read into the same list.
    if (m_initialised)
        return;
    m_initialised = true;
    FillList();
}

std::vector<BirthdayGuest> CDlgZdkrSrbb::FindBirthdays(CADODatabase& main, int venueKind, const QDate& today)
{
    std::vector<BirthdayGuest> guests;
    // Month and day with leading zeros, so 5 March gives 0305 and compares directly with the four
    // characters cut from the identity number.
    const QString key = today.toString(QStringLiteral("MMdd"));
    CADORecordset rooms(&main);
    if (!rooms.Open(QStringLiteral("SELECT * FROM tbl_base_bhsz where nxtlbIndex=? and nbhzt=? order by nbhIndex"),
                    {venueKind, lobbix::Value(lobbix::NumberState::Occupied)}))
        return guests;
    for (; !rooms.IsEOF(); rooms.MoveNext()) {
        CADORecordset usage(&main);
        // The room's current bill number ties the two tables together, so a row in use under
        // another bill is not taken. A room without a matching row is skipped and the loop goes on
        // to the next.
        if (!usage.Open(QStringLiteral("SELECT * FROM tbl_jz_kdbhsyb where nxtlbIndex=? and nztbz=? and nbhIndex=? "
                                       "and strkdh=? order by nkdbhsysy"),
                        {venueKind, lobbix::Value(lobbix::UsageState::InUse), rooms.FieldInt(QStringLiteral("nbhIndex")),
                         rooms.FieldString(QStringLiteral("strkdh"))})
            || usage.IsEOF())
            continue;
        // mid counts from 0: in a number whose characters 7 to 14 are 19900305, mid(10, 4) yields
        // 0305. A number of another length, an empty one included, is passed over.
        const QString idNumber = usage.FieldString(QStringLiteral("strzjhm"));
        // Characters 11 to 14 of an 18-character number: the birth month and day.
        if (idNumber.size() != 18 || idNumber.mid(10, 4) != key)
            continue;
        guests.push_back({rooms.FieldString(QStringLiteral("strbhname")), usage.FieldString(QStringLiteral("strname")),
                          platform::FormatDate(usage.FieldODT(QStringLiteral("dtkssj"))), idNumber});
    }
    return guests;
}

void CDlgZdkrSrbb::FillList()
{
    m_list->clear();
    // Today by the desk's clock, then its guests; 导出 waits for the list.
    m_btnExport->setEnabled(false);
    // When the clock cannot be read, the failure handler leaves the button disabled, so no export
    // can start from a list without guests read.
    ReadOpeningTime(
        this, {},
        [this](const QDateTime& now) {
            // The venue kind and the date are copied into the reader, which runs off the window's
            // thread and so uses nothing of the dialog.
            platform::FillListWhenRead(
                m_list,
                std::make_shared<varnik::OpeningResult>(
                    &g_mainGlobal, [venueKind = VenueKind(), today = now.date()](CADODatabase& db,
                                                                                 varnik::ResultRows& rows) {
                        for (const BirthdayGuest& guest : FindBirthdays(db, venueKind, today))
                            rows.Add({{guest.room, guest.name, guest.arrival, guest.idNumber}, 0});
                    }),
                {}, [this] { m_btnExport->setEnabled(true); });
        },
        [this](const QString& failure) { platform::ShowListReadFailure(m_list, failure); });
}

int CDlgZdkrSrbb::RowCount() const
{
    return m_list->topLevelItemCount();
}

QString CDlgZdkrSrbb::RowText(int row, int column) const
{
    // topLevelItem returns null for a row out of range, which reads here as an empty text.
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? item->text(column) : QString();
}

void CDlgZdkrSrbb::OnExport()
{
    if (!m_btnExport->isEnabled())
        return;
    // Read before a workbook is made: a clock that cannot be read leaves none.
    const QDate today = ServerTime().date();
    Sablune::Application excel;
    if (!excel.CreateDispatch(QStringLiteral("Excel.Application")))
        return;
    excel.SetVisible(true);
    Sablune::Workbooks books = excel.GetWorkbooks();
    Sablune::Workbook book = books.Add();
    Sablune::Worksheets sheets = book.GetWorksheets();
    Sablune::Worksheet sheet = sheets.Add();
    sheet.GetRange(QStringLiteral("C1")).SetValue(QStringLiteral("'住店生日客人报表"));
    sheet.GetRange(QStringLiteral("A3"))
        .SetValue(QStringLiteral("日期:%1").arg(today.toString(QStringLiteral("MMdd"))));
    const char* const headings[] = {"房间", "姓名", "入住时间", "生份证"};
    const char* const columns[] = {"A", "B", "C", "D"};
    for (int c = 0; c < 4; ++c)
        sheet.GetRange(QStringLiteral("%1%2").arg(QLatin1String(columns[c])).arg(4))
            .SetValue(QString::fromUtf8(headings[c]));
    // List row 0 goes to sheet row 5, just under the headings in row 4, so list row 2 fills A7 to
    // D7. The leading apostrophe makes Excel keep the cell as text; as a number, an 18-digit
    // identity number would lose its digits past the fifteenth.
    for (int row = 0; row < RowCount(); ++row)
        for (int c = 0; c < 4; ++c)
            sheet.GetRange(QStringLiteral("%1%2").arg(QLatin1String(columns[c])).arg(row + 5))
                .SetValue(QLatin1Char('\'') + RowText(row, c));
    // The references are released from the sheet up to the application; no quit is sent to Excel.
    sheet.ReleaseDispatch();
    sheets.ReleaseDispatch();
    book.ReleaseDispatch();
    books.ReleaseDispatch();
    excel.ReleaseDispatch();
}

void CDlgZdkrSrbb::OnOK()
{
}

void CDlgZdkrSrbb::OnCancel()
{
    reject();
}
