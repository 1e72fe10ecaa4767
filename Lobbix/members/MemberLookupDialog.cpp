/*
 * Runs the common part of a dialog that finds one member by card and posts a change for it. Typed,
 * serial and IC numbers all end in LoadMember, which reads the member, lets the derived class
 * accept it through TakeMember and then opens the form. The rows registered in m_fields drive both
 * the data exchange in UpdateData and the enabling in EnableControls. PressChange posts through
 * m_presses and tells the operator how it ended. m_bLoaded is checked on each way in, so once a
 * member is loaded further input loads no other.
 */
#include "MemberLookupDialog.h"

#include "MemberRecords.h"
#include "MemberScreens.h"

#include <common/AppContext.h>
#include <common/ColumnSizes.h>
#include <common/LobbixApp.h>
#include <devices/ComCtrlEx.h>
#include <devices/Ic4442Card.h>
#include <money/MemberMoney.h>

#include <Varnik/Global.h>

#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CMemberLookupDialog::CMemberLookupDialog(QWidget* parent, int templateId, const QString& caption,
                                         const CardFields& card, const QString& pressKind)
    : QDialog(parent)
    , m_card(card)
    , m_presses(pressKind)
{
    setObjectName(QString::number(templateId));
    setWindowTitle(caption);
    // From here on the pointer also tells the medium: set means IC cards, null means the serial
    // reader.
    if (members::UsesIcCards())
        m_pIcCard = std::make_unique<CIc4442Card>();

    m_grid = new QGridLayout;
    m_layout = new QVBoxLayout(this);
    m_layout->addLayout(m_grid);

    m_numberEdit = platform::NumberedEdit(this, card.numberId);
    // The limit counts GBK bytes, not characters, so a Chinese character uses up two.
    platform::LimitGbkBytes(m_numberEdit, columnsize::kMemberNumber);
    // textEdited fires for the user's typing but not for setText, so a number placed by TakeNumber
    // or UpdateData does not start a second look-up through OnNumberEdited.
    connect(m_numberEdit, &QLineEdit::textEdited, this, &CMemberLookupDialog::OnNumberEdited);
    m_numberEdit->installEventFilter(this);
    // This overload does not register the edit in m_fields: SetLoaded decides when the number is
    // open, and UpdateData exchanges it separately.
    AddRow(card.numberLabel, m_numberEdit);
    m_nameEdit = AddShown(card.nameLabel, card.nameId, &m_strName);

    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
}

CMemberLookupDialog::~CMemberLookupDialog()
{
    if (m_cardReader)
        m_cardReader->Close();
    if (m_pIcCard)
        m_pIcCard->Close();
}

// ---- The form --------------------------------------------------------------------------

void CMemberLookupDialog::AddRow(const char* label, QWidget* control)
{
    m_grid->addWidget(new QLabel(QString::fromUtf8(label), this), m_rows, 0);
    m_grid->addWidget(control, m_rows, 1);
    // m_rows is the next free grid row; AddAction counts on it to find the last one used.
    ++m_rows;
}

QLineEdit* CMemberLookupDialog::AddRow(const char* label, int id, Field field)
{
    field.edit = platform::NumberedEdit(this, id);
    field.control = field.edit;
    AddRow(label, field.edit);
    // The order of registration is the order in which UpdateData reads the fields. The pointers
    // inside are not owned and must stay valid as long as the dialog uses them.
    m_fields.push_back(field);
    return field.edit;
}

QLineEdit* CMemberLookupDialog::AddShown(const char* label, int id, QString* member)
{
    // With typed left false, a save skips the field and EnableControls keeps it closed. The one
    // pointer that is set selects the type in UpdateData.
    return AddRow(label, id, Field{.text = member});
}

QLineEdit* CMemberLookupDialog::AddShown(const char* label, int id, int* member)
{
    return AddRow(label, id, Field{.count = member});
}

QLineEdit* CMemberLookupDialog::AddShown(const char* label, int id, double* member)
{
    return AddRow(label, id, Field{.amount = member});
}

