/*
 * Takes a typed charge line from the screen to the bill through one PostOtherLine call made inside
 * a press of m_presses. The constructor builds the controls and shows the member defaults; the
 * first show runs OnInitDialog, which fills the choices and starts the list reads. OnSave moves
 * the typed fields into members with UpdateData(true), adds the combo choices, which have no
 * members of their own, and posts the result. A line that was posted, now or by an earlier press,
 * goes on to NextLine, while a refusal or failure leaves the typed fields in place for another
 * try.
 */
#include "DlgWupinpeichang.h"

#include <consumption/FrontDeskContext.h>
#include <consumption/OtherConsumption.h>

#include <common/AppContext.h>
#include <common/Codes.h>
#include <common/ColumnSizes.h>
#include <common/ControlLibrary.h>
#include <common/LobbixApp.h>
#include <common/OpeningLists.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>
#include <platform/OpeningReadControls.h>
#include <platform/PlainText.h>

#include <QCheckBox>
#include <QPushButton>
#include <QComboBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// A printer number: 0 for none, else the number of a print server's printer.
constexpr int kLargestPrinter = 9999;

} // namespace

CDlgWupinpeichang::CDlgWupinpeichang(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("175"));
    setWindowTitle(QStringLiteral("其它消费"));
    m_labelNumber = new QLabel(QStringLiteral("牌号"), this);
    m_labelNumber->setObjectName(QStringLiteral("1287"));
    m_editNumber = platform::NumberedEdit(this, 1032);
    platform::LimitGbkBytes(m_editNumber, columnsize::kNumberName);
    m_editName = platform::NumberedEdit(this, 1056);
    platform::LimitGbkBytes(m_editName, columnsize::kLineName);
    m_editPrice = platform::NumberedEdit(this, 1057);
    m_editQuantity = platform::NumberedEdit(this, 1033);
    m_editPrinter = platform::NumberedEdit(this, 1034);
    // Typed numbers are held to 0 through 9999. An emptied field becomes 0 in UpdateData, because
    // toInt gives 0 for empty text, and that means no printer.
    m_editPrinter->setValidator(new QIntValidator(0, kLargestPrinter, m_editPrinter));
    m_editRemark = platform::NumberedEdit(this, 1035);
    platform::LimitGbkBytes(m_editRemark, columnsize::kJobRemark);
    m_checkNoMinimum = platform::NumberedCheck(this, 1240, QStringLiteral("不计入最低消费"));
    m_comboDept = platform::NumberedDropList(this, 1058);
    m_comboDiscount = platform::NumberedDropList(this, 1059);
    m_comboKind = platform::NumberedDropList(this, 1061);
    m_comboType = platform::NumberedDropList(this, 1060);
    m_btnSave = new CCoolButton(this, 1, QStringLiteral("保存"));
    QPushButton* save = m_btnSave;
    auto* cancel = new CCoolButton(this, 2, QStringLiteral("放弃"));
    connect(save, &QPushButton::clicked, this, &CDlgWupinpeichang::OnSave);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The key handler calls OnSave directly instead of clicking the button, so a disabled 保存 does
    // not stop it here; OnSave checks the button itself.
    new platform::DialogKeys(this, [this] { OnSave(); }, nullptr);

    auto* grid = new QGridLayout;
    auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
    grid->addWidget(m_labelNumber, 0, 0);
    grid->addWidget(m_editNumber, 0, 1);
    grid->addWidget(label("名称"), 0, 2);
    grid->addWidget(m_editName, 0, 3);
    grid->addWidget(label("价格"), 1, 0);
    grid->addWidget(m_editPrice, 1, 1);
    grid->addWidget(label("数量"), 1, 2);
    grid->addWidget(m_editQuantity, 1, 3);
    grid->addWidget(label("部门"), 2, 0);
    grid->addWidget(m_comboDept, 2, 1);
    grid->addWidget(label("打折"), 2, 2);
    grid->addWidget(m_comboDiscount, 2, 3);
    grid->addWidget(label("类型"), 3, 0);
    grid->addWidget(m_comboKind, 3, 1);
    grid->addWidget(label("消费类型"), 3, 2);
    grid->addWidget(m_comboType, 3, 3);
    grid->addWidget(label("打印机号"), 4, 0);
    grid->addWidget(m_editPrinter, 4, 1);
    grid->addWidget(m_checkNoMinimum, 4, 2, 1, 2);
    grid->addWidget(label("备注"), 5, 0);
    grid->addWidget(m_editRemark, 5, 1, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setMinimumWidth(440);
    // Comes last because it writes to the edits and the check box, which must exist by now.
    UpdateData(false);
}

bool CDlgWupinpeichang::UpdateData(bool save)
{
    if (save) {
        // Both amounts go into locals first and reach the members once both have been accepted.
        // With price 12 accepted and the quantity refused, m_fPrice keeps its former value, and so
        // do the text members.
        double price = m_fPrice;
        double quantity = m_fQuantity;
        if (!platform::ReadAmountEdit(m_editPrice, money::kPaymentField, price)
            || !platform::ReadAmountEdit(m_editQuantity, consumption::kNewLineQuantityField, quantity))
            return false;
        m_fPrice = price;
        m_fQuantity = quantity;
        m_strNumber = m_editNumber->text();
        m_strName = m_editName->text();
        m_nNoMinimum = m_checkNoMinimum->isChecked() ? 1 : 0;
        m_nPrinter = m_editPrinter->text().toInt();
        m_strRemark = m_editRemark->text();
        return true;
    }
    m_editNumber->setText(m_strNumber);
    m_editName->setText(m_strName);
    m_editPrice->setText(money::Format(m_fPrice));
    m_editQuantity->setText(money::Format(m_fQuantity));
    m_checkNoMinimum->setChecked(m_nNoMinimum != 0);
    m_editPrinter->setText(QString::number(m_nPrinter));
    m_editRemark->setText(m_strRemark);
    return true;
}

