/*
 * Lists the class 0 move rows of one item beside its present settlement price. The first show
 * calls Fill, which hands the list a read job that makes finished text rows and touches no widget
 * itself. m_nItemIndex has to be set before that first show, since later shows do not fill again.
 */
#include <stock/DlgKcCgjgcx.h>

#include <stock/StockMoves.h>

#include <reports/ReportRows.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/OpeningReadControls.h>

#include <QKeyEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

CDlgKcCgjgcx::CDlgKcCgjgcx(CGlobal* global, QWidget* parent)
    : QDialog(parent)
    , m_global(global)
{
    setObjectName(QStringLiteral("190"));
    setWindowTitle(QStringLiteral("价格查询"));
    m_list = platform::NumberedList(this, 1110,
                                    {{QStringLiteral("项目"), 200},
                                     {QStringLiteral("数量"), 80},
                                     {QStringLiteral("采购价格"), 100},
                                     {QStringLiteral("结算价格"), 80}});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    resize(520, 360);
}

void CDlgKcCgjgcx::Fill()
{
    // Set ahead of the check on m_global, so a dialog without one stays empty and is not tried
    // again at each show. A direct call of Fill still reads anew.
    m_filled = true;
    m_list->clear();
    if (!m_global)
        return;
    // The item number is copied into the job, which runs off the window's thread and must not read
    // the dialog's members.
    auto read = std::make_shared<varnik::OpeningResult>(
        m_global, [item = m_nItemIndex](CADODatabase& db, varnik::ResultRows& rows) {
            // Read once and repeated in each row: it is the item's price of today, while fcgjg in
            // the loop is the price stored with that move.
            const QString settlement = reports::Amount(stock::PurchasePrice(db, item));
            CADORecordset rs(&db);
            varnik::OpenOrFail(
                rs, QStringLiteral("select * from tbl_kc_bdb where nxfxmIndex=? and nczlxi=0 order by nkcbdIndex"),
                {item});
            for (; !rs.IsEOF(); rs.MoveNext())
                rows.Add({{rs.FieldString(QStringLiteral("strxfxmname")),
                           reports::Amount(rs.FieldFloat(QStringLiteral("fsl"))),
                           reports::Amount(rs.FieldFloat(QStringLiteral("fcgjg"))), settlement}});
        });
    platform::FillListWhenRead(m_list, std::move(read));
}

void CDlgKcCgjgcx::showEvent(QShowEvent* event)
{
    if (!m_filled)
        Fill();
    QDialog::showEvent(event);
}

void CDlgKcCgjgcx::keyPressEvent(QKeyEvent* event)
{
    // Enter does nothing; Esc closes.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}
