/*
 * Registers arriving guests: typed tag numbers collect in a list, and saving turns the whole list
 * into one bill. OnAdd looks a number up as vacant and appends it to m_rows and to the visible
 * list together; OnSave rebuilds the check-in input from m_rows and posts it through m_presses,
 * which tells a repeated save from a new one. m_strBillNo is filled when this dialog's own posting
 * is saved. The other two dialogs set up a window and its keys and connect no action beyond
 * closing.
 */
#include "DlgXylbdj.h"

#include <common/AppContext.h>
#include <common/Codes.h>
#include <common/LobbixApp.h>
#include <tags/CheckInPosting.h>

#include <Varnik/Global.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>

#include <QComboBox>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Gives 0 when there is no application object. Listing and saving both ask here, so a number is
// looked up by the same rule both times.
int VenueKind()
{
    const CLobbixApp* app = AfxGetLobbixApp();
    return app ? app->m_nVenueKind : 0;
}

} // namespace

CDlgXylbdj::CDlgXylbdj(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("218"));
    setWindowTitle(QStringLiteral("来宾登记"));
    m_editTag = platform::NumberedEdit(this, 1149);
    platform::LimitGbkBytes(m_editTag, 50);
    m_comboKind = platform::NumberedDropList(this, 1150);
    // The item data, 0 or 1, is what OnAdd copies into the row's m_nBoss; the label is display
    // text.
    m_comboKind->addItem(QStringLiteral("普通"), 0);
    m_comboKind->addItem(QStringLiteral("BOSS"), 1);
    m_comboKind->setCurrentIndex(0);
    m_comboKind->hide();
    m_list = platform::NumberedList(this, 1012,
                                    {{QStringLiteral("牌号"), 150}, {QStringLiteral("单价"), 100}, {QStringLiteral("类型"), 100}});
    const platform::ButtonRow buttons = platform::MakeButtonRow(
        this, {{1015, QStringLiteral("加入")}, {1011, QStringLiteral("保存")}, {2, QStringLiteral("放弃")}});
    connect(buttons.Button(1015), &QPushButton::clicked, this, &CDlgXylbdj::OnAdd);
    connect(buttons.Button(1011), &QPushButton::clicked, this, &CDlgXylbdj::OnSave);
    connect(buttons.Button(2), &QPushButton::clicked, this, &QDialog::reject);
    auto* keys = new platform::DialogKeys(this, [this] { OnOK(); }, [this] { reject(); });
    keys->AddAccelerator(QKeySequence(QStringLiteral("Ctrl+A")), [this] { OnAdd(); });
    keys->AddAccelerator(QKeySequence(QStringLiteral("Ctrl+S")), [this] { OnSave(); });
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("牌号"), this), 0, 0);
    grid->addWidget(m_editTag, 0, 1);
    grid->addWidget(m_list, 1, 0, 1, 2);
    grid->addLayout(buttons.layout, 2, 0, 1, 2);
    m_editTag->setFocus();
}

// DialogKeys calls this for Enter. With an empty body, Enter after typing a number neither adds it
// nor closes the dialog and loses the list.
void CDlgXylbdj::OnOK()
{
}

void CDlgXylbdj::OnAdd()
{
    m_strTagNo = m_editTag->text();
    const int boss = m_comboKind->currentData().toInt();
    const NumberLookup lookup = checkin::FindVacantNumber(*g_mainGlobal.GetConnection(), m_strTagNo, VenueKind());
    // Duplicates are compared by id, not by typed text, so two spellings that resolve to the same
    // number count as one.
    bool listed = false;
    for (const CXylbdjRow& row : m_rows)
        listed = listed || row.m_nBhIndex == lookup.item.m_nBhIndex;
    // A number listed twice would be checked in twice on one bill.
    if (lookup.outcome != CheckInOutcome::Saved || listed) {
        if (lookup.outcome != CheckInOutcome::Failed)
            MessageBox(this, QStringLiteral("该编号不可用，请重新输入"), QStringLiteral("提示"), MB_OK);
        return;
    }
    if (boss) {
        m_comboKind->setCurrentIndex(0);
        m_comboKind->setEnabled(false);
    }
    // The price is copied here and OnSave hands over this copy, so the posting gets the price the
    // list shows even if the tariff changes in between.
    CXylbdjRow row{lookup.item.m_nBhIndex, m_strTagNo, lookup.item.m_tariff.fjg, boss};
    m_rows.push_back(row);
    new QTreeWidgetItem(m_list, {row.m_strNumber, money::Format(row.m_fPrice),
                                 boss ? QStringLiteral("BOSS") : QStringLiteral("普通")});
    // Cleared after a success alone; a refused number stays in the field to be corrected.
    m_editTag->clear();
}

