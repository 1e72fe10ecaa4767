/*
 * Collects vacant numbers into a list and posts them together as one check-in bill. OnAdd looks a
 * number up and appends it to m_items and, at the same index, to the list widget; the two must
 * change together, since rows are matched to items by position. OnSave hands the items to the
 * posting through the press series and then acts on how the press ended. m_strBillNo and
 * m_pressedNumbers carry what an unfinished save left over into the next one. OnPrintSlip prints
 * the same items without writing a bill.
 */
#include "DlgCflbdj.h"

#include <algorithm>

#include "CheckInSlip.h"

#include <common/AppContext.h>
#include <common/ColumnSizes.h>
#include <common/LobbixApp.h>
#include <devices/LPTCtrlEx.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kPrompt = QStringLiteral("提示");

// The server's time; the default date when it could not be read (its read
// has said why).
QDateTime ServerTime()
{
    const CLobbixApp* app = AfxGetLobbixApp();
    // Without an app object the workstation's clock stands in for the server's.
    return app ? app->ServerNow() : platform::WorkstationNow();
}

} // namespace

CDlgCflbdj::CDlgCflbdj(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("202"));
    setWindowTitle(QStringLiteral("来宾登记"));

    m_editNumber = platform::NumberedEdit(this, 1149);
    platform::LimitGbkBytes(m_editNumber, columnsize::kNumberName);
    m_comboBoss = platform::NumberedDropList(this, 1150);
    m_comboTiming = platform::NumberedDropList(this, 1151);
    m_editPersons = platform::NumberedEdit(this, 1224);
    // The validator has no range, so 0 or a negative number can be typed; UpdateData refuses them.
    m_editPersons->setValidator(new QIntValidator(m_editPersons));

    QPushButton* add = platform::NumberedButton(this, 1015, QStringLiteral("加入(Ctrl+A)"));
    const platform::ButtonRow buttons = platform::MakeButtonRow(
        this, {{1011, QStringLiteral("保存(Ctrl+S)")}, {1047, QStringLiteral("打印")}, {2, QStringLiteral("放弃(Esc)")}});
    connect(add, &QPushButton::clicked, this, &CDlgCflbdj::OnAdd);
    connect(buttons.Button(1011), &QPushButton::clicked, this, &CDlgCflbdj::OnSave);
    connect(buttons.Button(1047), &QPushButton::clicked, this, &CDlgCflbdj::OnPrintSlip);
    connect(buttons.Button(2), &QPushButton::clicked, this, &CDlgCflbdj::OnCancel);

    m_list = platform::NumberedList(
        this, 1012, {{QStringLiteral("牌号"), 140}, {QStringLiteral("人数"), 80}, {QStringLiteral("类型"), 120}});

    // The timing modes this venue kind offers; the item data is the stored code.
    if (CurrentVenueKind() == 2) {
        // The single entry of venue kind 2 stores code 1, not 0. OnAdd reads the item data, so the
        // position in the box does not matter.
        m_comboTiming->addItem(QStringLiteral("普通"), 1);
    } else {
        // The position of a label is the code stored with it, so a label inserted in the middle
        // would change the meaning of those after it. The list column takes its texts from
        // ListLabel, which words codes 4 and 5 differently.
        const char* const labels[] = {"计时", "全天包断", "全天包断计时", "分时包断", "先包断后计时", "先计时后包断"};
        for (int code = 0; code < 6; ++code)
            m_comboTiming->addItem(QString::fromUtf8(labels[code]), code);
    }
    m_comboTiming->setCurrentIndex(0);
    m_comboBoss->addItem(QStringLiteral("普通"), 0);
    m_comboBoss->addItem(QStringLiteral("BOSS"), 1);
    m_comboBoss->setCurrentIndex(0);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("牌号"), this), 0, 0);
    fields->addWidget(m_editNumber, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("类型"), this), 0, 2);
    fields->addWidget(m_comboBoss, 0, 3);
    fields->addWidget(new QLabel(QStringLiteral("类型"), this), 1, 0);
    fields->addWidget(m_comboTiming, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("人数"), this), 1, 2);
    fields->addWidget(m_editPersons, 1, 3);
    fields->addWidget(add, 0, 4, 2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_list);
    layout->addLayout(buttons.layout);
    resize(420, 360);

    // Accelerator table 158; Enter in an edit does nothing.
    auto* keys = new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
    keys->AddAccelerator(QKeySequence(Qt::CTRL | Qt::Key_A), [this] { OnAdd(); });
    keys->AddAccelerator(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { OnSave(); });

    // Shows the defaults. The caller sets m_strNumber after construction, which is why the first
    // show copies the members to the controls again.
    UpdateData(false);
}

CDlgCflbdj::~CDlgCflbdj()
{
    // The rows go before the items they show.
    m_list->clear();
    m_items.clear();
}

