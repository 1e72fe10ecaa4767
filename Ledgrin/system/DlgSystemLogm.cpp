#include "DlgSystemLogm.h"

#include <pages/LedgrinApp.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>

#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/PlainText.h>

#include <QDateEdit>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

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

} // namespace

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
    m_list = platform::NumberedList(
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
    FetchMoreAtEnd(m_list, [this] { FetchMore(); });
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

QString CDlgSystemLogm::GetUserLabel(int account)
{
    CADORecordset rs(g_mainGlobal.GetConnection());
    if (!rs.Open(QStringLiteral("SELECT * FROM tbl_system_zhm where nzhindex=?"), {account}) || rs.IsEOF())
        return {};
    return rs.FieldString(QStringLiteral("strName")) + QStringLiteral("(") + rs.FieldString(QStringLiteral("strdlzh"))
           + QStringLiteral(")");
}

void CDlgSystemLogm::OnQuery()
{
    m_pager = CKeysetPager();
    m_list->clear();
    m_users.clear();
    m_allTicked = false;
    UpdateData(true);
    m_queryStart = QDateTime(m_dtStart, QTime(0, 0, 0));
    m_queryEnd = QDateTime(m_dtEnd, QTime(23, 59, 59));
    CADODatabase* db = g_mainGlobal.GetConnection();
    {
        // Entries written after 查询 stay out of it, also when fetched later.
        CADORecordset rs(db);
        if (!rs.Open(QStringLiteral("SELECT coalesce(max(nrzsy),0) FROM tbl_system_logm where Datecz>=? and Datecz<=?"),
                     {m_queryStart, m_queryEnd})
            || rs.IsEOF())
            return;
        m_lastKeyAtQuery = rs.FieldInt(0);
    }
    m_pager = CKeysetPager(db,
                           QStringLiteral("SELECT * FROM tbl_system_logm where Datecz>=? and Datecz<=? and nrzsy<=?"),
                           {m_queryStart, m_queryEnd, m_lastKeyAtQuery}, QStringLiteral("nrzsy"));
    FetchMore();
}

bool CDlgSystemLogm::FetchMore()
{
    CADORecordset rs(g_mainGlobal.GetConnection());
    if (!m_pager.NextPage(rs))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const int account = rs.FieldInt(QStringLiteral("nzhindex"));
        if (!m_users.count(account))
            m_users[account] = GetUserLabel(account);
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, m_users[account]);
        item->setText(1, platform::FormatDateTime(rs.FieldODT(QStringLiteral("Datecz"))));
        const QString operation = rs.FieldString(QStringLiteral("strsj"));
        item->setText(2, operation);
        // A line longer than its column is read whole on hover.
        // Wrapped a character at a time: cut first.
        item->setToolTip(2, WholeLineTip(platform::DisplayText(operation, platform::kWindowTextLineLength,
                                                               platform::kWindowTextLineCount)));
        item->setData(0, Qt::UserRole, rs.FieldInt(QStringLiteral("nrzsy")));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, m_allTicked ? Qt::Checked : Qt::Unchecked);
    }
    return true;
}

void CDlgSystemLogm::OnDelete()
{
    std::vector<QTreeWidgetItem*> ticked;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        if (m_list->topLevelItem(i)->checkState(0) == Qt::Checked)
            ticked.push_back(m_list->topLevelItem(i));
    }
    // After 全选 the entries not fetched yet are ticked as well.
    const bool restTicked = m_allTicked && !m_pager.AtEnd();
    if (ticked.empty() && !restTicked)
        return;
    if (MessageBox(this, QStringLiteral("是否真的删除所选日志?"), QStringLiteral("提示"), MB_YESNO) != IDYES)
        return;
    CADODatabase& db = *g_mainGlobal.GetConnection();
    try {
        db.RunInTransaction([&] {
            for (QTreeWidgetItem* item : ticked) {
                CADORecordset rs(&db);
                rs.Execute(QStringLiteral("delete from tbl_system_logm where nrzsy=?"), {item->data(0, Qt::UserRole)});
            }
            if (restTicked) {
                CADORecordset rs(&db);
                rs.Execute(QStringLiteral("delete from tbl_system_logm where Datecz>=? and Datecz<=? and nrzsy>? and "
                                          "nrzsy<=?"),
                           {m_queryStart, m_queryEnd, m_pager.LastKey(), m_lastKeyAtQuery});
            }
        });
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), QStringLiteral("错误"), MB_OK);
        return;
    }
    for (auto it = ticked.rbegin(); it != ticked.rend(); ++it)
        delete *it;
    if (restTicked)
        m_pager = CKeysetPager();
    QString failure;
    if (!g_mainGlobal.WriteSystemLog(QStringLiteral("删除历史日志！"), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("所选日志已删除"), failure), QStringLiteral("提示"), MB_OK);
}

void CDlgSystemLogm::OnCheckAll()
{
    m_allTicked = true;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setCheckState(0, Qt::Checked);
}

void CDlgSystemLogm::OnUncheckAll()
{
    m_allTicked = false;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
}