QLineEdit* CMemberLookupDialog::AddTyped(const char* label, int id, QString* member, Opens opens)
{
    return AddRow(label, id, Field{.typed = true, .opens = opens, .text = member});
}

QLineEdit* CMemberLookupDialog::AddTyped(const char* label, int id, int* member, const money::AmountField& field,
                                         Opens opens)
{
    return AddRow(label, id, Field{.typed = true, .opens = opens, .count = member, .field = field});
}

QLineEdit* CMemberLookupDialog::AddTyped(const char* label, int id, double* member,
                                         const money::AmountField& field, Opens opens)
{
    return AddRow(label, id, Field{.typed = true, .opens = opens, .amount = member, .field = field});
}

void CMemberLookupDialog::AddChoice(const char* label, QWidget* control)
{
    AddRow(label, control);
    // No edit and no member pointer are set, so UpdateData passes over the control in both
    // directions, while EnableControls still opens it with the member.
    m_fields.push_back(Field{.control = control, .typed = true});
}

void CMemberLookupDialog::PlaceReadButton()
{
    // Made after the fields, so it follows them in the tab chain.
    if (m_readButton)
        return;
    m_readButton = platform::NumberedButton(this, m_card.readId, QString::fromUtf8(m_card.readCaption));
    connect(m_readButton, &QPushButton::clicked, this, &CMemberLookupDialog::OnReadCard);
    m_grid->addWidget(m_readButton, 0, 2);
}

QPushButton* CMemberLookupDialog::AddAction(int id, const QString& caption)
{
    // The read button is created by the first action, so a derived dialog has to add its fields
    // before its actions to keep the tab order.
    PlaceReadButton();
    QPushButton* button = platform::NumberedButton(this, id, caption);
    // The number and name rows already exist, so the row is at least 1 and cannot meet the read
    // button in row 0.
    m_grid->addWidget(button, m_rows - 1, 2);
    m_actions.push_back(button);
    return button;
}

std::vector<QPushButton*> CMemberLookupDialog::AddActionRow(std::initializer_list<std::pair<int, QString>> buttons)
{
    PlaceReadButton();
    const platform::ButtonRow row = platform::MakeButtonRow(this, buttons);
    m_layout->addLayout(row.layout);
    m_actions.insert(m_actions.end(), row.buttons.begin(), row.buttons.end());
    return row.buttons;
}

bool CMemberLookupDialog::UpdateData(bool save)
{
    if (!save) {
        m_numberEdit->setText(m_strNumber);
        for (const Field& field : m_fields) {
            if (field.text)
                field.edit->setText(*field.text);
            else if (field.count)
                field.edit->setText(QString::number(*field.count));
            else if (field.amount)
                field.edit->setText(money::Format(*field.amount));
        }
        return true;
    }
    // Every number is read before anything is taken: a refusal leaves the
    // members as they were.
    std::vector<double> numbers;
    for (const Field& field : m_fields) {
        if (!field.typed || !(field.count || field.amount))
            continue;
        // The value starts as the member's present one and is replaced by what the edit holds; the
        // member itself is not touched in this pass.
        double value = field.count ? double(*field.count) : *field.amount;
        if (!platform::ReadAmountEdit(field.edit, field.field, value))
            return false;
        numbers.push_back(value);
    }
    m_strNumber = m_numberEdit->text();
    // Both passes walk m_fields in the same order and pick the same numeric fields, so the
    // iterator stays in step. With a text, a count of 3 and an amount of 50, numbers holds 3 and
    // 50: the text is taken straight from its edit, then 3 goes to the count and 50 to the amount.
    // A change to the filter of one pass must be made in the other.
    auto number = numbers.begin();
    for (const Field& field : m_fields) {
        if (!field.typed)
            continue;
        if (field.text)
            *field.text = field.edit->text();
        else if (field.count)
            *field.count = int(*number++);
        else if (field.amount)
            *field.amount = *number++;
    }
    return true;
}

