/*
 * Builds a period query dialog and fills its list from the member database on request. The
 * constructor keeps the statement, the cell function and the export title. OnQuery packs copies of
 * the first two with the picked period into a read that m_reading runs and shows in the list, and
 * OnExport passes on what the list then holds. The reading function works on its own copies and
 * touches no widget.
 */
#include "MemberHistoryQuery.h"

#include "MemberExport.h"

#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <common/Numbering.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>
#include <Varnik/QueryResult.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/PressReadNotice.h>

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

CMemberHistoryQuery::CMemberHistoryQuery(QWidget* parent, int id, const QString& caption,
                                         std::vector<Column> columns, QString statement, QString exportTitle,
                                         RowCells cells)
    : QDialog(parent)
    , m_statement(std::move(statement))
    , m_exportTitle(std::move(exportTitle))
    , m_cells(cells)
{
    setObjectName(QString::number(id));
    setWindowTitle(caption);

    m_list = platform::NumberedList(this, 1377, {});
    // The titles must begin with the member's number and name, because OnQuery puts these two
    // cells in front of what the cell function returns.
    QStringList titles;
    for (const Column& column : columns)
        titles << column.title;
    // Setting the labels also sets the column count, so the widths can be applied only after this.
    m_list->setHeaderLabels(titles);
    for (size_t column = 0; column < columns.size(); ++column)
        m_list->setColumnWidth(int(column), columns[column].width);

    const CLobbixApp* app = AfxGetLobbixApp();
    const lobbix::Period period =
        lobbix::BusinessDayAt(platform::WorkstationNow(), app ? app->m_strShiftStart : QString());
    m_start = new QDateTimeEdit(period.start, this);
    m_start->setObjectName(QStringLiteral("1053"));
    m_end = new QDateTimeEdit(period.end, this);
    m_end->setObjectName(QStringLiteral("1054"));
    for (QDateTimeEdit* picker : {m_start, m_end}) {
        picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        picker->setCalendarPopup(true);
    }
    QPushButton* query = platform::NumberedButton(this, 1079, QStringLiteral("查询"));
    QPushButton* exportButton = platform::NumberedButton(this, 1107, QStringLiteral("导出"));
    connect(query, &QPushButton::clicked, this, &CMemberHistoryQuery::OnQuery);
    connect(exportButton, &QPushButton::clicked, this, &CMemberHistoryQuery::OnExport);
    m_reading = new platform::PressReadNotice(this, query, {exportButton});

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("开始时间:"), this));
    top->addWidget(m_start);
    top->addWidget(new QLabel(QStringLiteral("结束时间"), this));
    top->addWidget(m_end);
    top->addStretch();
    top->addWidget(query);
    top->addWidget(exportButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_reading);
    layout->addWidget(m_list, 1);
    resize(760, 440);

    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
}

void CMemberHistoryQuery::GetMemberInfo(CADODatabase& db, int memberId, QString& number, QString& name)
{
    // Clearing first means a failed read or an unknown id leaves both texts empty, not holding
    // what the caller passed in.
    number.clear();
    name.clear();
    CADORecordset rs(&db);
    if (rs.Open(QStringLiteral("select strMemberNumber,strMemberName from tbl_Member_Manage where nMemberID=?"),
                {memberId})
        && !rs.IsEOF()) {
        number = rs.FieldString(0);
        name = rs.FieldString(1);
    }
}

void CMemberHistoryQuery::OnQuery()
{
    // The pickers are read here, on the window's thread, and the function captures values, not the
    // dialog. A picker changed while the read runs therefore does not alter it, and GetMemberInfo
    // can be called because it is static.
    m_reading->FillList(
        m_list, std::make_shared<varnik::OpeningResult>(
                    &g_memberGlobal,
                    [statement = m_statement, cells = m_cells, start = m_start->dateTime(),
                     end = m_end->dateTime()](CADODatabase& db, varnik::ResultRows& rows) {
                        CADORecordset rs(&db);
                        // The two ends fill the statement's '?' marks in this order, start before
                        // end.
                        varnik::OpenOrFail(rs, statement, {start, end});
                        // One look-up per member, not per row.
                        std::map<int, std::pair<QString, QString>> seen;
                        for (; !rs.IsEOF(); rs.MoveNext()) {
                            // The id is taken by column name, so each statement must select
                            // nMemberID, at whatever position.
                            const int id = rs.FieldInt(QStringLiteral("nMemberID"));
                            auto found = seen.find(id);
                            // Fifty rows of three members cost three look-ups. An id without a
                            // member is remembered too, with empty texts, and is not looked up
                            // again. The look-up opens a second recordset on the same connection
                            // while the outer one is still being walked.
                            if (found == seen.end()) {
                                QString number, name;
                                GetMemberInfo(db, id, number, name);
                                found = seen.emplace(id, std::make_pair(number, name)).first;
                            }
                            rows.Add({QStringList{found->second.first, found->second.second} + cells(rs)});
                        }
                    },
                    varnik::PeriodReadSize(m_start->dateTime(), m_end->dateTime())));
}

void CMemberHistoryQuery::OnExport()
{
    // This exports the rows on show and runs no query: when the pickers were changed after the
    // last 查询, the workbook still holds the earlier period.
    members::ExportList(this, m_exportTitle, *m_list);
}

void CMemberHistoryQuery::OnCancel()
{
    reject();
}