void CDlgXylbdj::OnSave()
{
    if (m_rows.empty())
        return;
    CADODatabase& main = *g_mainGlobal.GetConnection();
    const CLobbixApp* app = AfxGetLobbixApp();
    CheckInInput input;
    input.venueKind = VenueKind();
    input.shiftStart = app ? app->m_strShiftStart : QString();
    input.account = g_mainGlobal.m_nzhindex;
    input.billNo = m_strBillNo;
    // One time is read for the whole bill. Without it nothing is posted and the list is kept.
    if (!ReadStepTime(this, input.now, MemberServerTime))
        return;
    for (const CXylbdjRow& row : m_rows) {
        const NumberLookup lookup = checkin::FindVacantNumber(main, row.m_strNumber, input.venueKind);
        // The fresh lookup supplies the remaining fields of the item, while id, name, BOSS mark
        // and price come from the listed row. The timing mode is forced to the all-day flat rate,
        // which is the rate the listed price belongs to.
        CNumberRegItem item = lookup.item;
        item.m_nBhIndex = row.m_nBhIndex;
        item.m_strNumber = row.m_strNumber;
        item.m_nTimingMode = lobbix::Value(lobbix::TimingMode::AllDayFlat);
        item.m_nBoss = row.m_nBoss;
        item.m_tariff.fjg = row.m_fPrice;
        input.numbers.push_back(item);
    }
    CheckInResult result;
    // The key exists only inside the callback, so input.key is set there. result is filled there
    // too, and means something only when the answer is Step::Pressed; that is why the switch below
    // comes before any look at result.
    const PressAnswer answer = m_presses.Press(
        &main, nullptr, checkin::CheckInContent(input.numbers), checkin::CheckInThatStands(input.numbers),
        [&](const QString& key) {
            input.key = key;
            result = checkin::PostCheckIn(main, input);
            return result.press;
        });
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, QStringLiteral("提示"), MB_OK);
    switch (answer.step) {
    // Nothing was taken: the dialog stays as it is.
    case PressAnswer::Step::EarlierNotKnown:
    case PressAnswer::Step::SameNotTaken: return;
    // The check-in that stands holds the numbers: the dialog ends as after a save.
    case PressAnswer::Step::EarlierStands:
    case PressAnswer::Step::ChangedNotTaken: accept(); return;
    case PressAnswer::Step::Pressed: break;
    }
    // The dialog stays open with its list, and the message names the number that stopped the bill.
    if (result.outcome == CheckInOutcome::NumberUnavailable) {
        MessageBox(this, QStringLiteral("编号%1不可用，请重新输入").arg(result.number), QStringLiteral("提示"), MB_OK);
        return;
    }
    if (result.outcome != CheckInOutcome::Saved) {
        if (!result.message.isEmpty())
            MessageBox(this, result.message, QStringLiteral("错误"), MB_OK);
        return;
    }
    m_strBillNo = result.billNo;
    accept();
}

CDlgXyghdj::CDlgXyghdj(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("219"));
    setWindowTitle(QStringLiteral("更换登记"));
    new platform::DialogKeys(this, [] {}, [this] { reject(); });
}

CDlgXylbjz::CDlgXylbjz(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("220"));
    setWindowTitle(QStringLiteral("来宾结账"));
    auto* grid = new QGridLayout(this);
    int row = 0;
    for (int id : {1033, 1061, 1066, 1144, 1067, 1068, 1062, 1059, 1069, 1116, 1065, 1140, 1141, 1143, 1142, 1136}) {
        grid->addWidget(platform::NumberedEdit(this, id), row / 4, row % 4);
        ++row;
    }
    new platform::DialogKeys(this, [] {}, [this] { reject(); });
}