void CMemberLookupDialog::EnableControls(bool loaded)
{
    SetLoaded(loaded);
    for (QPushButton* button : m_actions)
        button->setEnabled(loaded);
    for (const Field& field : m_fields)
        field.control->setEnabled(field.typed && (loaded || field.opens == Opens::Always));
}

// ---- Start and end ---------------------------------------------------------------------

void CMemberLookupDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    OnInitDialog();
}

void CMemberLookupDialog::OnInitDialog()
{
    // The exchange sets the flag and returns its old value, so a direct call followed by the first
    // show, or a later show, does the start once.
    if (std::exchange(m_initialised, true))
        return;
    // A dialog without action buttons has no read button yet, and the lines below use it.
    PlaceReadButton();
    // The virtual call belongs here and not in the constructor, where a derived override could not
    // be reached.
    InitControls();
    const CLobbixApp* app = AfxGetLobbixApp();
    m_readButton->setVisible(m_pIcCard != nullptr);
    if (m_pIcCard) {
        m_pIcCard->Open();
    } else {
        m_cardReader = std::make_unique<CComCtrlEx>();
        // Connected before the port is opened, so a card read straight after opening already has
        // its receiver.
        connect(m_cardReader.get(), &CComCtrlEx::CardNoRead, this, &CMemberLookupDialog::OnCardRead);
        m_cardReader->Open(this, app ? app->m_strCardReaderPort : QString());
    }
    EnableControls(false);
}

void CMemberLookupDialog::OnCancel()
{
    reject();
}

// ---- The member ------------------------------------------------------------------------

void CMemberLookupDialog::SetLoaded(bool loaded)
{
    m_bLoaded = loaded;
    // Typing needs all three: no member loaded, the serial medium and the manual right. With IC
    // cards the edit stays closed even to a holder of that right.
    m_numberEdit->setEnabled(!loaded && !m_pIcCard && members::HasRight(members::kRightManualCard));
    if (m_readButton)
        m_readButton->setEnabled(!loaded);
}

void CMemberLookupDialog::LoadMember()
{
    if (m_bLoaded)
        return;
    members::MemberCardState member;
    // TakeMember runs only for a member that was found. On a refusal the number, the name and the
    // controls stay as they were, and another card can be tried.
    if (!members::ReadMemberCard(*g_memberGlobal.GetConnection(), m_numberEdit->text(), member)
        || !TakeMember(member))
        return;
    // Set after TakeMember, which therefore must use the member it is given and not m_strNumber or
    // m_strName. The number stored with the member replaces the one typed or read.
    m_strNumber = member.number;
    m_strName = member.name;
    // This sets the state of each registered field and action, so whatever TakeMember enabled or
    // disabled among them is overwritten.
    EnableControls(true);
    UpdateData(false);
}

void CMemberLookupDialog::TakeNumber(const QString& number)
{
    // LoadMember takes its number from the edit, so a card's number has to be put there first;
    // setText works on a disabled edit too.
    m_numberEdit->setText(number);
    LoadMember();
}

void CMemberLookupDialog::OnCardRead()
{
    if (m_bLoaded || !m_cardReader)
        return;
    TakeNumber(m_cardReader->m_strCardNo);
}

void CMemberLookupDialog::OnReadCard()
{
    if (m_bLoaded || !m_pIcCard)
        return;
    if (!m_pIcCard->ReadCard()) {
        MessageBox(this, QStringLiteral("读卡失败"), QStringLiteral("提示"), MB_OK);
        return;
    }
    // The code is compared before the card is used further, so a card with another code reaches
    // neither the step that brings it back to the database nor the look-up.
    if (m_pIcCard->m_nCardCode != members::MemberCardCode()) {
        MessageBox(this, QStringLiteral("非法卡"), QStringLiteral("提示"), MB_OK);
        return;
    }
    // A card an abandoned posting wrote is brought back to the database first.
    const QString told = lobbix::ReadMemberCard(g_mainGlobal.GetConnection(), g_memberGlobal.GetConnection(),
                                                *m_pIcCard, m_pIcCard->m_strCardNo);
    // The text is only told: the look-up goes on after the box is closed.
    if (!told.isEmpty())
        MessageBox(this, told, QStringLiteral("提示"), MB_OK);
    TakeNumber(m_pIcCard->m_strCardNo);
}

