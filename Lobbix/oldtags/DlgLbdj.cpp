/*
 * Registers hand tags on a bill, either a new one or the one named by m_strBillId. Tags added by
 * hand and those ReadBill loads both go through AddListRow, which keeps m_rows and the visible
 * list in step, index for index; selection and column updates rely on that. OnOK saves all rows
 * together, whereas OnSetBoss and OnSetBathFee write one change to the main database at once and
 * then correct the rows shown. All three writes run through a press object, which supplies a key
 * for the write and reports how an earlier press ended.
 */
#include "DlgLbdj.h"

#include "DlgGenghuanMenpiao.h"
#include "OldTagQueries.h"
#include "OldTagRegistration.h"

#include <common/AppContext.h>
#include <common/Codes.h>
#include <common/LobbixApp.h>
#include <devices/ComCtrlEx.h>
#include <devices/LPTCtrlEx.h>
#include <money/CheckoutMember.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/Money.h>
#include <platform/OpeningReadControls.h>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>

#include <tuple>

namespace {

constexpr int kRightBathFee = 62;
const QString kCaption = QStringLiteral("提示");

CADODatabase& Main()
{
    // For work on the window's thread. The read in ReadBill uses the connection it is handed,
    // which is why the lookup helpers take the database as a parameter.
    return *g_mainGlobal.GetConnection();
}

void Tell(QWidget* owner, const QString& text)
{
    MessageBox(owner, text, kCaption, MB_OK);
}

// strName and fdanjia of a bath-fee type; empty and 0 when it is gone.
std::pair<QString, double> BathFeeOf(CADODatabase& db, int type)
{
    CADORecordset rs(&db);
    // A query that cannot be opened gives the same empty name and 0 as a missing type.
    if (!rs.Open(QStringLiteral("select strName,fdanjia from tbl_Base_menpiao where nmenpiaoid=?"), {type}) || rs.IsEOF())
        return {QString(), 0.0};
    return {rs.FieldString(0), rs.FieldFloat(1)};
}

QString KindText(int boss)
{
    return boss ? QStringLiteral("BOSS牌号") : QStringLiteral("普通牌号");
}

} // namespace

CDlgLbdj::CDlgLbdj(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("141"));
    setWindowTitle(QStringLiteral("来宾登记"));
    m_editTag = platform::NumberedEdit(this, 1032);
    // 50 GBK bytes hold 50 ASCII characters or 25 Chinese ones.
    platform::LimitGbkBytes(m_editTag, 50);
    m_editRemark = new QPlainTextEdit(this);
    m_editRemark->setObjectName(QStringLiteral("1016"));
    m_comboBathFee = platform::NumberedDropList(this, 1017);
    m_comboKind = platform::NumberedDropList(this, 1018);
    m_list = platform::NumberedList(this, 1012,
                                    {{QStringLiteral("牌号"), 120},
                                     {QStringLiteral("包厢类别"), 80},
                                     {QStringLiteral("单价"), 90},
                                     {QStringLiteral("牌号类型"), 80}});
    m_btnAdd = platform::NumberedButton(this, 1015, QStringLiteral("加入"));
    m_btnBoss = platform::NumberedButton(this, 1019, QStringLiteral("设置BOSS"));
    m_btnBathFee = platform::NumberedButton(this, 1020, QStringLiteral("设置浴资"));
    m_btnBathFee->hide();
    m_btnPrint = platform::NumberedButton(this, 3, QStringLiteral("打印BOSS协议"));
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("保存"), QStringLiteral("放弃"));

    // Runs at every keystroke, and for texts set by code too unless the signal is blocked, as
    // UpdateData does.
    connect(m_editTag, &QLineEdit::textChanged, this, &CDlgLbdj::OnChangeTag);
    connect(m_btnAdd, &QPushButton::clicked, this, &CDlgLbdj::OnAdd);
    connect(m_btnBoss, &QPushButton::clicked, this, &CDlgLbdj::OnSetBoss);
    connect(m_btnBathFee, &QPushButton::clicked, this, &CDlgLbdj::OnSetBathFee);
    connect(m_btnPrint, &QPushButton::clicked, this, &CDlgLbdj::OnPrintBossAgreement);
    m_btnSave = buttons.ok;
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgLbdj::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { reject(); });

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("牌号"), this), 0, 0);
    grid->addWidget(m_editTag, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("包厢类型"), this), 1, 0);
    grid->addWidget(m_comboBathFee, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("牌号类型"), this), 2, 0);
    grid->addWidget(m_comboKind, 2, 1);
    auto* side = new QHBoxLayout;
    for (QPushButton* b : {m_btnAdd, m_btnBoss, m_btnBathFee, m_btnPrint})
        side->addWidget(b);
    grid->addLayout(side, 3, 0, 1, 2);
    grid->addWidget(m_list, 4, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("备注"), this), 5, 0);
    grid->addWidget(m_editRemark, 5, 1);
    grid->addLayout(buttons.layout, 6, 0, 1, 2);
    resize(460, 480);
}

