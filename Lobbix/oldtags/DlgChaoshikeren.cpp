/*
 * Lists the hand tags that have been held for a day or longer, on screen and on the receipt
 * printer. OverdueGuests does the reading for both and returns plain text rows from whichever
 * connection it is given. FillList hands it to a background read that fills the list once
 * finished. OnPrint calls it again on the window's own connection with a fresh time, so the
 * receipt can differ from the list still on screen.
 */
#include "DlgChaoshikeren.h"

#include "OldTagQueries.h"

#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <devices/LPTCtrlEx.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/OpeningReadControls.h>

#include <QPushButton>

#include <algorithm>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace oldtags {

// A span of 93784 seconds gives one day and 7384 seconds over, shown as "1 02:03:04". A start
// later than the end counts as zero, so no minus sign reaches the text.
QString ElapsedText(const QDateTime& from, const QDateTime& to)
{
    qint64 seconds = std::max<qint64>(0, from.secsTo(to));
    const qint64 days = seconds / 86400;
    seconds %= 86400;
    return QString::asprintf("%lld %02lld:%02lld:%02lld", days, seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// The cells of a row follow the columns set up in the constructor. OnPrint picks cells 0, 1 and 3
// by position, so a change of order here has to be made there too.
std::vector<QStringList> OverdueGuests(CADODatabase& main, const QDateTime& now)
{
    std::vector<QStringList> rows;
    CADORecordset rs(&main);
    rs.Open(QStringLiteral("SELECT * FROM tbl_Guest_KaiDan_bxlist where dtKaiDanTime<=? and nstop=0 "
                           "order by dtKaiDanTime, ikdspsyID"),
            {now.addDays(-1)});
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const int tag = rs.FieldInt(QStringLiteral("ishoupaiid"));
        const QDateTime registered = rs.FieldODT(QStringLiteral("dtKaiDanTime"));
        rows.push_back({TagName(main, tag), platform::FormatDateTime(registered), ElapsedText(registered, now),
                        GuessedPlace(main, tag)});
    }
    return rows;
}

} // namespace oldtags

CDlgChaoshikeren::CDlgChaoshikeren(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("162"));
    setWindowTitle(QStringLiteral("超过24小时客人"));
    m_list = platform::NumberedList(this, 1052,
                                    {{QStringLiteral("手牌"), 100},
                                     {QStringLiteral("登记时间"), 140},
                                     {QStringLiteral("消费时间"), 100},
                                     {QStringLiteral("估计位置"), 200}});
    QPushButton* print = platform::NumberedButton(this, 1046, QStringLiteral("打印"));
    connect(print, &QPushButton::clicked, this, &CDlgChaoshikeren::OnPrint);
    new platform::DialogKeys(this, [this] { OnOK(); }, {});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(print, 0, Qt::AlignRight);
    resize(580, 360);
    FillList();
}

void CDlgChaoshikeren::FillList()
{
    m_list->clear();
    // The time is taken here and copied into the read, so the one-day limit and the elapsed times
    // share one instant. The read uses the connection handed to it, not the window's.
    platform::FillListWhenRead(
        m_list, std::make_shared<varnik::OpeningResult>(
                    &g_mainGlobal, [now = platform::WorkstationNow()](CADODatabase& db, varnik::ResultRows& rows) {
                        for (QStringList& row : oldtags::OverdueGuests(db, now))
                            rows.Add({std::move(row), 0});
                    }));
}

void CDlgChaoshikeren::OnPrint()
{
    const QDateTime now = platform::WorkstationNow();
    QStringList lines{QStringLiteral("超时客人列表"), QStringLiteral("打印时间:%1").arg(platform::FormatDateTime(now)),
                      QString(), QStringLiteral("手牌 登记时间 估计位置"), QStringLiteral("---------------------------------")};
    for (const QStringList& row : oldtags::OverdueGuests(*g_mainGlobal.GetConnection(), now))
        lines << QStringLiteral("%1 %2 %3").arg(row[0], row[1], row[3]);
    CLPTCtrlEx printer(ReceiptPrinterSettingsOf(AfxGetLobbixApp()));
    printer.PrintReceipt(lines);
}

void CDlgChaoshikeren::OnOK()
{
}
