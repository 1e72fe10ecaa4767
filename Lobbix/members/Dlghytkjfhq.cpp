/*
 * Shows a member's points and the list of points already taken, and opens the dialog that redeems
 * more. A number arrives by typing, by Enter or from the card reader, and all three go through
 * LoadMember, which has ShowMember read the data and then unlocks redeeming. The enabled state of
 * m_btnRedeem doubles as the mark that a member is loaded: from then on further numbers are
 * ignored and the dialog keeps to that member. After a redemption, OnRedeem calls ShowMember again
 * to refresh the figures.
 */
#include "Dlghytkjfhq.h"

#include "DlgHqjflr.h"
#include "MemberRecords.h"
#include "MemberScreens.h"

#include <common/AppContext.h>
#include <common/ColumnSizes.h>
#include <common/LobbixApp.h>
#include <devices/ComCtrlEx.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/ModalRunner.h>
#include <platform/Money.h>

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

CDlghytkjfhq::CDlghytkjfhq(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("184"));
    setWindowTitle(QStringLiteral("积分换取"));
    m_editCardNumber = platform::NumberedEdit(this, 1102);
    platform::LimitGbkBytes(m_editCardNumber, columnsize::kMemberNumber);
    m_editName = platform::NumberedEdit(this, 1103);
    m_editIntegral = platform::NumberedEdit(this, 1104);
    m_btnRedeem = platform::NumberedButton(this, 1100, QStringLiteral("积分换取"));
    m_list = platform::NumberedList(this, 1101,
                                    {{QStringLiteral("会员姓名"), 200},
                                     {QStringLiteral("领取积分"), 120},
                                     {QStringLiteral("备注"), 120},
                                     {QStringLiteral("时间"), 140},
                                     {QStringLiteral("操作人"), 120},
                                     {QStringLiteral("店名"), 120}});
    connect(m_btnRedeem, &QPushButton::clicked, this, &CDlghytkjfhq::OnRedeem);
    // textEdited fires for the user's typing but not for setText, so filling the field from a card
    // or from UpdateData does not start a second lookup.
    connect(m_editCardNumber, &QLineEdit::textEdited, this, &CDlghytkjfhq::OnNumberEdited);
    m_editCardNumber->installEventFilter(this);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("卡号"), this), 0, 0);
    fields->addWidget(m_editCardNumber, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("姓名"), this), 0, 2);
    fields->addWidget(m_editName, 0, 3);
    fields->addWidget(new QLabel(QStringLiteral("积分"), this), 0, 4);
    fields->addWidget(m_editIntegral, 0, 5);
    fields->addWidget(m_btnRedeem, 0, 6);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_list, 1);
    resize(840, 400);

    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
    UpdateData(false);
}

CDlghytkjfhq::~CDlghytkjfhq()
{
    // The reader is created on the first show, so it is null when the dialog was never shown.
    if (m_cardReader)
        m_cardReader->Close();
}

void CDlghytkjfhq::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlghytkjfhq::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_btnRedeem->setEnabled(false);
    m_list->setEnabled(false);
    m_editName->setEnabled(false);
    m_editIntegral->setEnabled(false);
    const CLobbixApp* app = AfxGetLobbixApp();
    m_cardReader = std::make_unique<CComCtrlEx>();
    // Connected before the port is opened, so that no early read goes unheard.
    connect(m_cardReader.get(), &CComCtrlEx::CardNoRead, this, &CDlghytkjfhq::OnCardRead);
    m_cardReader->Open(this, app ? app->m_strCardReaderPort : QString());
    // Without the right the field refuses typing, but OnCardRead can still fill it, since setText
    // works on a disabled edit.
    m_editCardNumber->setEnabled(members::HasRight(members::kRightManualCard));
    m_editCardNumber->setFocus();
}

// Only the number is taken from the controls. Name and points are for display, and their edits are
// disabled on the first show.
bool CDlghytkjfhq::UpdateData(bool save)
{
    if (save) {
        m_strCardNumber = m_editCardNumber->text();
        return true;
    }
    m_editCardNumber->setText(m_strCardNumber);
    m_editName->setText(m_strName);
    m_editIntegral->setText(money::Format(m_fIntegral));
    return true;
}

bool CDlghytkjfhq::ShowMember(const QString& number)
{
    CADODatabase& db = *g_memberGlobal.GetConnection();
    members::MemberCardState member;
    // An unknown number returns before any member or control is changed, so what was shown before
    // stays.
    if (!members::ReadMemberCard(db, number, member))
        return false;
    m_strCardNumber = number;
    m_strName = member.name;
    m_fIntegral = member.points;
    m_list->clear();
    CADORecordset rs(&db);
    if (rs.Open(QStringLiteral("select * from tbl_MemberGrade_jflq where nMemberID=? order by njflqsy"), {member.id})) {
        for (; !rs.IsEOF(); rs.MoveNext())
            new QTreeWidgetItem(m_list, {rs.FieldString(QStringLiteral("strMemberName")),
                                         QString::number(rs.FieldInt(QStringLiteral("nlqjf"))),
                                         rs.FieldString(QStringLiteral("strbz")),
                                         platform::FormatDateTime(rs.FieldODT(QStringLiteral("dtConsumeTime"))),
                                         rs.FieldString(QStringLiteral("strdlzh")),
                                         rs.FieldString(QStringLiteral("strdm"))});
    }
    UpdateData(false);
    return true;
}

void CDlghytkjfhq::LoadMember()
{
    if (m_btnRedeem->isEnabled())
        return;
    if (!ShowMember(m_editCardNumber->text()))
        return;
    m_btnRedeem->setEnabled(true);
    m_list->setEnabled(true);
    // Locking the number keeps the field in step with m_strCardNumber, which OnRedeem passes on.
    m_editCardNumber->setEnabled(false);
}

void CDlghytkjfhq::OnNumberEdited()
{
    const QString number = m_editCardNumber->text();
    CADODatabase& db = *g_memberGlobal.GetConnection();
    // Loads as soon as the typed number can only mean one member. If 12 is a member number and a
    // longer one such as 123 exists too, typing 12 waits; the user can go on to 123 or press Enter
    // to take 12.
    if (!number.isEmpty() && members::IsMemberNumber(db, number) && !members::LongerMemberNumberExists(db, number))
        LoadMember();
}

bool CDlghytkjfhq::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editCardNumber && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            LoadMember();
            // Returning true consumes the key, so Enter in this field only looks up the member and
            // is not handled any further.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CDlghytkjfhq::OnCardRead()
{
    if (m_btnRedeem->isEnabled() || !m_cardReader)
        return;
    m_editCardNumber->setText(m_cardReader->m_strCardNo);
    LoadMember();
}

void CDlghytkjfhq::OnRedeem()
{
    if (!m_btnRedeem->isEnabled())
        return;
    CDlgHqjflr dialog(this);
    dialog.m_strMemberNumber = m_strCardNumber;
    if (RunModal(dialog) != IDOK)
        return;
    m_list->clear();
    // Calls ShowMember directly because LoadMember returns early while the redeem button is
    // enabled. The second read brings in the new balance and the new row.
    ShowMember(m_strCardNumber);
}

void CDlghytkjfhq::OnCancel()
{
    reject();
}