void CMemberLookupDialog::OnNumberEdited()
{
    if (m_bLoaded)
        return;
    const QString number = m_numberEdit->text();
    if (number.isEmpty())
        return;
    CADODatabase& db = *g_memberGlobal.GetConnection();
    // With members 12 and 123, typing 12 loads nothing because 123 begins with it; typing the 3
    // then loads 123. Enter after 12 loads member 12.
    if (members::IsMemberNumber(db, number) && !members::LongerMemberNumberExists(db, number))
        LoadMember();
}

bool CMemberLookupDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the number edit looks the number up and goes no further, so
    // it never also commits what it just loaded.
    if (watched == m_numberEdit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (!m_bLoaded && !m_numberEdit->text().isEmpty())
                LoadMember();
            // The key is consumed even when the edit is empty and nothing was looked up.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- The change ------------------------------------------------------------------------

bool CMemberLookupDialog::TakeDesk(members::MemberDesk& desk)
{
    return members::TakeDesk(this, desk);
}

members::MemberIcCard CMemberLookupDialog::Ic() const
{
    // The card is lent as a plain pointer, null with the serial reader; the dialog keeps
    // ownership.
    return {m_pIcCard.get(), members::MemberCardCode()};
}

CMemberLookupDialog::Change CMemberLookupDialog::PressChange(
    const PressContent& content, const PostingThatStands& stands,
    const std::function<members::MemberResult(const QString& key)>& post, members::MemberResult& result)
{
    using Step = PressAnswer::Step;
    // The series decides whether post runs and under which key. The full result goes out through
    // the captured reference, while the series itself receives just the press part. When post does
    // not run, result keeps what the caller passed in, so the caller must go by the returned
    // Change.
    const PressAnswer answer =
        m_presses.Press(g_mainGlobal.GetConnection(), g_memberGlobal.GetConnection(), content, stands,
                        [&](const QString& key) {
                            result = post(key);
                            return result.press;
                        });
    const QString kPrompt = QStringLiteral("提示");
    // What stood before prints no receipt now.
    const QString notPrinted = lobbix::EarlierPressNotPrintedText(QStringLiteral("凭证"), stands);
    switch (answer.step) {
    case Step::EarlierStands:
        MessageBox(this, answer.told + QLatin1Char('\n') + notPrinted, kPrompt, MB_OK);
        return Change::Stands;
    // Another dialog's press of the same change stands: this one took
    // nothing, and its next press takes it.
    case Step::SameNotTaken:
        MessageBox(this, answer.told + QLatin1Char('\n') + notPrinted, kPrompt, MB_OK);
        return Change::NotPosted;
    case Step::ChangedNotTaken:
    case Step::EarlierNotKnown: MessageBox(this, answer.told, kPrompt, MB_OK); return Change::NotPosted;
    // Only this step goes on to look at result; the others have returned by now.
    case Step::Pressed: break;
    }
    // A press that went through can still carry a text from the series, shown before the outcome
    // of the change itself.
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, kPrompt, MB_OK);
    // Here post ran but reported the change as already posted. Stands, not Posted, keeps the
    // caller from printing a receipt for it.
    if (result.press.fate == PressFate::AlreadyPosted) {
        MessageBox(this, result.message + QLatin1Char('\n') + notPrinted, kPrompt, MB_OK);
        return Change::Stands;
    }
    // A success can carry a shortfall the operator must hear of.
    members::ShowOutcome(this, result);
    // Any outcome other than Done counts as not posted, after ShowOutcome has dealt with it.
    return result.outcome == members::MemberOutcome::Done ? Change::Posted : Change::NotPosted;
}
