/*
 * Runs the page that searches, edits, deletes and exports contract companies. A query copies the
 * filter texts into a background read, whose rows arrive in the list with the company id attached
 * to each. Update and delete take the selected row, read that id back from it and work on the
 * database through it, then write a system log entry. The list is a snapshot: adding or updating a
 * company does not change it until the next query, while a delete removes its row directly. Export
 * uses the texts in the list and reads nothing from the database.
 */
#include "DlgBaseXydw.h"

#include "ContractCompanies.h"
#include "DlgBaseXydwxx.h"
#include "DlgXydwXfbb.h"
#include "ListExport.h"

#include <common/AppContext.h>
#include <common/ColumnSizes.h>

#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/OpeningReadControls.h>
#include <platform/PressReadNotice.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kPrompt = QStringLiteral("提示");

// The order must match the captions given to NumberedList in the constructor, as these values
// index both the cells and the list columns. kDz has to stay last: OnQuery sizes its rows from it
// and OnExport uses it as the number of columns before the address.
enum Column { kXyh, kXydw, kLxr, kLxdh, kCz, kDlzh, kPriceText, kDz };

} // namespace

CDlgBaseXydw::CDlgBaseXydw(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("278"));
    setWindowTitle(QStringLiteral("协议单位管理"));

    m_editXyh = platform::NumberedEdit(this, 1281);
    // The limit counts GBK bytes, not characters, to fit the column: a Chinese character takes two
    // bytes and an ASCII letter one.
    platform::LimitGbkBytes(m_editXyh, columnsize::kAgreementNumber);
    m_editXydw = platform::NumberedEdit(this, 1282);
    platform::LimitGbkBytes(m_editXydw, columnsize::kCompanyName);
    m_list = platform::NumberedList(this, 1283,
                                    {{QStringLiteral("协议号"), 100},
                                     {QStringLiteral("协议单位"), 240},
                                     {QStringLiteral("联系人"), 80},
                                     {QStringLiteral("联系电话"), 100},
                                     {QStringLiteral("传真"), 100},
                                     {QStringLiteral("录入者"), 60},
                                     {QStringLiteral("协议价格"), 180},
                                     {QStringLiteral("地址"), 180}});
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnUpdate(); });

    QPushButton* query = platform::NumberedButton(this, 1045, QStringLiteral("查询"));
    connect(query, &QPushButton::clicked, this, &CDlgBaseXydw::OnQuery);
    const platform::ButtonRow buttons = platform::MakeButtonRow(this, {{1067, QStringLiteral("添加")},
                                                                       {1142, QStringLiteral("更新")},
                                                                       {1204, QStringLiteral("删除")},
                                                                       {1205, QStringLiteral("消费报表")},
                                                                       {1107, QStringLiteral("导出")}});
    connect(buttons.Button(1067), &QPushButton::clicked, this, &CDlgBaseXydw::OnAdd);
    connect(buttons.Button(1142), &QPushButton::clicked, this, &CDlgBaseXydw::OnUpdate);
    connect(buttons.Button(1204), &QPushButton::clicked, this, &CDlgBaseXydw::OnDelete);
    connect(buttons.Button(1205), &QPushButton::clicked, this, &CDlgBaseXydw::OnReport);
    connect(buttons.Button(1107), &QPushButton::clicked, this, &CDlgBaseXydw::OnExport);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
    // The three buttons named here depend on the list's rows and are held off along with the query
    // button during a read. 添加 and 消费报表 are left out, since neither uses a row.
    m_reading = new platform::PressReadNotice(this, query,
                                              {buttons.Button(1142), buttons.Button(1204), buttons.Button(1107)});

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("协议号"), this));
    filters->addWidget(m_editXyh, 1);
    filters->addWidget(new QLabel(QStringLiteral("协议单位"), this));
    filters->addWidget(m_editXydw, 2);
    filters->addWidget(query);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_reading);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons.layout);
    resize(1000, 480);
}

bool CDlgBaseXydw::UpdateData(bool save)
{
    if (save) {
        m_strXyhFilter = m_editXyh->text();
        m_strXydwFilter = m_editXydw->text();
    } else {
        m_editXyh->setText(m_strXyhFilter);
        m_editXydw->setText(m_strXydwFilter);
    }
    return true;
}

int CDlgBaseXydw::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // Only the first selected item counts. The result is a position in the list, not a company id.
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.front());
}