// Defined in this file because destroying m_reader needs the full definition of CComCtrlEx, which
// is included here.
CDlgLbdj::~CDlgLbdj() = default;

void CDlgLbdj::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgLbdj::UpdateData(bool save)
{
    if (save) {
        m_strTagNo = m_editTag->text();
        m_strRemark = m_editRemark->toPlainText();
        return;
    }
    // Setting a different text would otherwise run OnChangeTag, whose UpdateData(true) reads the
    // old remark from the control back into m_strRemark before the next lines can show the new
    // one.
    const QSignalBlocker block(m_editTag);
    m_editTag->setText(m_strTagNo);
    m_editRemark->setPlainText(m_strRemark);
}

void CDlgLbdj::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    // Drawn once per dialog: repeated presses of 保存 carry the same new id, and a BOSS agreement
    // printed before saving already names it.
    m_strNewBillId = g_mainGlobal.Afx_GetGUIDStr();
    m_comboBathFee->clear();
    // A tag is typed once the bath-fee types it takes are read.
    m_editTag->setEnabled(false);
    // OnChangeTag and OnAdd count on nmenpiaoid being the data of each item, not just on its name.
    platform::FillComboWhenRead(m_comboBathFee,
                                varnik::OpeningRows(&g_mainGlobal,
                                                    QStringLiteral("SELECT nmenpiaoid,strName FROM tbl_Base_menpiao "
                                                                   "order by nmenpiaoid"),
                                                    {}, {QStringLiteral("strName")}, QStringLiteral("nmenpiaoid")),
                                [this] {
                                    m_editTag->setEnabled(true);
                                    m_editTag->setFocus();
                                });
    m_comboKind->clear();
    m_comboKind->addItem(KindText(0), 0);
    m_comboKind->addItem(KindText(1), 1);
    m_comboKind->setCurrentIndex(0);
    // Comes before ReadBill, since a BOSS row from the bill turns the button on again.
    m_btnPrint->setEnabled(false);

    if (!m_strBillId.isEmpty())
        ReadBill();
    UpdateData(false);
    // Stays off until OnChangeTag finds the typed tag free.
    m_btnAdd->setEnabled(false);
    m_editTag->setFocus();
    // The change is written to a tag already saved on a bill, so a new bill does not offer it,
    // whatever the user's rights.
    m_btnBathFee->setEnabled(g_mainGlobal.GetUserPodedom(g_mainGlobal.m_nzhindex, kRightBathFee)
                            && !m_strBillId.isEmpty());
    const CLobbixApp* app = AfxGetLobbixApp();
    if (app && lobbix::Is(app->m_nMemberCardKind, lobbix::CardMedium::SerialReader)) {
        // Held in a member so that cards are reported for as long as the dialog exists, not just
        // during this method.
        m_reader = std::make_unique<CComCtrlEx>();
        connect(m_reader.get(), &CComCtrlEx::CardNoRead, this, [this] { OnCardNoRead(m_reader->m_strCardNo); });
        m_reader->Open(this, app->m_strCardReaderPort);
    }
}