// The pointer leads into the vector's storage: adding or removing a number may invalidate it, so
// it must not be kept across either. A row outside the list gives null.
const CNumberRegItem* CDlgCflbdj::ItemAt(int row) const
{
    if (row < 0 || row >= ItemCount())
        return nullptr;
    return &m_items[static_cast<size_t>(row)];
}

QString CDlgCflbdj::ListLabel(int venueKind, int timingMode)
{
    if (venueKind == 2)
        return QStringLiteral("普通");
    switch (timingMode) {
    case 0: return QStringLiteral("计时");
    case 1: return QStringLiteral("全天包断");
    case 2: return QStringLiteral("全天包断计时");
    case 3: return QStringLiteral("分时包断");
    case 4: return QStringLiteral("分时包断计时");
    default: return QStringLiteral("计时分时包断");
    }
}

// Both checks on the persons come before any member is assigned, so a refusal leaves number and
// persons as they were. An empty edit fails as no integer; 0 is an integer and fails the range,
// which runs from 1 to kLargestPersons.
bool CDlgCflbdj::UpdateData(bool save)
{
    if (!save) {
        m_editNumber->setText(m_strNumber);
        m_editPersons->setText(QString::number(m_nPersons));
        return true;
    }
    bool ok = false;
    const int persons = m_editPersons->text().trimmed().toInt(&ok);
    if (!ok) {
        MessageBox(this, QStringLiteral("请输入一个整数。"), kPrompt, MB_OK);
        m_editPersons->setFocus();
        return false;
    }
    if (persons < 1 || persons > checkin::kLargestPersons) {
        MessageBox(this, checkin::PersonsRangeText(), kPrompt, MB_OK);
        m_editPersons->setFocus();
        m_editPersons->selectAll();
        return false;
    }
    m_strNumber = m_editNumber->text();
    m_nPersons = persons;
    return true;
}

void CDlgCflbdj::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_bShown)
        return;
    m_bShown = true;
    UpdateData(false);
    m_editNumber->setFocus();
}

void CDlgCflbdj::OnOK()
{
}

void CDlgCflbdj::OnCancel()
{
    reject();
}

void CDlgCflbdj::SayUnavailable(const QString& number)
{
    MessageBox(this, QStringLiteral("编号%1不可用，请重新输入").arg(number), kPrompt, MB_OK);
}

void CDlgCflbdj::OnAdd()
{
    if (!UpdateData(true))
        return;
    // The choices are read before the lookup and before the BOSS box is reset below; the item gets
    // these copies.
    const int timingMode = m_comboTiming->currentData().toInt();
    const int boss = m_comboBoss->currentData().toInt();
    const int venueKind = CurrentVenueKind();

    // Saved means here that a vacant number was found; nothing has been written yet. Failed ends
    // without a message from this method, and every other outcome counts as not available.
    NumberLookup lookup = checkin::FindVacantNumber(*g_mainGlobal.GetConnection(), m_strNumber, venueKind);
    if (lookup.outcome == CheckInOutcome::Failed)
        return;
    if (lookup.outcome != CheckInOutcome::Saved) {
        MessageBox(this, QStringLiteral("该编号不可用，请重新输入"), kPrompt, MB_OK);
        return;
    }

    // A number is listed at most once.
    for (const CNumberRegItem& listed : m_items) {
        // Compared by id and not by the typed text. A repeated number is dropped without a
        // message, and the edit keeps what was typed.
        if (listed.m_nBhIndex == lookup.item.m_nBhIndex)
            return;
    }

    // One BOSS number per check-in.
    if (boss == 1) {
        // The box falls back to 普通 and locks, so later numbers get 0. This one still gets 1 from
        // the copy in boss.
        m_comboBoss->setCurrentIndex(0);
        m_comboBoss->setEnabled(false);
    }

    CNumberRegItem& item = lookup.item;
    item.m_nTimingMode = timingMode;
    item.m_nPersons = m_nPersons;
    item.m_nBoss = boss;

    auto* row = new QTreeWidgetItem(m_list);
    row->setText(0, item.m_strNumber);
    row->setText(1, QString::asprintf("%d", item.m_nPersons));
    row->setText(2, ListLabel(venueKind, item.m_nTimingMode));
    // The item is moved away, so the row's texts have to be taken from it before this.
    m_items.push_back(std::move(item));

    // Empties the number for the next entry. The persons stay, and UpdateData writes them back as
    // they were read.
    m_strNumber.clear();
    m_editNumber->setFocus();
    UpdateData(false);
}

