/*
 * Adds or edits one contract company together with its price for each room type. The caller sets
 * m_nXydwsy before showing the dialog: a positive id loads that company, and 0 starts a new one.
 * Opening starts a read whose result fills the members, the edits and the price list, and only
 * then is saving possible. Price edits change m_prices in memory; OK passes them with the
 * company's fields to a single save. List row n always shows m_prices[n], and the price editing
 * depends on that.
 */
#include "DlgBaseXydwxx.h"

#include "DlgBaseXydwjg.h"

#include <common/AppContext.h>
#include <common/ColumnSizes.h>
#include <common/LobbixApp.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/Money.h>
#include <platform/OpeningReadControls.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

CDlgBaseXydwxx::CDlgBaseXydwxx(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("279"));
    setWindowTitle(QStringLiteral("协议单位信息"));

    auto edit = [this](int id, int bytes) {
        QLineEdit* e = platform::NumberedEdit(this, id);
        platform::LimitGbkBytes(e, bytes);
        return e;
    };
    m_editXyh = edit(1281, columnsize::kAgreementNumber);
    m_editXydw = edit(1282, columnsize::kCompanyName);
    m_editLxr = edit(1288, columnsize::kCompanyContact);
    m_editLxdh = edit(1289, columnsize::kCompanyPhone);
    m_editCz = edit(1290, columnsize::kCompanyFax);
    m_editDz = edit(1291, columnsize::kCompanyAddress);
    m_list = platform::NumberedList(
        this, 1342, {{QStringLiteral("房型"), 200}, {QStringLiteral("价格"), 80}, {QStringLiteral("返佣"), 80}});
    // Hands over the row's position, which OnEditPrice uses as the index into m_prices.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { OnEditPrice(m_list->indexOfTopLevelItem(item)); });

    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("保存"), QStringLiteral("放弃"));
    // Kept as a member because its enabled state also tells OnOK whether the data has arrived.
    m_btnSave = buttons.ok;
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgBaseXydwxx::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &CDlgBaseXydwxx::OnCancel);
    // Enter reaches OnOK without going through the save button, so disabling the button alone
    // would not stop a save.
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });

    auto* fields = new QGridLayout;
    auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
    fields->addWidget(label("协议号"), 0, 0);
    fields->addWidget(m_editXyh, 0, 1);
    fields->addWidget(label("协议单位"), 0, 2);
    fields->addWidget(m_editXydw, 0, 3);
    fields->addWidget(label("联系人"), 1, 0);
    fields->addWidget(m_editLxr, 1, 1);
    fields->addWidget(label("联系电话"), 1, 2);
    fields->addWidget(m_editLxdh, 1, 3);
    fields->addWidget(label("传真"), 2, 0);
    fields->addWidget(m_editCz, 2, 1);
    fields->addWidget(label("地址"), 2, 2);
    fields->addWidget(m_editDz, 2, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(new QLabel(QStringLiteral("协议价格（双击修改）"), this));
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons.layout);
    resize(560, 420);
}

bool CDlgBaseXydwxx::UpdateData(bool save)
{
    if (save) {
        m_strXyh = m_editXyh->text();
        m_strXydw = m_editXydw->text();
        m_strLxr = m_editLxr->text();
        m_strLxdh = m_editLxdh->text();
        m_strCz = m_editCz->text();
        m_strDz = m_editDz->text();
        return true;
    }
    m_editXyh->setText(m_strXyh);
    m_editXydw->setText(m_strXydw);
    m_editLxr->setText(m_strLxr);
    m_editLxdh->setText(m_strLxdh);
    m_editCz->setText(m_strCz);
    m_editDz->setText(m_strDz);
    return true;
}