void CDlgLbdj::AddListRow(const CLbdjRow& row)
{
    // For a row added by hand: the names are looked up on the window's thread. Rows from ReadBill
    // bring theirs along and use the other overload, which runs no query.
    const auto [name, price] = BathFeeOf(Main(), row.bathFeeType);
    AddListRow(row, oldtags::TagName(Main(), row.tagId), name, price);
}

void CDlgLbdj::AddListRow(const CLbdjRow& row, const QString& tagName, const QString& bathFee, double price)
{
    // The two lines belong together: m_rows[i] describes top-level item i. Adding to one alone, or
    // sorting the list, would make later changes hit the wrong tag.
    m_rows.push_back(row);
    new QTreeWidgetItem(m_list, {tagName, bathFee, money::Format(price), KindText(row.boss)});
    // The agreement needs a BOSS, so the first such row turns printing on.
    if (row.boss)
        m_btnPrint->setEnabled(true);
}

void CDlgLbdj::ReadBill()
{
    // The bill's tags, each with the names it shows.
    struct ListedRow {
        CLbdjRow row;
        QString tagName;
        QString bathFee;
        double price = 0.0;
    };
    struct Bill {
        QString remark;
        std::vector<ListedRow> rows;
    };
    // 保存 writes the bill's rows with the new ones: it waits for them.
    m_btnSave->setEnabled(false);
    // A remark typed meanwhile stays.
    const std::shared_ptr<platform::InputDuringRead> typed = platform::KeepInputDuringRead(this);
    // The read function works on another thread: it gets the bill id by value and touches neither
    // members nor controls. Everything for the window travels back in the Bill.
    varnik::ReadOnOpening<Bill>(
        m_list, &g_mainGlobal,
        [billId = m_strBillId](CADODatabase& db) {
            Bill bill;
            CADORecordset header(&db);
            varnik::OpenOrFail(header, QStringLiteral("SELECT strBeiZhu FROM tbl_Guest_KaiDan_Record WHERE strKaiDanID=?"),
                               {billId});
            // A bill without a header record gets an empty remark, and its tags are still read.
            if (!header.IsEOF())
                bill.remark = header.FieldString(0);
            CADORecordset rs(&db);
            varnik::OpenOrFail(rs,
                               QStringLiteral("SELECT * FROM tbl_Guest_KaiDan_bxlist WHERE strKaiDanID=? order by "
                                              "ikdspsyID"),
                               {billId});
            for (; !rs.IsEOF(); rs.MoveNext()) {
                ListedRow listed;
                CLbdjRow& row = listed.row;
                // The key of a saved row. Rows from OnAdd leave it at its default, and OnOK passes
                // it on either way.
                row.rowKey = rs.FieldInt(QStringLiteral("ikdspsyID"));
                row.tagId = rs.FieldInt(QStringLiteral("ishoupaiid"));
                row.billId = rs.FieldString(QStringLiteral("strKaiDanID"));
                row.bathFeeType = rs.FieldInt(QStringLiteral("nmenpiaoid"));
                row.start = rs.FieldODT(QStringLiteral("dtKaiDanTime"));
                row.stop = rs.FieldODT(QStringLiteral("dtStopTime"));
                row.boss = rs.FieldInt(QStringLiteral("nbossbz"));
                // Looked up here, on the read's own connection, so that filling the list needs no
                // query per row on the window's thread.
                listed.tagName = oldtags::TagName(db, row.tagId);
                std::tie(listed.bathFee, listed.price) = BathFeeOf(db, row.bathFeeType);
                bill.rows.push_back(std::move(listed));
            }
            return bill;
        },
        [this, typed](Bill bill) {
            m_strRemark = bill.remark;
            // If the typed remark is kept, the control differs from m_strRemark for now. The
            // control wins on saving, because OnOK takes the text from it first.
            typed->Show([this] { m_editRemark->setPlainText(m_strRemark); });
            for (const ListedRow& listed : bill.rows)
                AddListRow(listed.row, listed.tagName, listed.bathFee, listed.price);
            // Turned on only after the bill's rows are in. The failure function leaves it off, so
            // a bill whose tags were not read cannot be saved from here.
            m_btnSave->setEnabled(true);
        },
        [this](const QString& failure) { platform::ShowListReadFailure(m_list, failure); });
}