void CDlgWupinpeichang::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgWupinpeichang::OnInitDialog()
{
    // This is a public slot as well as the first step of showing, so it may be called before
    // showEvent. A second run would add the fixed choices twice and start both list reads again.
    if (m_initialised)
        return;
    m_initialised = true;
    const CLobbixApp* app = AfxGetLobbixApp();
    // Without an application object the label keeps 牌号, and the department fill below gets 0 as
    // its default.
    if (app && Is(app->m_nVenueKind, lobbix::VenueKind::GuestRooms))
        m_labelNumber->setText(QStringLiteral("房号"));
    // The numbers stored with the entries are what OnSave posts: 1 under 打折 becomes noDiscount =
    // 1, and 1 under 类型 makes the line a gift.
    m_comboDiscount->addItem(QStringLiteral("正常折扣"), 0);
    m_comboDiscount->addItem(QStringLiteral("永不打折"), 1);
    m_comboKind->addItem(QStringLiteral("购买"), 0);
    m_comboKind->addItem(QStringLiteral("赠送"), 1);
    for (QComboBox* combo : {m_comboDiscount, m_comboKind})
        combo->setCurrentIndex(0);
    // The line takes the department and type chosen: 保存 waits for both.
    const std::function<void()> shown = lobbix::EnableOnceShown(m_btnSave, 2);
    lobbix::FillDepartments(m_comboDept, app ? app->m_nDefaultDept : 0, shown);
    // The types are limited to the current venue kind through the bound parameter. The combo shows
    // strxflxName and carries nxfIndex, which OnSave posts as typeId; the department, in contrast,
    // is taken from the combo's text.
    platform::FillComboWhenRead(
        m_comboType,
        varnik::OpeningRows(&g_mainGlobal,
                            QStringLiteral("select * from tbl_base_xflx where nxtlbIndex=? order by nxfIndex"),
                            {frontdesk::VenueKind()}, {QStringLiteral("strxflxName")}, QStringLiteral("nxfIndex")),
        shown);
    m_editNumber->setFocus();
}

void CDlgWupinpeichang::OnSave()
{
    // Stops a save that comes by key while the departments or consumption types are still being
    // read; without it the line could be posted with neither chosen.
    if (!m_btnSave->isEnabled())
        return;
    if (!UpdateData(true))
        return;
    if (m_strName.isEmpty()) {
        MessageBox(this, QStringLiteral("请输入商品名称"), frontdesk::kPrompt, MB_OK);
        return;
    }
    OtherLineInput input;
    input.number = m_strNumber;
    input.name = m_strName;
    input.price = m_fPrice;
    input.quantity = m_fQuantity;
    input.kind = m_comboKind->currentData().toInt();
    input.noDiscount = m_comboDiscount->currentData().toInt();
    input.typeId = m_comboType->currentData().toInt();
    input.department = platform::CurrentWholeText(m_comboDept);
    input.noMinimum = m_nNoMinimum;
    input.printer = m_nPrinter;
    input.remark = m_strRemark;
    QDateTime now;
    // The time comes through frontdesk::ServerNow, and if it can't be read the save ends here with
    // nothing posted.
    if (!ReadStepTime(this, now, frontdesk::ServerNow))
        return;
    input.context = frontdesk::Context(now);
    // Needs the fields and the context filled in first, since it is worked out from the whole
    // input. The press below receives the same value that PostOtherLine finds in input.stands.
    input.stands = consumption::OtherLineThatStands(input);
    ConsumptionResult result;
    // The press series supplies the key and the callback posts under it. Since result is written
    // only inside the callback, answer.step has to be examined before result is read.
    const PressAnswer answer =
        m_presses.Press(&frontdesk::MainDb(), nullptr, consumption::OtherLineContent(input), input.stands,
                        [&](const QString& key) {
                            input.key = key;
                            result = consumption::PostOtherLine(frontdesk::MainDb(), input);
                            return result.press;
                        });
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, frontdesk::kPrompt, MB_OK);
    switch (answer.step) {
    case PressAnswer::Step::Pressed: break;
    // The earlier press already put this line on the bill, so the fields are emptied just as after
    // a fresh posting. The cases below keep what was typed.
    case PressAnswer::Step::EarlierStands: NextLine(); return;
    case PressAnswer::Step::ChangedNotTaken:
    case PressAnswer::Step::SameNotTaken:
    case PressAnswer::Step::EarlierNotKnown: return;
    }
    // Tested ahead of the general refusal below, which would otherwise catch it and leave a line
    // that is already on the bill waiting to be saved again.
    if (result.outcome == ConsumptionOutcome::AlreadyPosted) {
        MessageBox(this, result.message, frontdesk::kPrompt, MB_OK);
        NextLine();
        return;
    }
    if (result.outcome != ConsumptionOutcome::Posted) {
        MessageBox(this, consumption::OutcomeText(result, QString()), frontdesk::kPrompt, MB_OK);
        return;
    }
    NextLine();
}

// UpdateData(false) rewrites the typed controls from the members, so the number, printer and
// remark survive because OnSave stored them with UpdateData(true) beforehand. The combos are not
// touched. The quantity returns to 1, not 0, and a printer field left empty comes back as 0.
void CDlgWupinpeichang::NextLine()
{
    m_strName.clear();
    m_fPrice = 0.0;
    m_fQuantity = 1.0;
    m_nNoMinimum = 0;
    UpdateData(false);
}