void CDlgBaseXydwxx::OnInitDialog()
{
    m_initialised = true;
    // The application object may be absent; the venue kind is then 0.
    const CLobbixApp* app = AfxGetLobbixApp();
    // 保存 writes the prices and the company as read: it waits for them, and
    // a company's fields are typed in once they show what it holds.
    m_btnSave->setEnabled(false);
    const std::vector<QLineEdit*> fields{m_editXyh, m_editXydw, m_editLxr, m_editLxdh, m_editCz, m_editDz};
    // For a new company there is nothing to wait for, so its fields can be typed in at once.
    if (m_nXydwsy > 0)
        for (QLineEdit* field : fields)
            field->setEnabled(false);
    // Carries everything from the read to the callback that fills the dialog, so the read itself
    // changes no member or widget.
    struct Loaded {
        std::vector<contract::RoomTypePrice> prices;
        bool companyFound = false;
        contract::ContractCompany company;
    };
    varnik::ReadOnOpening<Loaded>(
        m_list, &g_mainGlobal,
        [venueKind = app ? app->m_nVenueKind : 0, company = m_nXydwsy](CADODatabase& db) {
            Loaded loaded;
            // A negative id is treated like 0: room types with zero prices and no company to load.
            loaded.prices = contract::RoomTypePrices(db, venueKind, std::max(company, 0));
            if (company > 0)
                loaded.companyFound = contract::LoadCompany(db, company, loaded.company);
            return loaded;
        },
        [this, fields](Loaded loaded) {
            // Must come before the rows are built, since ShowPrice takes its numbers from
            // m_prices.
            m_prices = std::move(loaded.prices);
            m_list->clear();
            for (int row = 0; row < int(m_prices.size()); ++row) {
                auto* item = new QTreeWidgetItem(m_list);
                item->setText(0, m_prices[size_t(row)].typeName);
                item->setData(0, Qt::UserRole, m_prices[size_t(row)].roomType);
                ShowPrice(row);
            }
            if (m_nXydwsy > 0) {
                // If the company has gone, the members stay as they were and the fields are still
                // unlocked; a save then ends in CompanyGone, unless the number is blank, which is
                // refused first.
                if (loaded.companyFound) {
                    const contract::ContractCompany& company = loaded.company;
                    m_strXyh = company.agreementNumber;
                    m_strXydw = company.name;
                    m_strLxr = company.contact;
                    m_strLxdh = company.phone;
                    m_strCz = company.fax;
                    m_strDz = company.address;
                    UpdateData(false);
                }
                // An existing company keeps its agreement number.
                for (QLineEdit* field : fields)
                    field->setEnabled(field != m_editXyh);
            }
            // Reached only when the read succeeded. After a failure the button stays off, so a
            // save cannot run without the loaded prices.
            m_btnSave->setEnabled(true);
        },
        [this](const QString& failure) { platform::ShowListReadFailure(m_list, failure); });
    // Shows what the members hold now. For an existing company the edits are filled again once its
    // data has been read.
    UpdateData(false);
    m_editXyh->setFocus();
}

void CDlgBaseXydwxx::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgBaseXydwxx::ShowPrice(int row)
{
    // The columns follow the list's captions: 0 is the room type, 1 the price and 2 the rebate.
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!item)
        return;
    item->setText(1, money::Format(m_prices[size_t(row)].price));
    item->setText(2, money::Format(m_prices[size_t(row)].rebate));
}

void CDlgBaseXydwxx::OnEditPrice(int row)
{
    // Refuses -1 for an item that is not in the list, and also a double-click on the entry shown
    // after a failed read: m_prices is empty then, so row 0 is already out of range.
    if (row < 0 || row >= int(m_prices.size()))
        return;
    contract::RoomTypePrice& price = m_prices[size_t(row)];
    CDlgBaseXydwjg dialog(this);
    dialog.m_fPrice = price.price;
    dialog.m_fRebate = price.rebate;
    if (RunModal(dialog) != IDOK)
        return;
    // Changes only the copy in memory. The database gets it with the company in OnOK, and 放弃 in
    // this dialog drops it.
    price.price = dialog.m_fPrice;
    price.rebate = dialog.m_fRebate;
    ShowPrice(row);
}

void CDlgBaseXydwxx::OnOK()
{
    // Stops Enter from saving before the prices and the company have been read.
    if (!m_btnSave->isEnabled())
        return;
    UpdateData(true);
    contract::ContractCompany company;
    company.id = m_nXydwsy;
    company.agreementNumber = m_strXyh;
    company.name = m_strXydw;
    company.contact = m_strLxr;
    company.phone = m_strLxdh;
    company.fax = m_strCz;
    company.address = m_strDz;
    // enteredBy is left unset because the save does not take it from here: for a new company it
    // looks up the account's login name, and an update leaves the column alone.
    const contract::CompanySaveResult result = contract::SaveCompany(
        *g_mainGlobal.GetConnection(), company, m_prices, g_mainGlobal.m_nzhindex);
    // Only Saved closes the dialog. The other outcomes show a message and leave it open with the
    // typed values and edited prices in place.
    switch (result.outcome) {
    case contract::CompanySaveOutcome::Saved:
        // A new company's id is kept here, so the member refers to the stored row once the dialog
        // has closed.
        m_nXydwsy = result.companyId;
        accept();
        return;
    case contract::CompanySaveOutcome::AgreementNumberMissing:
        MessageBox(this, QStringLiteral("请填写协议号"), QStringLiteral("提示"), MB_OK);
        m_editXyh->setFocus();
        return;
    case contract::CompanySaveOutcome::CompanyGone:
        MessageBox(this, QStringLiteral("该协议单位已被删除，不能保存。"), QStringLiteral("提示"), MB_OK);
        return;
    case contract::CompanySaveOutcome::Failed:
        MessageBox(this, result.message, QStringLiteral("错误"), MB_OK);
        return;
    }
}

void CDlgBaseXydwxx::OnCancel()
{
    reject();
}