void CDlgLbdj::RefreshBossColumn()
{
    for (int i = 0; i < m_list->topLevelItemCount() && i < int(m_rows.size()); ++i)
        m_list->topLevelItem(i)->setText(3, KindText(m_rows[size_t(i)].boss));
}

int CDlgLbdj::SelectedRow() const
{
    QTreeWidgetItem* item = m_list->currentItem();
    // The result indexes m_rows as well as the list; -1 means that no row is current.
    return item ? m_list->indexOfTopLevelItem(item) : -1;
}

void CDlgLbdj::OnChangeTag()
{
    // Back to an ordinary tag at each change, so a BOSS choice made for one tag does not carry
    // over to the next.
    m_comboKind->setCurrentIndex(0);
    UpdateData(true);
    CADORecordset rs(&Main());
    // If several free tags share the name, the lowest ishoupaiid is taken. OnAdd sorts the same
    // way, so the type proposed here belongs to the tag added there.
    if (!rs.Open(QStringLiteral("select nsfbz from tbl_Base_ShouPai where strSpName=? and nSpstate=? order by ishoupaiid"),
                 {m_strTagNo, lobbix::Value(lobbix::TagState::Free)})
        || rs.IsEOF()) {
        m_btnAdd->setEnabled(false);
        return;
    }
    // nsfbz is looked up as the tag's own bath-fee type. If it is not in the list, the previous
    // choice stays.
    const int own = m_comboBathFee->findData(rs.FieldInt(0));
    if (own >= 0)
        m_comboBathFee->setCurrentIndex(own);
    m_btnAdd->setEnabled(true);
}

void CDlgLbdj::OnAdd()
{
    UpdateData(true);
    if (m_strTagNo.isEmpty()) {
        Tell(this, QStringLiteral("请填写牌号"));
        return;
    }
    CADORecordset rs(&Main());
    // Asked again although OnChangeTag found the tag free: it may have been taken between typing
    // and 加入. SaveRegistration can still refuse it with TagTaken.
    if (!rs.Open(QStringLiteral("select ishoupaiid from tbl_Base_ShouPai where strSpName=? and nSpstate=? "
                                "order by ishoupaiid"),
                 {m_strTagNo, lobbix::Value(lobbix::TagState::Free)})
        || rs.IsEOF()) {
        Tell(this, QStringLiteral("该牌号不可使用"));
        return;
    }
    const int tag = rs.FieldInt(0);
    const int boss = m_comboKind->currentData().toInt();
    // One pass checks both rules, and the first row that breaks one decides the message. With a
    // BOSS tag 7 listed before tag 9, adding 9 again as BOSS stops at 7 and reports two BOSSes,
    // not the duplicate.
    for (const CLbdjRow& row : m_rows) {
        if (row.tagId == tag) {
            Tell(this, QStringLiteral("该牌号已经在列表中"));
            return;
        }
        if (boss && row.boss) {
            Tell(this, QStringLiteral("一个账单不能有两个BOSS"));
            return;
        }
    }
    CLbdjRow row;
    row.tagId = tag;
    row.billId = m_strBillId;
    row.bathFeeType = m_comboBathFee->currentData().toInt();
    row.boss = boss;
    // Workstation time, kept in the row alone: OnOK does not pass it on but sends one time read
    // for the whole save.
    row.start = row.stop = platform::WorkstationNow();
    // Nothing is written to the database yet; that waits for 保存.
    AddListRow(row);
    // UpdateData blocks the change signal, so OnChangeTag does not run: 加入 stays on and the kind
    // keeps its choice. A second click then ends at the check for an empty tag.
    m_strTagNo.clear();
    UpdateData(false);
}

