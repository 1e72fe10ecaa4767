/*
 * Lists the employees whose keys stand in m_arrYgsyid, so the keys must be there before the first
 * show. That first show starts one read through g_mainGlobal, and the list takes its rows when the
 * read is done.
 */
#include <customers/DlgYgsrxs.h>

#include <pages/LedgrinApp.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/OpeningReadControls.h>

#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

CDlgYgsrxs::CDlgYgsrxs(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("200"));
    setWindowTitle(QStringLiteral("今日生日"));
    m_list = platform::NumberedList(this, 1131,
                                    {{QStringLiteral("工号"), 80},
                                     {QStringLiteral("姓名"), 120},
                                     {QStringLiteral("电话"), 120},
                                     {QStringLiteral("证件"), 150},
                                     {QStringLiteral("家庭地址"), 260}});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    resize(700, 400);
}

void CDlgYgsrxs::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A box that is hidden and shown again gets another show event; the flag keeps it from reading
    // the list twice.
    if (!m_initialised)
        OnInitDialog();
}

void CDlgYgsrxs::OnInitDialog()
{
    m_initialised = true;
    m_list->clear();
    // Without keys the statement below would have an empty "in ()", which many engines refuse.
    if (m_arrYgsyid.empty())
        return;
    // The employees named, in one statement, listed in the order named.
    auto read = std::make_shared<varnik::OpeningResult>(
        &g_mainGlobal, [ids = m_arrYgsyid](CADODatabase& db, varnik::ResultRows& rows) {
            // The read works on its own copy of the keys, as it can outlive this call. Each key
            // adds one mark, so three keys give "in (?,?,?)".
            QVariantList keys;
            QStringList marks;
            for (int id : ids) {
                keys << id;
                marks << QStringLiteral("?");
            }
            std::map<int, platform::TextRow> found;
            const QString sql =
                QStringLiteral("select * from tbl_base_ygxxb where nygsyid in (%1)").arg(marks.join(QLatin1Char(',')));
            for (platform::TextRow& row : varnik::ReadRows(
                     db, sql, keys,
                     {QStringLiteral("stryggh"), QStringLiteral("strygxm"), QStringLiteral("strlxdh"),
                      QStringLiteral("strjtdz"), QStringLiteral("strzjhm")},
                     QStringLiteral("nygsyid")))
                found[int(row.key)] = std::move(row);
            // The statement sets no order, so the keys are walked again. Keys 7, 3, 9 with no row
            // for 9 list 7, then 3.
            for (int id : ids)
                if (const auto row = found.find(id); row != found.end())
                    rows.Add(row->second);
        });
    platform::FillListWhenRead(m_list, std::move(read));
}
