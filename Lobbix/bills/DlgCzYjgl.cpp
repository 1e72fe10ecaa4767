/*
 * Takes, lists, refunds and prints guest deposits. SetEntryMode switches between browsing, where
 * the list and the query, take and refund buttons work, and entry, where the five edits and the
 * confirm and cancel buttons do. OnConfirmTake and OnRefund post through a press series each,
 * which supplies the key and answers for an earlier press. m_ids gives the deposit id of each list
 * row and is filled by OnQuery, so a refund needs a query first. A finished take is copied to
 * m_form, from which the printed form is drawn.
 */
#include "DlgCzYjgl.h"

#include <bills/BillsDesk.h>
#include <bills/Deposits.h>

#include <common/AppContext.h>
#include <common/AfterPosting.h>
#include <common/ColumnSizes.h>
#include <common/LobbixApp.h>
#include <rooms/RoomReportControls.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>
#include <platform/OpeningReadControls.h>
#include <platform/PrintFrame.h>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>

namespace {

const QString kPrompt = QStringLiteral("提示");

// The same limits to which TakeDeposit cuts its texts, so what fits in an edit is stored whole.
constexpr int kRoomBytes = columnsize::kDepositRoom;
constexpr int kNameBytes = columnsize::kDepositName;
constexpr int kIdBytes = columnsize::kDepositId;
constexpr int kRemarkBytes = columnsize::kDepositRemark;

} // namespace

CDlgCzYjgl::CDlgCzYjgl(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("281"));
    setWindowTitle(QStringLiteral("押金管理"));
    auto* entry = new QGridLayout;
    // Puts a label and its edit side by side, so each column given here takes two of the grid:
    // column 1 uses grid columns 2 and 3. A byte count of 0 sets no limit, as for the amount.
    auto add = [&](int id, const QString& label, int bytes, int row, int column) {
        QLineEdit* edit = platform::NumberedEdit(this, id);
        if (bytes > 0)
            platform::LimitGbkBytes(edit, bytes);
        entry->addWidget(new QLabel(label, this), row, column * 2);
        entry->addWidget(edit, row, column * 2 + 1);
        return edit;
    };
    m_editRoom = add(1302, QStringLiteral("房号"), kRoomBytes, 0, 0);
    m_editName = add(1056, QStringLiteral("姓名"), kNameBytes, 0, 1);
    m_editId = add(1118, QStringLiteral("证件"), kIdBytes, 0, 2);
    m_editAmount = add(1069, QStringLiteral("押金"), 0, 1, 0);
    m_editRemark = add(1076, QStringLiteral("备注"), kRemarkBytes, 1, 1);
    m_state = platform::NumberedDropList(this, 1048);
    // The item data 0 and 1 are the nZt values that OnQuery passes to DepositList.
    m_state->addItem(QStringLiteral("押金列表"), 0);
    m_state->addItem(QStringLiteral("已退列表"), 1);
    m_state->setCurrentIndex(0);
    m_list = platform::NumberedList(
        this, 1295,
        {{QStringLiteral("房号"), 80}, {QStringLiteral("姓名"), 100}, {QStringLiteral("证件"), 120},
         {QStringLiteral("押金"), 80}, {QStringLiteral("时间"), 140}, {QStringLiteral("备注"), 180},
         {QStringLiteral("状态"), 70}, {QStringLiteral("账号"), 80}});
    const platform::ButtonRow buttons = platform::MakeButtonRow(
        this, {{1079, QStringLiteral("查询")}, {1298, QStringLiteral("收取押金")}, {1299, QStringLiteral("退还押金")},
               {1300, QStringLiteral("收取确认")}, {1301, QStringLiteral("收取放弃")}});
    connect(buttons.Button(1079), &QPushButton::clicked, this, &CDlgCzYjgl::OnQuery);
    connect(buttons.Button(1298), &QPushButton::clicked, this, &CDlgCzYjgl::OnStartTake);
    connect(buttons.Button(1299), &QPushButton::clicked, this, &CDlgCzYjgl::OnRefund);
    connect(buttons.Button(1300), &QPushButton::clicked, this, &CDlgCzYjgl::OnConfirmTake);
    connect(buttons.Button(1301), &QPushButton::clicked, this, &CDlgCzYjgl::OnCancelTake);
    m_browseButtons = {buttons.Button(1079), buttons.Button(1298), buttons.Button(1299)};
    m_entryButtons = {buttons.Button(1300), buttons.Button(1301)};

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("状态"), this));
    top->addWidget(m_state);
    top->addLayout(buttons.layout, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(entry);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    resize(900, 560);
    UpdateData(false);
    // Has to follow the filling of both button groups, as it walks through them. The dialog opens
    // in browsing mode with its edits off.
    SetEntryMode(false);
}

