#include "DlgXydwxfxm.h"

#include "CompanyConsumption.h"
#include "ListExport.h"

#include <common/AppContext.h>

#include <Varnik/Global.h>

#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/Money.h>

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
    m_initialised = true;
    const contract::ConsumptionKind kind =
        m_nKind == 0 ? contract::ConsumptionKind::RoomCharges : contract::ConsumptionKind::OtherConsumption;
    setWindowTitle(kind == contract::ConsumptionKind::RoomCharges ? QStringLiteral("房费清单")
                                                                  : QStringLiteral("消费清单"));
    m_editXyh->setText(m_strXyh);
    m_editXydw->setText(m_strXydw);

    m_list->clear();
    const std::vector<contract::ConsumptionLine> lines =
        contract::CompanyLines(*g_mainGlobal.GetConnection(), m_nXydwsy, m_dtStart, m_dtEnd, kind);
    qint64 quantityHundredths = 0;
    qint64 amountCents = 0;
    int i = 0;
    for (const contract::ConsumptionLine& line : lines) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, QString::number(i++));
        item->setText(1, line.item);
        item->setText(2, platform::FormatDateTime(line.recorded));
        item->setText(3, money::Format(line.price));
        item->setText(4, FormatQuantity(line.quantity));
        item->setText(5, money::Format(money::FromCents(line.AmountCents())));
        quantityHundredths += money::ToCents(line.quantity);
        amountCents += line.AmountCents();
    }
    auto* total = new QTreeWidgetItem(m_list);
    total->setText(0, QString::number(i));
    total->setText(1, QStringLiteral("汇总"));
    total->setText(4, FormatQuantity(money::FromCents(quantityHundredths)));
    total->setText(5, money::Format(money::FromCents(amountCents)));
}

void CDlgXydwxfxm::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgXydwxfxm::OnExport()
{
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
