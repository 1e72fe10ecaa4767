/*
 * Moves the registration values of one room between the public members and the controls, so that a
 * caller can set them, run the dialog and read the result. Showing the window starts OnInitDialog
 * once: it writes the members to the controls, turns 保存 off and asks for the rate modes, whose
 * callback selects the member's mode and turns 保存 on again. OnOK takes the edits back through
 * UpdateData and then the rate mode, which UpdateData handles in neither direction. Whether 保存 and
 * the price edit are enabled is state that OnOK relies on.
 */
#include "DlgKfXgdjxx.h"

#include <rooms/RoomDialogs.h>

#include <common/ColumnSizes.h>

#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/Money.h>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace roomdialogs;

namespace {

constexpr int kRightRoomPrice = 92; // 修改房价

} // namespace

CDlgKfXgdjxx::CDlgKfXgdjxx(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("265"));
    setWindowTitle(QStringLiteral("修改登记信息"));

    m_editPrice = platform::NumberedEdit(this, 1172);
    m_comboRateMode = platform::NumberedDropList(this, 1244);
    m_editPersons = platform::NumberedEdit(this, 1224);
    m_editRemark = platform::NumberedEdit(this, 1076);
    // The limit counts GBK bytes, not characters: a Chinese character takes two, so a limit of 20
    // would hold ten of them.
    platform::LimitGbkBytes(m_editRemark, columnsize::kBillRemark);
    m_editGuestName = platform::NumberedEdit(this, 1103);
    platform::LimitGbkBytes(m_editGuestName, columnsize::kGuestName);
    m_editIdNumber = platform::NumberedEdit(this, 1118);
    platform::LimitGbkBytes(m_editIdNumber, columnsize::kIdNumber);
    m_editAddress = platform::NumberedEdit(this, 1124);
    platform::LimitGbkBytes(m_editAddress, columnsize::kGuestAddress);

    auto* grid = new QGridLayout;
    const std::pair<const char*, QWidget*> fields[] = {
        {"房价", m_editPrice}, {"房间类型", m_comboRateMode}, {"人数", m_editPersons}, {"姓名", m_editGuestName},
        {"证件", m_editIdNumber}, {"住址", m_editAddress},     {"备注", m_editRemark}};
    for (int i = 0; i < int(std::size(fields)); ++i) {
        // The first four fields stand two to a row, the others alone with an edit three columns
        // wide. Index 3 gives row 1, column 2; index 4 gives row 2, column 0.
        const int row = i < 4 ? i / 2 : i - 2;
        const int column = i < 4 ? (i % 2) * 2 : 0;
        grid->addWidget(new QLabel(QString::fromUtf8(fields[i].first), this), row, column);
        grid->addWidget(fields[i].second, row, column + 1, 1, i < 4 ? 1 : 3);
    }
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("保存"), QStringLiteral("放弃"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons.layout);
    resize(420, 230);

    m_btnSave = buttons.ok;
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgKfXgdjxx::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &CDlgKfXgdjxx::OnCancel);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
}

bool CDlgKfXgdjxx::UpdateData(bool save)
{
    if (!save) {
        m_editPrice->setText(money::Format(m_fPrice));
        m_editPersons->setText(QString::number(m_nPersons));
        m_editRemark->setText(m_strRemark);
        m_editGuestName->setText(m_strGuestName);
        m_editIdNumber->setText(m_strIdNumber);
        m_editAddress->setText(m_strAddress);
        return true;
    }
    // Both numbers are read into locals first, so that a refused number of persons does not leave
    // a new price in the member.
    double price = m_fPrice;
    int persons = m_nPersons;
    if (!platform::ReadAmountEdit(m_editPrice, money::kPaymentField, price, kPrompt)
        || !ReadCount(this, m_editPersons, 0, kMaxPersons, persons))
        return false;
    m_fPrice = price;
    m_nPersons = persons;
    m_strRemark = m_editRemark->text();
    m_strGuestName = m_editGuestName->text();
    m_strIdNumber = m_editIdNumber->text();
    m_strAddress = m_editAddress->text();
    return true;
}

void CDlgKfXgdjxx::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgKfXgdjxx::OnInitDialog()
{
    // This slot can be called before the window is shown. A second run would write the members
    // over what the operator has typed.
    if (m_initialised)
        return;
    m_initialised = true;
    UpdateData(false);
    // 保存 keeps the room's rate mode: it waits for the types.
    m_btnSave->setEnabled(false);
    FillRateModes(m_comboRateMode, [this] {
        // A rate mode that matches no entry (a room type deleted since)
        // keeps its own entry: saving a changed name must not change how
        // the room is charged.
        if (m_comboRateMode->findData(m_nRateMode) < 0)
            m_comboRateMode->addItem(QString::number(m_nRateMode), m_nRateMode);
        m_comboRateMode->setCurrentIndex(m_comboRateMode->findData(m_nRateMode));
        m_btnSave->setEnabled(true);
    });
    m_editPrice->setEnabled(HasRight(kRightRoomPrice));
}

bool CDlgKfXgdjxx::PriceEditable() const
{
    return m_editPrice->isEnabled();
}

void CDlgKfXgdjxx::OnOK()
{
    // DialogKeys calls OnOK without the button, so the disabled button alone would not keep a save
    // from running before the rate mode is selected.
    if (!m_btnSave->isEnabled())
        return;
    // The price of an operator without right 92 stays what it was.
    const double price = m_fPrice;
    if (!UpdateData(true))
        return;
    // UpdateData reads the edit even when it is disabled, so the member now holds the price parsed
    // back from its formatted text.
    if (!m_editPrice->isEnabled())
        m_fPrice = price;
    m_nRateMode = m_comboRateMode->currentData().toInt();
    accept();
}

void CDlgKfXgdjxx::OnCancel()
{
    reject();
}