bool CDlgLbdj::Answered(const PressAnswer& answer)
{
    // Shown for every kind of answer that has a text, including those after which the caller
    // stops.
    if (!answer.told.isEmpty())
        Tell(this, answer.told);
    // A BOSS mark or a bath-fee type found standing is shown as written.
    return answer.step == PressAnswer::Step::Pressed || answer.step == PressAnswer::Step::EarlierStands;
}

void CDlgLbdj::OnSetBoss()
{
    const int index = SelectedRow();
    if (index < 0) {
        Tell(this, QStringLiteral("请选择需要设置的牌号"));
        return;
    }
    const int tag = m_rows[size_t(index)].tagId;
    QString message;
    // Starts as Failed, so if the write function does not get to set it, the change does not pass
    // for done.
    oldtags::TagChangeOutcome outcome = oldtags::TagChangeOutcome::Failed;
    PostingThatStands stands{QStringLiteral("BOSS"), QStringLiteral("设置"), 0.0, QString()};
    stands.what = QStringLiteral("牌号%1的BOSS标志").arg(oldtags::TagName(Main(), tag));
    // The write function must use the key it is given and return its PressEnd, as that is how
    // Press learns the result. Outcome and message come out by reference.
    const PressAnswer answer =
        m_bossPresses.Press(&Main(), nullptr, oldtags::BossContent(m_strBillId, tag), stands, [&](const QString& key) {
            PressEnd press;
            outcome = oldtags::SetBossTag(Main(), m_strBillId, tag, &message, key, &press);
            return press;
        });
    if (!Answered(answer))
        return;
    // The change was already made by an earlier press, so the rows are updated just as after a
    // fresh one.
    if (answer.step == PressAnswer::Step::EarlierStands)
        outcome = oldtags::TagChangeOutcome::Changed;
    if (outcome == oldtags::TagChangeOutcome::Left) {
        Tell(this, QStringLiteral("该消费者已走"));
        return;
    }
    if (outcome == oldtags::TagChangeOutcome::Failed) {
        MessageBox(this, message, QStringLiteral("错误"), MB_OK);
        return;
    }
    // A bill has one BOSS, so marking one tag clears the rest: with 7 marked and 9 not, choosing 9
    // leaves 7 at 0 and 9 at 1.
    for (CLbdjRow& row : m_rows)
        row.boss = row.tagId == tag ? 1 : 0;
    RefreshBossColumn();
    m_btnPrint->setEnabled(true);
    QString failure;
    // The change already stands here. If the log line cannot be written, the user is told that the
    // BOSS is set and the log is missing; nothing is taken back.
    if (!g_mainGlobal.WriteSystemLog(
            QStringLiteral("设置BOSS标志账单%1牌号%2").arg(m_strBillId, oldtags::TagName(Main(), tag)), &failure))
        Tell(this, CGlobal::LogNotWrittenText(QStringLiteral("BOSS已设置"), failure));
}

