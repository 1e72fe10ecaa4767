#include "DlgSystemLogm.h"

#include <pages/LedgrinApp.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/QueryResult.h>

#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/PlainText.h>
#include <platform/ResultList.h>
#include <platform/RowList.h>

#include <QDateEdit>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <memory>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// A line read whole on hover: plain text, as every tip is, broken into
// lines that fit on a 1024-pixel screen.
QString WholeLineTip(const QString& text)
{
    constexpr int kTipWidth = 600;
    const QFontMetrics metrics(QToolTip::font());
    QString tip;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A pair of surrogates is one character.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        if (i > lineStart && metrics.horizontalAdvance(text.mid(lineStart, i + length - lineStart)) > kTipWidth) {
            tip += text.mid(lineStart, i - lineStart) + u'\n';
            lineStart = i;
        }
        i += length - 1;
    }
    return tip + text.mid(lineStart);
}

// "name(login)" of `account`; empty when there is no such account.
QString UserLabel(CADODatabase& db, int account)
{
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("SELECT * FROM tbl_system_zhm where nzhindex=?"), {account}) || rs.IsEOF())
        return {};
    return rs.FieldString(QStringLiteral("strName")) + QStringLiteral("(") + rs.FieldString(QStringLiteral("strdlzh"))
           + QStringLiteral(")");
}

// Reads the entries from `start` to `end` into `rows` by key (user, time,
// operation): the first page as the list has always read it, then the rest
// in one forward-only statement. A statement that fails throws CAdoError.
void ReadLog(CADODatabase& db, const QDateTime& start, const QDateTime& end, const std::optional<qint64>& newest,
             varnik::ResultRows& rows)
{
    std::map<int, QString> users;
    qint64 lastKey = 0;
    const auto add = [&](CADORecordset& rs) {
        lastKey = rs.FieldInt(QStringLiteral("nrzsy"));
        // Written after the moment the list shows.
        if (newest && lastKey > *newest)
            return;
        const int account = rs.FieldInt(QStringLiteral("nzhindex"));
        auto user = users.find(account);
        if (user == users.end())
            user = users.emplace(account, UserLabel(db, account)).first;
        rows.Add({{user->second, platform::FormatDateTime(rs.FieldODT(QStringLiteral("Datecz"))),
                   rs.FieldString(QStringLiteral("strsj"))},
                  lastKey});
    };
    const auto failed = [] { return CAdoError(QStringLiteral("日志读取失败。")); };
    CADORecordset page(&db);
    if (!page.Open(QStringLiteral("SELECT * FROM tbl_system_logm where Datecz>=? and Datecz<=? order by nrzsy limit ?"),
                   {start, end, CDlgSystemLogm::kPageRows}))
        throw failed();
    const bool atEnd = page.GetRecordCount() < CDlgSystemLogm::kPageRows;
    for (; !page.IsEOF(); page.MoveNext())
        add(page);
    page.Close();
    rows.FirstPageRead();
    if (atEnd)
        return;
    // The accounts are looked up among its batches.
    CADORecordset rest(&db);
    if (!rest.OpenForwardOnly(
            QStringLiteral("SELECT * FROM tbl_system_logm where Datecz>=? and Datecz<=? and nrzsy>? order by nrzsy"),
            {start, end, lastKey}))
        throw failed();
    for (; !rest.IsEOF(); rest.MoveNext())
        add(rest);
}

} // namespace

QString CDlgSystemLogm::PartReadDeleteQuestion(qint64 entries)
{
    return QStringLiteral("查询结果没有全部读出，只会删除已读出的%1条日志，没有读出的日志不会删除。\n"
                          "是否真的删除这%1条日志?")
        .arg(entries);
}

CDlgSystemLogm::CDlgSystemLogm(QWidget* parent)
    : QWidget(parent)
    , m_dtStart(platform::WorkstationNow().date())
    , m_dtEnd(platform::WorkstationNow().date())
{
    setObjectName(QStringLiteral("141"));
    setWindowTitle(QStringLiteral("日志管理"));
    m_editStart = new QDateEdit(this);
    m_editStart->setObjectName(QStringLiteral("1020"));
    m_editStart->setCalendarPopup(true);
    m_editEnd = new QDateEdit(this);
    m_editEnd->setObjectName(QStringLiteral("1021"));
    m_editEnd->setCalendarPopup(true);
    const platform::ButtonRow buttons = platform::MakeButtonRow(
        this, {{1004, QStringLiteral("查询")}, {1006, QStringLiteral("全选")}, {1007, QStringLiteral("全不选")},
               {1005, QStringLiteral("删除")}});
    connect(buttons.Button(1004), &QPushButton::clicked, this, &CDlgSystemLogm::OnQuery);
    connect(buttons.Button(1005), &QPushButton::clicked, this, &CDlgSystemLogm::OnDelete);
    connect(buttons.Button(1006), &QPushButton::clicked, this, &CDlgSystemLogm::OnCheckAll);
    connect(buttons.Button(1007), &QPushButton::clicked, this, &CDlgSystemLogm::OnUncheckAll);
    m_list = platform::NumberedRowList(
        this, 1022, {{QStringLiteral("用户"), 150}, {QStringLiteral("时间"), 150}, {QStringLiteral("操作"), 450}});

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("开始日期"), this));
    top->addWidget(m_editStart);
    top->addWidget(new QLabel(QStringLiteral("结束日期"), this));
    top->addWidget(m_editEnd);
    top->addLayout(buttons.layout);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    // Every entry is ticked or not, and carries its key.
    m_list->Rows()->SetCheckable(true);
    m_list->Rows()->SetCellData([](const platform::TextRow& row, int column, int role) {
        // A line longer than its column is read whole on hover. Wrapped a
        // character at a time: cut first.
        if (column != 2 || role != Qt::ToolTipRole)
            return QVariant();
        return QVariant(WholeLineTip(
            platform::DisplayText(row.cells.value(2), platform::kWindowTextLineLength, platform::kWindowTextLineCount)));
    });
    m_rows = new platform::ResultList(m_list, kPageRows);
    UpdateData(false);
}

