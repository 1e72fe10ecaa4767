/*
 * Reports what the guests of each contract company spent in a period, one row per company and a
 * total row at the end. The period is first proposed from the desk's clock, and querying and
 * exporting wait until it is there. A query copies the controls into the members and fills the
 * list off the window's thread, with the company id kept as user data of each row. The detail
 * lists and the export then work from those members and the filled rows, so they follow the report
 * on the screen and not later edits in the pickers.
 */
#include "DlgXydwXfbb.h"

#include "CompanyConsumption.h"
#include "DlgXydwxfxm.h"
#include "ListExport.h"

#include <common/AppContext.h>
#include <common/ColumnSizes.h>
#include <common/LobbixApp.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>
#include <Varnik/QueryResult.h>

#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/OpeningReadControls.h>
#include <platform/ModalRunner.h>
#include <platform/Money.h>
#include <platform/PressReadNotice.h>

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

CDlgXydwXfbb::CDlgXydwXfbb(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("295"));
    setWindowTitle(QStringLiteral("协议单位消费报表"));

    m_pickFrom = platform::NumberedDateTime(this, 1053);
    m_pickTo = platform::NumberedDateTime(this, 1054);
    m_editLogin = platform::NumberedEdit(this, 1116);
    platform::LimitGbkBytes(m_editLogin, columnsize::kLoginName);
    // The column order is shared knowledge: addRow in OnQuery fills the cells in it, OpenLines
    // takes the agreement number from column 0 and the name from column 1, and OnExport writes its
    // own captions in the same order. A change here has to be made in all of them.
    m_list = platform::NumberedList(this, 1348,
                                    {{QStringLiteral("协议号"), 100},
                                     {QStringLiteral("协议单位"), 240},
                                     {QStringLiteral("房费"), 100},
                                     {QStringLiteral("消费"), 100},
                                     {QStringLiteral("小计"), 100}});

    const platform::ButtonRow buttons = platform::MakeButtonRow(this, {{1079, QStringLiteral("查询")},
                                                                       {1080, QStringLiteral("房费清单")},
                                                                       {1081, QStringLiteral("消费清单")},
                                                                       {1107, QStringLiteral("导出")}});
    connect(buttons.Button(1079), &QPushButton::clicked, this, &CDlgXydwXfbb::OnQuery);
    connect(buttons.Button(1080), &QPushButton::clicked, this, &CDlgXydwXfbb::OnRoomList);
    connect(buttons.Button(1081), &QPushButton::clicked, this, &CDlgXydwXfbb::OnItemList);
    connect(buttons.Button(1107), &QPushButton::clicked, this, &CDlgXydwXfbb::OnExport);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
    // The detail lists and the export need a filled list, so they are given to the notice along
    // with the query button that starts the read.
    m_reading = new platform::PressReadNotice(this, buttons.Button(1079),
                                              {buttons.Button(1080), buttons.Button(1081), buttons.Button(1107)});

    auto* fields = new QHBoxLayout;
    fields->addWidget(new QLabel(QStringLiteral("开始"), this));
    fields->addWidget(m_pickFrom);
    fields->addWidget(new QLabel(QStringLiteral("结束"), this));
    fields->addWidget(m_pickTo);
    fields->addWidget(new QLabel(QStringLiteral("登录号"), this));
    fields->addWidget(m_editLogin, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_reading);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons.layout);
    resize(700, 440);

    UpdateData(false);
    // The period starts as the last business day ended by the desk's clock:
    // 查询 and 导出 wait for it.
    ReadOpeningTime(this, {m_pickFrom, m_pickTo, buttons.Button(1079), buttons.Button(1107)},
                    [this](const QDateTime& now) {
                        const CLobbixApp* app = AfxGetLobbixApp();
                        // With no application object an empty shift start is passed, and
                        // LastCompletedBusinessDay has to settle the period from the time alone.
                        const lobbix::Period period =
                            contract::LastCompletedBusinessDay(now, app ? app->m_strShiftStart : QString());
                        // Members and pickers are both set. The export and the detail lists use
                        // the members, whereas the next query overwrites them from the pickers, so
                        // the two must agree from the start.
                        m_dtFrom = period.start;
                        m_dtTo = period.end;
                        m_pickFrom->setDateTime(m_dtFrom);
                        m_pickTo->setDateTime(m_dtTo);
                    });
}

// Period and login go one way or the other as a set, times of day included. Nothing is checked,
// and the result is true in both directions.
bool CDlgXydwXfbb::UpdateData(bool save)
{
    if (save) {
        m_dtFrom = m_pickFrom->dateTime();
        m_dtTo = m_pickTo->dateTime();
        m_strLogin = m_editLogin->text();
    } else {
        m_pickFrom->setDateTime(m_dtFrom);
        m_pickTo->setDateTime(m_dtTo);
        m_editLogin->setText(m_strLogin);
    }
    return true;
}

// Gives the index of the first selected top-level item, or -1 without a selection, which OpenLines
// turns into a message.
int CDlgXydwXfbb::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.front());
}