// Saving reads the amount into a local first and changes the members only once it is accepted, so
// a refused amount leaves all five as they were. False is returned in that case alone.
bool CDlgCzYjgl::UpdateData(bool save)
{
    if (!save) {
        m_editRoom->setText(m_strRoom);
        m_editName->setText(m_strGuestName);
        m_editId->setText(m_strIdNumber);
        m_editAmount->setText(money::Format(m_fAmount));
        m_editRemark->setText(m_strRemark);
        return true;
    }
    double amount = m_fAmount;
    if (!platform::ReadAmountEdit(m_editAmount, money::kPaymentField, amount, kPrompt))
        return false;
    m_fAmount = amount;
    m_strRoom = m_editRoom->text();
    m_strGuestName = m_editName->text();
    m_strIdNumber = m_editId->text();
    m_strRemark = m_editRemark->text();
    return true;
}

// The mode is not stored but read from the amount edit, which therefore has to stay among the
// edits that SetEntryMode switches.
bool CDlgCzYjgl::InEntryMode() const
{
    return m_editAmount->isEnabled();
}

// Only enables and disables. The typed texts stay, so the next take starts with the values of the
// last one.
void CDlgCzYjgl::SetEntryMode(bool entry)
{
    m_state->setEnabled(!entry);
    m_list->setEnabled(!entry);
    for (QPushButton* button : m_browseButtons)
        button->setEnabled(!entry);
    for (QPushButton* button : m_entryButtons)
        button->setEnabled(entry);
    for (QLineEdit* edit : {m_editRoom, m_editName, m_editId, m_editAmount, m_editRemark})
        edit->setEnabled(entry);
}

void CDlgCzYjgl::OnQuery()
{
    // Read off the window's thread; the list shows what it showed, with its
    // deposits, until then. A read that failed shows no row to refund.
    platform::FillListWhenRead(
        m_list,
        std::make_shared<varnik::OpeningResult>(
            &g_mainGlobal, [state = m_state->currentData().toInt()](CADODatabase& db, varnik::ResultRows& rows) {
                // DepositList returns as many ids as rows, the total row included, so one index
                // serves both.
                std::vector<int> ids;
                std::vector<QStringList> listed = bills::DepositList(db, state, ids);
                for (size_t row = 0; row < listed.size(); ++row)
                    rows.Add({std::move(listed[row]), ids[row]});
            }),
        {}, [this] {
            // Rebuilt from the id each item carries once the new rows are in the list, which keeps
            // index and row in step for OnRefund.
            m_ids.clear();
            for (int row = 0; row < m_list->topLevelItemCount(); ++row)
                m_ids.push_back(m_list->topLevelItem(row)->data(0, Qt::UserRole).toInt());
        });
}

void CDlgCzYjgl::OnStartTake()
{
    SetEntryMode(true);
}

// Changes the mode alone: the typed text stays, and so does what m_presses knows of earlier
// presses.
void CDlgCzYjgl::OnCancelTake()
{
    SetEntryMode(false);
}