void CDlgSystemLogm::UpdateData(bool save)
{
    if (save) {
        m_dtStart = m_editStart->date();
        m_dtEnd = m_editEnd->date();
    } else {
        m_editStart->setDate(m_dtStart);
        m_editEnd->setDate(m_dtEnd);
    }
}

void CDlgSystemLogm::OnQuery()
{
    UpdateData(true);
    ShowDays(m_dtStart, m_dtEnd);
}

void CDlgSystemLogm::ShowDays(const QDate& first, const QDate& last, std::optional<qint64> newest)
{
    // The previous result is let go (its read stops) before the list is refilled.
    m_rows->Clear();
    m_list->Rows()->Clear();
    m_allTicked = false;
    m_list->Rows()->SetNewRowsChecked(false);
    m_shownFirst = first;
    m_shownLast = last;
    const QDateTime start(first, QTime(0, 0, 0));
    const QDateTime end(last, QTime(23, 59, 59));
    m_rows->Show(std::make_unique<varnik::QueryResult>(
        &g_mainGlobal,
        [start, end, newest](CADODatabase& db, varnik::ResultRows& rows) { ReadLog(db, start, end, newest, rows); },
        varnik::PeriodReadSize(start, end)));
}

bool CDlgSystemLogm::FetchMore()
{
    return m_rows->FetchMore();
}

void CDlgSystemLogm::WaitForQueryRead() const
{
    m_rows->WaitForRead();
}

void CDlgSystemLogm::OnDelete()
{
    // The ticked rows and their entries' keys; the row that says the list
    // is incomplete is never ticked.
    std::vector<int> ticked;
    std::vector<qint64> tickedKeys;
    for (int row = 0; row < m_list->RowCount(); ++row)
        if (m_list->IsChecked(row)) {
            ticked.push_back(row);
            tickedKeys.push_back(m_list->Key(row));
        }
    // After 全选 the entries of the result not shown yet are ticked as well.
    std::vector<qint64> rest;
    // 取消 while the rest is still read deletes nothing.
    if (m_allTicked
        && !m_rows->ForEachRowNotShown([&rest](const platform::TextRow& row) { rest.push_back(row.key); }))
        return;
    if (ticked.empty() && rest.empty())
        return;
    // After 全选 on a result that could not be read whole only the entries
    // read can go: the question names them, and the entries not read stay.
    const platform::RowResult* result = m_rows->Result();
    const bool partRead = m_allTicked && result && result->GetState() == platform::RowResult::State::Failed;
    const QString question = partRead ? PartReadDeleteQuestion(qint64(ticked.size() + rest.size()))
                                      : QStringLiteral("是否真的删除所选日志?");
    if (MessageBox(this, question, QStringLiteral("提示"), MB_YESNO) != IDYES)
        return;
    CADODatabase& db = *g_mainGlobal.GetConnection();
    // The newest entry when the delete is kept: the days read again show
    // none written after it, this delete's own entry among them, whenever
    // their read begins.
    qint64 newest = 0;
    try {
        db.RunInTransaction([&] {
            for (const qint64 key : tickedKeys) {
                CADORecordset rs(&db);
                rs.Execute(QStringLiteral("delete from tbl_system_logm where nrzsy=?"), {key});
            }
            // The rest by their keys, many to a statement.
            constexpr size_t kKeysPerStatement = 500;
            for (size_t first = 0; first < rest.size(); first += kKeysPerStatement) {
                const size_t count = std::min(kKeysPerStatement, rest.size() - first);
                QStringList marks;
                QVariantList keys;
                for (size_t i = first; i < first + count; ++i) {
                    marks << QStringLiteral("?");
                    keys << rest[i];
                }
                CADORecordset rs(&db);
                rs.Execute(QStringLiteral("delete from tbl_system_logm where nrzsy in (%1)").arg(marks.join(u',')),
                           keys);
            }
            if (partRead) {
                const std::unique_ptr<CADORecordset> rs(
                    db.Query(QStringLiteral("select coalesce(max(nrzsy),0) from tbl_system_logm")));
                if (!rs || rs->IsEOF())
                    throw CAdoError(QStringLiteral("日志读取失败。"));
                newest = rs->FieldInt(0);
            }
        });
    } catch (const CAdoError& error) {
        MessageBox(this, tablor::FailedStepText(QStringLiteral("删除日志"), error), QStringLiteral("错误"), MB_OK);
        return;
    }
    m_list->Rows()->RemoveRows(std::move(ticked));
    if (partRead) {
        // What the read could not reach is still there: the days are read
        // again and shown as they are now, before this delete's own entry.
        ShowDays(m_shownFirst, m_shownLast, newest);
    } else if (!rest.empty()) {
        // Nothing of the result is left to show.
        m_rows->Clear();
    }
    QString failure;
    if (!g_mainGlobal.WriteSystemLog(QStringLiteral("删除历史日志！"), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("所选日志已删除"), failure), QStringLiteral("提示"), MB_OK);
}

void CDlgSystemLogm::OnCheckAll()
{
    m_allTicked = true;
    m_list->Rows()->SetAllChecked(true);
    m_list->Rows()->SetNewRowsChecked(true);
}

void CDlgSystemLogm::OnUncheckAll()
{
    m_allTicked = false;
    m_list->Rows()->SetAllChecked(false);
    m_list->Rows()->SetNewRowsChecked(false);
}