void CDlgBaseXydw::OnQuery()
{
    UpdateData(true);
    // The lambda takes copies of the filters and uses no widget or member of the dialog, because
    // it runs off the window's thread. Later typing therefore cannot change a query already under
    // way.
    m_reading->FillList(
        m_list, std::make_shared<varnik::OpeningResult>(
                    &g_mainGlobal, [number = m_strXyhFilter, name = m_strXydwFilter](CADODatabase& db,
                                                                                      varnik::ResultRows& rows) {
                        bool read = false;
                        const std::vector<contract::CompanyListRow> found =
                            contract::FindCompanies(db, number, name, &read);
                        // FindCompanies reports a failure only through the flag. Throwing makes it
                        // a failed read; without this the page would show an empty list, as if no
                        // company matched.
                        if (!read)
                            throw CAdoError(QStringLiteral("数据读取失败。"));
                        for (const contract::CompanyListRow& row : found) {
                            QStringList cells;
                            // The cells are filled by index, so all eight must exist first: kDz is
                            // 7, which gives a size of 8.
                            cells.resize(kDz + 1);
                            cells[kXyh] = row.company.agreementNumber;
                            cells[kXydw] = row.company.name;
                            cells[kLxr] = row.company.contact;
                            cells[kLxdh] = row.company.phone;
                            cells[kCz] = row.company.fax;
                            cells[kDlzh] = row.company.enteredBy;
                            cells[kPriceText] = row.priceText;
                            cells[kDz] = row.company.address;
                            // The id travels with the cells and is what OnUpdate and OnDelete
                            // later read from the item's Qt::UserRole data.
                            rows.Add({cells, row.company.id});
                        }
                    }));
}

void CDlgBaseXydw::OnAdd()
{
    CDlgBaseXydwxx dialog(this);
    // An id of 0 makes the record dialog add a company instead of loading one.
    dialog.m_nXydwsy = 0;
    RunModal(dialog);
}

void CDlgBaseXydw::OnUpdate()
{
    const int row = SelectedRow();
    if (row < 0) {
        MessageBox(this, QStringLiteral("请选择需要更新的项"), kPrompt, MB_OK);
        return;
    }
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    CDlgBaseXydwxx dialog(this);
    dialog.m_nXydwsy = item->data(0, Qt::UserRole).toInt();
    // Anything but OK ends here, so a cancelled edit leaves no log entry.
    if (RunModal(dialog) != IDOK)
        return;
    QString failure;
    // The company is already saved by now. A log that cannot be written is only reported and does
    // not undo the update. The number comes from the list row, which still fits because the record
    // dialog keeps an existing company's number locked.
    if (!g_mainGlobal.WriteSystemLog(QStringLiteral("更新协议单位,协议号%1").arg(item->text(kXyh)), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("协议单位已更新"), failure), kPrompt, MB_OK);
}

void CDlgBaseXydw::OnDelete()
{
    const int row = SelectedRow();
    if (row < 0) {
        MessageBox(this, QStringLiteral("请选择需要删除的项"), kPrompt, MB_OK);
        return;
    }
    if (MessageBox(this, QStringLiteral("是否真的删除"), kPrompt, MB_YESNO) != IDYES)
        return;
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    // Copied now because the item is destroyed before the log entry is written.
    const QString agreementNumber = item->text(kXyh);
    // When the delete fails, the row stays in the list and nothing is logged.
    if (!contract::DeleteCompany(*g_mainGlobal.GetConnection(), item->data(0, Qt::UserRole).toInt()))
        return;
    // takeTopLevelItem removes the item from the list and hands its ownership to the caller, so it
    // must be deleted here.
    delete m_list->takeTopLevelItem(row);
    QString failure;
    if (!g_mainGlobal.WriteSystemLog(QStringLiteral("删除协议单位,协议号%1").arg(agreementNumber), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("协议单位已删除"), failure), kPrompt, MB_OK);
}

void CDlgBaseXydw::OnReport()
{
    CDlgXydwXfbb dialog(this);
    RunModal(dialog);
}

void CDlgBaseXydw::OnExport()
{
    ListExport sheet;
    sheet.title = QStringLiteral("协议单位表");
    // The seven captions stand for columns 0 to 6, kXyh to kPriceText, in the same order as the
    // cells collected below. A new exported column needs a caption here and a place before kDz.
    sheet.captions = {QStringLiteral("协议号"), QStringLiteral("协议单位"), QStringLiteral("联系人"),
                      QStringLiteral("联系电话"), QStringLiteral("传真"), QStringLiteral("录入者"),
                      QStringLiteral("协议价格")};
    // Every exported column stays text; the address is not exported.
    sheet.textColumns = kDz;
    // A failed read's entry is no row: the list exports as an empty one.
    const int count = platform::ListReadFailed(m_list) ? 0 : m_list->topLevelItemCount();
    for (int row = 0; row < count; ++row) {
        const QTreeWidgetItem* item = m_list->topLevelItem(row);
        QStringList cells;
        for (int column = 0; column < kDz; ++column)
            cells << item->text(column);
        sheet.rows.push_back(cells);
    }
    ExportToExcel(sheet);
}

// The constructor passes this to DialogKeys as the OK action. With an empty body, pressing Enter
// in a filter does not close the page.
void CDlgBaseXydw::OnOK()
{
}

void CDlgBaseXydw::OnCancel()
{
    reject();
}
