/*
 * Lists the virtual grants whose time lies in a chosen period and closes the list with their sum.
 * The constructor proposes a period from the workstation's clock and the app's shift start;
 * OnQuery takes the two pickers over into m_dtStart and m_dtEnd and hands m_reading a read that
 * fills m_list. That read keeps its own copies of the times and its own total, so it uses no
 * member of the dialog.
 */
#include "DlgMemberxnczjl.h"

#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <common/Numbering.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>
#include <Varnik/QueryResult.h>

#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/Money.h>
#include <platform/PressReadNotice.h>

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

CDlgMemberxnczjl::CDlgMemberxnczjl(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("285"));
    setWindowTitle(QStringLiteral("虚拟冲值记录"));
    const CLobbixApp* app = AfxGetLobbixApp();
    // Worked out once, when the dialog is made: a dialog left open past the shift change keeps
    // proposing the old day.
    const lobbix::Period period =
        lobbix::BusinessDayAt(platform::WorkstationNow(), app ? app->m_strShiftStart : QString());
    m_dtStart = period.start;
    m_dtEnd = period.end;
    m_start = new QDateTimeEdit(m_dtStart, this);
    m_start->setObjectName(QStringLiteral("1125"));
    m_end = new QDateTimeEdit(m_dtEnd, this);
    m_end->setObjectName(QStringLiteral("1126"));
    for (QDateTimeEdit* picker : {m_start, m_end}) {
        picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        picker->setCalendarPopup(true);
    }
    m_list = platform::NumberedList(this, 1316,
                                    {{QStringLiteral("会员姓名"), 160},
                                     {QStringLiteral("冲值金额"), 120},
                                     {QStringLiteral("操作人"), 140},
                                     {QStringLiteral("冲值时间"), 160}});
    QPushButton* query = platform::NumberedButton(this, 1079, QStringLiteral("查询"));
    connect(query, &QPushButton::clicked, this, &CDlgMemberxnczjl::OnQuery);
    m_reading = new platform::PressReadNotice(this, query);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("开始"), this));
    top->addWidget(m_start);
    top->addWidget(new QLabel(QStringLiteral("结束"), this));
    top->addWidget(m_end);
    top->addStretch();
    top->addWidget(query);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_reading);
    layout->addWidget(m_list, 1);
    resize(640, 400);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
}

void CDlgMemberxnczjl::OnQuery()
{
    m_dtStart = m_start->dateTime();
    m_dtEnd = m_end->dateTime();
    // The times are captured by value because the read runs off the window's thread, where
    // touching the dialog's members would race with it.
    m_reading->FillList(
        m_list, std::make_shared<varnik::OpeningResult>(
                    &g_memberGlobal,
                    [start = m_dtStart, end = m_dtEnd](CADODatabase& db, varnik::ResultRows& rows) {
                        // The sum is kept in whole cents, since adding doubles gathers rounding
                        // errors: 0.10 and 0.20 add up as 10 + 20 = 30 cents.
                        qint64 total = 0;
                        CADORecordset rs(&db);
                        // A start later than the end matches no record, so the list then holds the
                        // totals row alone.
                        varnik::OpenOrFail(rs,
                                           QStringLiteral("SELECT * FROM tbl_member_xnczjl where dtczsj>=? and "
                                                          "dtczsj<=? order by nxnczsy"),
                                           {start, end});
                        for (; !rs.IsEOF(); rs.MoveNext()) {
                            const double amount = rs.FieldFloat(QStringLiteral("fxnczje"));
                            total += money::ToCents(amount);
                            rows.Add({{rs.FieldString(QStringLiteral("strMemberName")), money::Format(amount),
                                       rs.FieldString(QStringLiteral("strdlzh")),
                                       platform::FormatDateTime(rs.FieldODT(QStringLiteral("dtczsj")))}});
                        }
                        // Added after the loop, so a period without grants still gets this row,
                        // with a sum of 0. It fills the first two columns only.
                        rows.Add({{QStringLiteral("汇总"), money::Format(money::FromCents(total))}});
                    },
                    varnik::PeriodReadSize(m_dtStart, m_dtEnd)));
}

void CDlgMemberxnczjl::OnCancel()
{
    reject();
}
