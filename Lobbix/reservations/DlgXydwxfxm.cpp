/*
 * Fills a read-only view of the bill lines that make up one figure of one contract company, and
 * copies that view to an Excel sheet. The first show moves the opener's members into the controls
 * and starts a background read, which turns each line into cell text and ends with a totals row.
 * The export takes its rows from the list's text but its title and period from the members, so
 * those must stay as they were when the read started.
 */
#include "DlgXydwxfxm.h"

#include "CompanyConsumption.h"
#include "ListExport.h"

#include <common/AppContext.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/Money.h>
#include <platform/OpeningReadControls.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Quantities are kept to two decimals, as the bill lines keep them.
QString FormatQuantity(double quantity)
{
    return QString::asprintf("%.02f", quantity);
}

} // namespace

CDlgXydwxfxm::CDlgXydwxfxm(QWidget* parent)
    : QDialog(parent)
    , m_dtStart(platform::WorkstationNow())
    , m_dtEnd(m_dtStart)
{
    setObjectName(QStringLiteral("296"));

    m_editXyh = platform::NumberedEdit(this, 1281);
    m_editXyh->setReadOnly(true);
    m_editXydw = platform::NumberedEdit(this, 1282);
    m_editXydw->setReadOnly(true);
    m_list = platform::NumberedList(this, 1187,
                                    {{QStringLiteral("序号"), 60},
                                     {QStringLiteral("项目"), 180},
                                     {QStringLiteral("时间"), 150},
                                     {QStringLiteral("单价"), 100},
                                     {QStringLiteral("数量"), 100},
                                     {QStringLiteral("小计"), 100}});
    QPushButton* exportButton = platform::NumberedButton(this, 1107, QStringLiteral("导出"));
    m_btnExport = exportButton;
    connect(exportButton, &QPushButton::clicked, this, &CDlgXydwxfxm::OnExport);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });

    auto* fields = new QHBoxLayout;
    fields->addWidget(new QLabel(QStringLiteral("协议号"), this));
    fields->addWidget(m_editXyh, 1);
    fields->addWidget(new QLabel(QStringLiteral("协议单位"), this));
    fields->addWidget(m_editXydw, 2);
    fields->addWidget(exportButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_list, 1);
    resize(720, 420);
}

void CDlgXydwxfxm::OnInitDialog()
{
    // Set first, so that a call made before the dialog is shown keeps showEvent from starting a
    // second read.
    m_initialised = true;
    // 0 gives room charges; any other value is taken as other consumption, and OnExport tests
    // m_nKind the same way.
    const contract::ConsumptionKind kind =
        m_nKind == 0 ? contract::ConsumptionKind::RoomCharges : contract::ConsumptionKind::OtherConsumption;
    setWindowTitle(kind == contract::ConsumptionKind::RoomCharges ? QStringLiteral("房费清单")
                                                                  : QStringLiteral("消费清单"));
    m_editXyh->setText(m_strXyh);
    m_editXydw->setText(m_strXydw);

    // 导出 copies the list: it waits for its rows.
    m_btnExport->setEnabled(false);
    // The read captures copies of the company, period and kind, so it does not touch the dialog's
    // members from its own thread.
    platform::FillListWhenRead(
        m_list,
        std::make_shared<varnik::OpeningResult>(
            &g_mainGlobal, [company = m_nXydwsy, start = m_dtStart, end = m_dtEnd,
                            kind](CADODatabase& db, varnik::ResultRows& rows) {
                // Totals are summed as whole hundredths, so no binary fractions pile up:
                // quantities 1.50 and 2.25 add as 150 + 225 = 375 and show as 3.75.
                qint64 quantityHundredths = 0;
                qint64 amountCents = 0;
                int i = 0;
                for (const contract::ConsumptionLine& line : contract::CompanyLines(db, company, start, end, kind)) {
                    rows.Add({{QString::number(i++), line.item, platform::FormatDateTime(line.recorded),
                               money::Format(line.price), FormatQuantity(line.quantity),
                               money::Format(money::FromCents(line.AmountCents()))},
                              0});
                    quantityHundredths += money::ToCents(line.quantity);
                    amountCents += line.AmountCents();
                }
                rows.Add({{QString::number(i), QStringLiteral("汇总"), QString(), QString(),
                           FormatQuantity(money::FromCents(quantityHundredths)),
                           money::Format(money::FromCents(amountCents))},
                          0});
            }),
        {}, [this] { m_btnExport->setEnabled(true); });
}

void CDlgXydwxfxm::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgXydwxfxm::OnExport()
{
    // The slot is public and can be called without the button, so the button's state is tested
    // here as well.
    if (!m_btnExport->isEnabled())
        return;
    ListExport sheet;
    sheet.title = m_nKind == 0 ? QStringLiteral("房费清单") : QStringLiteral("消费清单");
    sheet.periodLine =
        QStringLiteral("从%1至%2").arg(platform::FormatDateTime(m_dtStart), platform::FormatDateTime(m_dtEnd));
    sheet.captions = {QStringLiteral("序号"), QStringLiteral("项目"), QStringLiteral("时间"),
                      QStringLiteral("单价"), QStringLiteral("数量"), QStringLiteral("小计")};
    sheet.textColumns = 3;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = m_list->topLevelItem(row);
        QStringList cells;
        // Six matches the columns made in the constructor and the captions above; a new column has
        // to be added in each of these places and in both rows.Add calls.
        for (int column = 0; column < 6; ++column)
            cells << item->text(column);
        sheet.rows.push_back(cells);
    }
    ExportToExcel(sheet);
}

void CDlgXydwxfxm::OnOK()
{
}

void CDlgXydwxfxm::OnCancel()
{
    reject();
}