void CDlgLbdj::OnSetBathFee()
{
    const int index = SelectedRow();
    if (index < 0) {
        Tell(this, QStringLiteral("请选择需要设置的牌号"));
        return;
    }
    CLbdjRow& row = m_rows[size_t(index)];
    CADORecordset rs(&Main());
    // nstop=0 picks the tag's open line on this bill. Asked before the picker opens, so nobody
    // chooses a type for a guest who has left; leaving while the picker is open is caught by the
    // Left outcome below.
    if (m_strBillId.isEmpty()
        || !rs.Open(QStringLiteral("select count(*) from tbl_Guest_KaiDan_bxlist where ishoupaiid=? and strKaiDanID=? "
                                   "and nstop=0"),
                    {row.tagId, m_strBillId})
        || rs.IsEOF() || rs.FieldInt(0) == 0) {
        Tell(this, QStringLiteral("该消费者已走"));
        return;
    }
    CDlgGenghuanMenpiao pick(this);
    // The picker starts from the row's present type. Cancelling it, or coming back with a negative
    // type, changes nothing.
    pick.m_nBathFeeType = row.bathFeeType;
    if (RunModal(pick) != QDialog::Accepted || pick.m_nBathFeeType < 0)
        return;
    QString message;
    oldtags::TagChangeOutcome outcome = oldtags::TagChangeOutcome::Failed;
    PostingThatStands stands{QStringLiteral("浴资类型"), QStringLiteral("更换"), 0.0, QString()};
    stands.what = QStringLiteral("牌号%1的浴资类型").arg(oldtags::TagName(Main(), row.tagId));
    // The chosen type is part of the content, so picking another type for the same tag makes a
    // different content from repeating the first choice.
    const PressAnswer answer = m_bathFeePresses.Press(
        &Main(), nullptr, oldtags::BathFeeContent(m_strBillId, row.tagId, pick.m_nBathFeeType), stands,
        [&](const QString& key) {
            PressEnd press;
            outcome = oldtags::SetTagBathFee(Main(), m_strBillId, row.tagId, pick.m_nBathFeeType, &message, key, &press);
            return press;
        });
    if (!Answered(answer))
        return;
    if (answer.step == PressAnswer::Step::EarlierStands)
        outcome = oldtags::TagChangeOutcome::Changed;
    if (outcome == oldtags::TagChangeOutcome::Left) {
        Tell(this, QStringLiteral("该消费者已走"));
        return;
    }
    if (outcome == oldtags::TagChangeOutcome::Failed) {
        MessageBox(this, message, QStringLiteral("错误"), MB_OK);
        return;
    }
    row.bathFeeType = pick.m_nBathFeeType;
    // Name and price both depend on the type, so both are read again for columns 1 and 2.
    const auto [name, price] = BathFeeOf(Main(), row.bathFeeType);
    m_list->topLevelItem(index)->setText(1, name);
    m_list->topLevelItem(index)->setText(2, money::Format(price));
    QString failure;
    if (!g_mainGlobal.WriteSystemLog(
            QStringLiteral("更换浴资类型账单%1牌号%2").arg(m_strBillId, oldtags::TagName(Main(), row.tagId)), &failure))
        Tell(this, CGlobal::LogNotWrittenText(QStringLiteral("浴资类型已更换"), failure));
}

void CDlgLbdj::OnPrintBossAgreement()
{
    // An unsaved bill is printed under the id prepared on opening, the same one OnOK sends as
    // newBillId.
    QStringList lines{QStringLiteral("BOSS协议"), QString(), QStringLiteral("账单："),
                      m_strBillId.isEmpty() ? m_strNewBillId : m_strBillId,
                      QStringLiteral("愿意承担本帐单共%1人的全部费用").arg(m_rows.size())};
    QString bossName;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const QString name = oldtags::TagName(Main(), m_rows[i].tagId);
        lines << QStringLiteral("牌号%1：%2").arg(i).arg(name);
        // Taken from the marked row while the tag lines are built, so the closing line repeats a
        // name listed above it.
        if (m_rows[i].boss)
            bossName = name;
    }
    lines << QStringLiteral("BOSS牌号:%1").arg(bossName);
    CLPTCtrlEx printer(ReceiptPrinterSettingsOf(AfxGetLobbixApp()));
    printer.m_nMode = 1;
    printer.PrintReceipt(lines);
}

void CDlgLbdj::OnCardNoRead(const QString& cardNo)
{
    if (cardNo.isEmpty())
        return;
    // Takes in what has been typed first; otherwise UpdateData(false) at the end would put older
    // texts back over it.
    UpdateData(true);
    CADODatabase* member = g_memberGlobal.GetConnection();
    CheckoutMember row;
    if (!member || !checkout::ReadMember(*member, cardNo, row))
        return;
    // Must come before the remark is put together, which uses the grade name from the same row.
    checkout::ReadMemberGrade(*member, row);
    QDateTime added;
    CADORecordset rs(member);
    // If no date is found, added stays invalid, and Qt formats an invalid date as an empty text,
    // so the remark has just name and grade.
    if (rs.Open(QStringLiteral("select dtAddTime from tbl_Member_Manage where strMemberNumber=?"), {cardNo}) && !rs.IsEOF())
        added = rs.FieldODT(0);
    // Appended to the remark, not replacing it: a second card adds its name, date and grade
    // directly after the first.
    m_strRemark += row.name + added.toString(QStringLiteral("yyyy-MM-dd")) + row.gradeName;
    UpdateData(false);
}