// Reads the edits, gets the time, presses through m_presses and then prints. Entry mode ends only
// when the take stands, whether from this press or an earlier one; after any other end the typed
// values stay ready for another press.
void CDlgCzYjgl::OnConfirmTake()
{
    if (!InEntryMode() || !UpdateData(true))
        return;
    bills::DepositEntry entry{m_strRoom, m_strGuestName, m_strIdNumber, m_fAmount, m_strRemark, QString()};
    // The operator name is left empty so that the posting reads the account's login name itself.
    bills::DepositDesk desk{bills::VenueKind(), g_mainGlobal.m_nzhindex, QString(), QDateTime()};
    // Without a time nothing is posted, because it goes into the deposit row, the payment row and
    // the printed form.
    if (!ReadStepTime(this, desk.now, bills::ServerTime))
        return;
    // The earlier take's form is not printed now.
    const QString notPrinted =
        lobbix::EarlierPressNotPrintedText(QStringLiteral("押金单"), bills::DepositThatStands(0.0));
    bills::DepositResult result;
    CADODatabase& main = *g_mainGlobal.GetConnection();
    // TakeContent does not include the key, so the callback can set it on the entry without
    // changing what the key was made of. Only Step::Pressed goes on below the switch to judge the
    // result; the other steps return.
    const PressAnswer answer =
        m_presses.Press(&main, nullptr, bills::TakeContent(entry), bills::DepositThatStands(m_fAmount, m_strRoom),
                        [&](const QString& key) {
                            entry.key = key;
                            result = bills::TakeDeposit(main, entry, desk);
                            return result.press;
                        });
    switch (answer.step) {
    case PressAnswer::Step::EarlierNotKnown: MessageBox(this, answer.told, kPrompt, MB_OK); return;
    case PressAnswer::Step::EarlierStands:
        // What stands is this very take: the entry is done.
        SetEntryMode(false);
        MessageBox(this, answer.told + QLatin1Char('\n') + notPrinted, kPrompt, MB_OK);
        return;
    case PressAnswer::Step::ChangedNotTaken:
    case PressAnswer::Step::SameNotTaken:
        // What is typed now stays, to be taken by the next press.
        MessageBox(this, answer.told + QLatin1Char('\n') + notPrinted, kPrompt, MB_OK);
        return;
    case PressAnswer::Step::Pressed: break;
    }
    // A press that went ahead can still bring a text from the series; it is shown before the
    // result is judged.
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, kPrompt, MB_OK);
    // TakeDeposit checks the amount again on its own, and an amount of 0 fails there whatever the
    // edit let through.
    if (result.outcome == bills::DepositOutcome::InvalidAmount) {
        MessageBox(this, QStringLiteral("押金金额不正确"), kPrompt, MB_OK);
        return;
    }
    if (result.outcome == bills::DepositOutcome::AlreadyTaken) {
        // Taken by an earlier press of the key: what stands; its form is not printed now.
        SetEntryMode(false);
        MessageBox(this, result.message + QLatin1Char('\n') + notPrinted, kPrompt, MB_OK);
        return;
    }
    if (result.outcome != bills::DepositOutcome::Done) {
        MessageBox(this, result.message, QStringLiteral("错误"), MB_OK);
        return;
    }
    SetEntryMode(false);

    // The form draws from a copy of what was taken.
    const CLobbixApp* app = bills::Desk();
    m_form.venueName = app ? app->m_strVenueName : QString();
    m_form.room = m_strRoom;
    m_form.guestName = m_strGuestName;
    m_form.idNumber = m_strIdNumber;
    // Rounded in the same way as in TakeDeposit, so the form shows the amount that was stored.
    m_form.amount = money::RoundCents(m_fAmount);
    m_form.remark = m_strRemark;
    m_form.footer = app ? app->m_strReceiptFooter1 : QString();
    // TakeDeposit fills the name in its own copy of the desk, so the one here is still empty and
    // the result has to supply it.
    m_form.operatorName = result.operatorName;
    m_form.printTime = platform::FormatDateTime(desk.now);
    // With the setting at 1 the frame is shown as a window. Any other value, including the default
    // 0, builds it with 1 as its fourth argument and does not show it here.
    if (bills::PrintSetting(QStringLiteral("preview"), 0) == 1) {
        auto* frame = new CMainPrintFrame(&CDlgCzYjgl::DepositFormCallback, window(), this, 0, 1,
                                          QStringLiteral("押金单"));
        frame->ShowWindow(SW_SHOW);
        frame->UpdateWindow();
    } else {
        new CMainPrintFrame(&CDlgCzYjgl::DepositFormCallback, window(), this, 1, 1);
    }
}