void CDlgCflbdj::OnSave()
{
    if (!UpdateData(true))
        return;
    if (m_items.empty())
        return;
    QDateTime now;
    if (!ReadStepTime(this, now, ServerTime))
        return;

    const CLobbixApp* app = AfxGetLobbixApp();
    CheckInInput input;
    input.numbers = m_items;
    // Empty on the first save. After a save that took a bill number and then failed, the same
    // number is offered again.
    input.billNo = m_strBillNo;
    input.venueKind = CurrentVenueKind();
    input.shiftStart = app ? app->m_strShiftStart : QString();
    input.account = g_mainGlobal.m_nzhindex;
    input.now = now;

    CheckInResult result;
    CADODatabase& main = *g_mainGlobal.GetConnection();
    // The press series may answer without running the callback. The result is then still in its
    // initial state, so it is read only after the switch has let Step::Pressed through.
    const PressAnswer answer = m_presses.Press(
        &main, nullptr, checkin::CheckInContent(input.numbers), checkin::CheckInThatStands(input.numbers),
        [&](const QString& key) {
            input.key = key;
            result = checkin::PostCheckIn(main, input);
            return result.press;
        });
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, kPrompt, MB_OK);
    switch (answer.step) {
    // Nothing was taken: the dialog stays as it is.
    case PressAnswer::Step::EarlierNotKnown:
    case PressAnswer::Step::SameNotTaken: return;
    case PressAnswer::Step::EarlierStands: accept(); return;
    case PressAnswer::Step::ChangedNotTaken: {
        // The numbers of the bill that stands leave the list; those listed since stay for a bill of their own.
        m_strBillNo.clear();
        // Runs from the last row up, so a removal does not shift the rows still to be visited.
        // With A, B and C listed and A and B pressed, C stays, then B and A go, each from the
        // widget and the vector alike.
        for (int row = ItemCount() - 1; row >= 0; --row)
            if (std::find(m_pressedNumbers.begin(), m_pressedNumbers.end(), m_items[size_t(row)].m_nBhIndex)
                != m_pressedNumbers.end()) {
                delete m_list->takeTopLevelItem(row);
                m_items.erase(m_items.begin() + row);
            }
        m_pressedNumbers.clear();
        // The BOSS number may have left with the bill that stands; the choice opens again unless a
        // remaining item holds it.
        m_comboBoss->setEnabled(std::none_of(m_items.begin(), m_items.end(),
                                             [](const CNumberRegItem& item) { return item.m_nBoss == 1; }));
        return;
    }
    case PressAnswer::Step::Pressed: break;
    }
    m_pressedNumbers.clear();
    // Only an unknown outcome leaves numbers to remember. They tell a later ChangedNotTaken which
    // rows belong to the earlier save; after a known outcome the list must be empty.
    if (answer.fate == PressFate::Unknown)
        for (const CNumberRegItem& item : m_items)
            m_pressedNumbers.push_back(item.m_nBhIndex);
    // A number the posting took stays with the dialog for its next save.
    if (!result.billNo.isEmpty())
        m_strBillNo = result.billNo;
    // Of the outcomes below only Saved closes the dialog. The others leave the list untouched, so
    // the clerk can correct and save again.
    switch (result.outcome) {
    case CheckInOutcome::Saved:
        if (!result.message.isEmpty())
            MessageBox(this, result.message, kPrompt, MB_OK);
        accept();
        return;
    case CheckInOutcome::NumberUnavailable:
        SayUnavailable(result.number);
        return;
    case CheckInOutcome::InvalidPersons:
        MessageBox(this, checkin::PersonsRangeText(), kPrompt, MB_OK);
        return;
    case CheckInOutcome::Failed:
        if (!result.message.isEmpty())
            MessageBox(this, result.message, kPrompt, MB_OK);
        return;
    case CheckInOutcome::NothingListed:
        return;
    }
}

void CDlgCflbdj::OnPrintSlip()
{
    if (!UpdateData(true))
        return;
    if (m_items.empty())
        return;
    // The numbers were vacant when they were listed, which may be a while ago. They are checked
    // again so that no slip is printed for one taken since.
    const CheckInResult vacant = checkin::CheckStillVacant(*g_mainGlobal.GetConnection(), m_items, CurrentVenueKind());
    if (vacant.outcome == CheckInOutcome::Failed)
        return;
    if (vacant.outcome == CheckInOutcome::NumberUnavailable) {
        SayUnavailable(vacant.number);
        return;
    }

    const std::optional<QString> operatorName = PrintOperatorName(this);
    if (!operatorName)
        return;
    QDateTime printTime;
    if (!ReadPrintTime(this, printTime, ServerTime))
        return;
    CheckInSlipData slip;
    slip.printTime = platform::FormatDateTime(printTime);
    // Still empty when no save has taken a bill number yet.
    slip.billNo = m_strBillNo;
    slip.operatorName = *operatorName;
    for (const CNumberRegItem& item : m_items)
        slip.numbers.push_back({item.m_strNumber, item.m_nTimingMode});

    CLPTCtrlEx printer(ReceiptPrinterSettingsOf(AfxGetLobbixApp()));
    // PrintReceipt answers 1 for a slip taken whole; any other answer is reported. The items stay
    // listed, so the slip can be printed again.
    if (printer.PrintReceipt(checkin::SlipLines(slip)) != 1)
        MessageBox(this, QStringLiteral("登记单没有打印出来，请检查打印机"), kPrompt, MB_OK);
}
