#include <stock/DlgKcCgjgcx.h>

#include <stock/StockMoves.h>

#include <reports/ReportRows.h>

#include <Tablor/ADORecordset.h>

#include <platform/DialogControls.h>

#include <QKeyEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

CDlgKcCgjgcx::CDlgKcCgjgcx(CADODatabase* db, QWidget* parent)
    : QDialog(parent)
    , m_db(db)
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
    m_list->clear();
    if (!m_db)
        return;
    const QString settlement = reports::Amount(stock::PurchasePrice(*m_db, m_nItemIndex));
    CADORecordset rs(m_db);
    if (!rs.Open(QStringLiteral("select * from tbl_kc_bdb where nxfxmIndex=? and nczlxi=0 order by nkcbdIndex"),
                 {m_nItemIndex}))
        return;
    for (; !rs.IsEOF(); rs.MoveNext())
        m_list->addTopLevelItem(new QTreeWidgetItem(
            QStringList{rs.FieldString(QStringLiteral("strxfxmname")), reports::Amount(rs.FieldFloat(QStringLiteral("fsl"))),
                        reports::Amount(rs.FieldFloat(QStringLiteral("fcgjg"))), settlement}));
}

void CDlgKcCgjgcx::showEvent(QShowEvent* event)
{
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