void CDlgLbdj::OnOK()
{
    // Enter reaches this method through DialogKeys even while 保存 is off, so the button's state is
    // checked here too.
    if (!m_btnSave->isEnabled())
        return;
    UpdateData(true);
    if (m_rows.empty()) {
        Tell(this, QStringLiteral("请选择需要登记的牌号"));
        return;
    }
    oldtags::RegistrationInput input;
    input.billId = m_strBillId;
    input.newBillId = m_strNewBillId;
    input.remark = m_strRemark;
    input.account = g_mainGlobal.m_nzhindex;
    // One time from the main server for the whole registration. Without it nothing is saved and
    // the dialog stays open.
    if (!ReadStepTime(this, input.now, MainServerTime))
        return;
    // All rows go along, those read from the bill as well as the new ones; rowKey is passed so
    // that they can be told apart.
    for (const CLbdjRow& row : m_rows)
        input.rows.push_back({row.rowKey, row.tagId, row.bathFeeType, row.boss != 0});
    oldtags::RegistrationResult result;
    PostingThatStands stands{QStringLiteral("登记"), QStringLiteral("保存"), 0.0, QString()};
    stands.what = QStringLiteral("账单%1的登记").arg(m_strBillId.isEmpty() ? m_strNewBillId : m_strBillId);
    const PressAnswer answer =
        m_presses.Press(&Main(), nullptr, oldtags::RegistrationContent(input), stands, [&](const QString& key) {
            input.key = key;
            result = oldtags::SaveRegistration(Main(), input);
            return result.press;
        });
    // Answered comes first because it shows the message. It is also true for EarlierStands, which
    // must not reach the outcomes below: this press saved nothing, so result holds nothing to
    // report.
    if (!Answered(answer) || answer.step != PressAnswer::Step::Pressed) {
        // The registration that stands holds the bill's tags: it is opened
        // again as it stands. A press that took nothing leaves it open.
        if (answer.step != PressAnswer::Step::EarlierNotKnown && answer.step != PressAnswer::Step::SameNotTaken)
            accept();
        return;
    }
    // Every case but Saved returns and leaves the dialog open with its rows, so the user can
    // correct them. There is no default: an outcome added later needs its own case, or it would go
    // on as if saved.
    switch (result.outcome) {
    case oldtags::RegistrationOutcome::Saved:
        // A registration can be saved and still have something to tell.
        if (!result.message.isEmpty())
            Tell(this, result.message);
        break;
    case oldtags::RegistrationOutcome::Empty: Tell(this, QStringLiteral("请选择需要登记的牌号")); return;
    case oldtags::RegistrationOutcome::TagTaken: Tell(this, QStringLiteral("该牌号不可使用")); return;
    case oldtags::RegistrationOutcome::TwoBosses: Tell(this, QStringLiteral("一个账单不能有两个BOSS")); return;
    case oldtags::RegistrationOutcome::BillClosed: Tell(this, QStringLiteral("该账单已经结帐")); return;
    case oldtags::RegistrationOutcome::Failed:
        MessageBox(this, result.message, QStringLiteral("错误"), MB_OK);
        return;
    }
    QString failure;
    // Only a change to an existing bill is logged here. The test has to come before m_strBillId is
    // set, because after that a new bill would look like an existing one.
    if (!m_strBillId.isEmpty()
        && !g_mainGlobal.WriteSystemLog(QStringLiteral("修改登记帐单%1").arg(m_strBillId), &failure))
        Tell(this, CGlobal::LogNotWrittenText(QStringLiteral("登记帐单已修改"), failure));
    // For a new bill this is where the caller finds its id once the dialog has been accepted.
    m_strBillId = result.billId;
    accept();
}