void CDlgXydwXfbb::OnQuery()
{
    // No period until the desk's clock is read.
    if (!m_pickFrom->isEnabled())
        return;
    UpdateData(true);
    // The period and the login are captured by value because the lambda runs outside the window's
    // thread; it builds the rows without touching the dialog or its widgets.
    m_reading->FillList(
        m_list, std::make_shared<varnik::OpeningResult>(
                    &g_mainGlobal,
                    [from = m_dtFrom, to = m_dtTo, login = m_strLogin](CADODatabase& db, varnik::ResultRows& rows) {
                        const contract::CompanyConsumptionReport report =
                            contract::BuildConsumptionReport(db, from, to, login);
                        // Amounts stay whole cents until they are formatted, so the subtotal is
                        // exact: 12050 cents for the room and 3000 for the rest add up to 15050
                        // cents, that is 150.50.
                        const auto addRow = [&rows](const QString& xyh, const QString& xydw, qint64 room,
                                                    qint64 other, int id) {
                            rows.Add({{xyh, xydw, money::Format(money::FromCents(room)),
                                       money::Format(money::FromCents(other)),
                                       money::Format(money::FromCents(room + other))},
                                      id});
                        };
                        for (const contract::CompanyConsumptionRow& row : report.rows)
                            addRow(row.agreementNumber, row.name, row.roomCents, row.otherCents, row.companyId);
                        // The total row is added last and takes its sums from the report. Its id 0
                        // marks it as no company, and OpenLines stops at that id.
                        addRow(QStringLiteral("汇总"), QString(), report.roomTotalCents, report.otherTotalCents, 0);
                    },
                    varnik::PeriodReadSize(m_dtFrom, m_dtTo)));
}

// Opens the line list behind one company's amount; `kind` is a contract::ConsumptionKind passed as
// int and chooses between room charges and other consumption.
void CDlgXydwXfbb::OpenLines(int kind)
{
    const int row = SelectedRow();
    if (row < 0) {
        MessageBox(this, QStringLiteral("请选择协议单位"), QStringLiteral("提示"), MB_OK);
        return;
    }
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    const int companyId = item->data(0, Qt::UserRole).toInt();
    // The total row is stored with id 0, and toInt also gives 0 where no id is stored; neither has
    // lines to show.
    if (companyId <= 0)
        return;
    CDlgXydwxfxm dialog(this);
    dialog.m_strXyh = item->text(0);
    dialog.m_strXydw = item->text(1);
    dialog.m_nKind = kind;
    dialog.m_nXydwsy = companyId;
    // The period comes from the members that OnQuery filled, so changing a picker after the query
    // does not shift the lines away from the amounts shown.
    dialog.m_dtStart = m_dtFrom;
    dialog.m_dtEnd = m_dtTo;
    RunModal(dialog);
}

void CDlgXydwXfbb::OnRoomList()
{
    OpenLines(int(contract::ConsumptionKind::RoomCharges));
}

void CDlgXydwXfbb::OnItemList()
{
    OpenLines(int(contract::ConsumptionKind::OtherConsumption));
}

void CDlgXydwXfbb::OnExport()
{
    // The slot can be called without its button, so it makes the same test as OnQuery: while the
    // picker is disabled there is no period to print.
    if (!m_pickFrom->isEnabled())
        return;
    ListExport sheet;
    sheet.title = QStringLiteral("协议单位消费报表");
    sheet.periodLine = QStringLiteral("从%1至%2").arg(platform::FormatDateTime(m_dtFrom), platform::FormatDateTime(m_dtTo));
    // The login is named only when the report was narrowed to one; an empty field adds nothing to
    // the period line.
    if (!m_strLogin.isEmpty())
        sheet.periodLine += QStringLiteral(" 登录号%1").arg(m_strLogin);
    sheet.captions = {QStringLiteral("协议号"), QStringLiteral("协议单位"), QStringLiteral("房费"),
                      QStringLiteral("消费"), QStringLiteral("小计")};
    // The agreement number and the company name are the two text columns; the three after them
    // hold amounts.
    sheet.textColumns = 2;
    // A failed read's entry is no row: the list exports as an empty one.
    const int count = platform::ListReadFailed(m_list) ? 0 : m_list->topLevelItemCount();
    // Goes over the rows as displayed, so the total row is exported as the last one and the
    // amounts carry the list's formatting. Before the first query there are no rows, and the sheet
    // has just its title, period and captions.
    for (int row = 0; row < count; ++row) {
        const QTreeWidgetItem* item = m_list->topLevelItem(row);
        QStringList cells;
        // The bound of 5 must match the number of captions above, so that each cell lands under
        // its own heading.
        for (int column = 0; column < 5; ++column)
            cells << item->text(column);
        sheet.rows.push_back(cells);
    }
    ExportToExcel(sheet);
}

// Receives Enter from DialogKeys; since it does not call accept(), pressing Enter in the login
// field leaves the report open.
void CDlgXydwXfbb::OnOK()
{
}

void CDlgXydwXfbb::OnCancel()
{
    reject();
}