// Called by the print frame with the owner it was given. It draws from m_form and not from the
// edits, so typing after the take does not change the form.
void CDlgCzYjgl::DepositFormCallback(QPainter* painter, CPrintInfo* info, int, void* owner)
{
    // The pointer has to be a live widget; qobject_cast then gives null for a widget of another
    // class, and nothing is drawn.
    auto* dialog = qobject_cast<CDlgCzYjgl*>(static_cast<QWidget*>(owner));
    if (dialog && painter && info)
        bills::DrawDepositForm(*painter, *info, dialog->m_form);
}

// Checks the selected row, reads its deposit afresh and presses through m_refundPresses. The
// question to the operator sits inside the callback, so it is asked only when the series goes
// ahead with this press.
void CDlgCzYjgl::OnRefund()
{
    const int row = roomreport::SelectionMark(m_list);
    if (row < 0) {
        MessageBox(this, QStringLiteral("请选择需要退取的押金"), kPrompt, MB_OK);
        return;
    }
    // A row without an entry in m_ids gets id 0, the same as the total row, and both are turned
    // away below.
    const int id = size_t(row) < m_ids.size() ? m_ids[size_t(row)] : 0;
    if (id <= 0) {
        MessageBox(this, QStringLiteral("该条目不能退取押金"), kPrompt, MB_OK);
        return;
    }
    // State, amount and room come from the table because the list may be older than the deposit's
    // last change. The amount becomes part of the press content and of the text told.
    double amount = 0.0;
    bool held = false;
    QString room;
    {
        CADORecordset rs(g_mainGlobal.GetConnection());
        if (!rs.Open(QStringLiteral("SELECT nZt, fyjje, strfjh FROM tbl_cz_yjgl where nyjsy=?"), {id}) || rs.IsEOF()) {
            MessageBox(this, QStringLiteral("该押金已经退取"), kPrompt, MB_OK);
            return;
        }
        held = rs.FieldInt(0) == 0;
        amount = money::RoundCents(rs.FieldFloat(1));
        room = rs.FieldString(2);
    }
    const PostingThatStands stands = bills::RefundThatStands(amount, room);
    // Unset: nothing was posted, nothing more to tell.
    std::optional<bills::DepositResult> result;
    CADODatabase& main = *g_mainGlobal.GetConnection();
    // An earlier press whose outcome is not known is looked up before the
    // deposit's state is judged: its own refund may be what changed it.
    const PressAnswer answer =
        m_refundPresses.Press(&main, nullptr, bills::RefundContent(id, amount), stands, [&](const QString& key) {
            // This state was read before the press. A refund made elsewhere in the meantime is
            // still caught by the nZt=0 condition in RefundDeposit.
            if (!held) {
                result = bills::DepositResult{bills::DepositOutcome::AlreadyRefunded, QString(), QString(), {}};
                return PressEnd{};
            }
            bills::DepositDesk desk{bills::VenueKind(), g_mainGlobal.m_nzhindex, QString(), QDateTime()};
            // The time is read only after a yes, so the minutes the question stood open do not
            // make it stale. A no or a missing time leaves result unset and posts nothing.
            if (MessageBox(this, QStringLiteral("是否退回押金"), kPrompt, MB_YESNO) != IDYES
                || !ReadStepTime(this, desk.now, bills::ServerTime))
                return PressEnd{};
            result = bills::RefundDeposit(main, id, desk, key, stands);
            return result->press;
        });
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, kPrompt, MB_OK);
    if (!result)
        return;
    // A refund that is done shows no message here. The list is not read again either, so the row
    // stays until the next query, and a second refund of it finds the deposit no longer held.
    if (result->outcome == bills::DepositOutcome::AlreadyRefunded)
        MessageBox(this, QStringLiteral("该押金已经退取"), kPrompt, MB_OK);
    else if (result->outcome == bills::DepositOutcome::AlreadyTaken)
        MessageBox(this, result->message, kPrompt, MB_OK);
    else if (result->outcome != bills::DepositOutcome::Done)
        MessageBox(this, result->message, QStringLiteral("错误"), MB_OK);
}

// Does nothing, so Enter confirms neither a take nor a refund.
void CDlgCzYjgl::OnOK()
{
}

// Both Enter keys stop here, before QDialog could click a default button; an operator pressing
// Enter after the amount therefore posts nothing. Other keys keep their usual effect.
void CDlgCzYjgl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOK();
        return;
    }
    QDialog::keyPressEvent(event);
}
