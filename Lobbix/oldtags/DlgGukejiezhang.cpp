/*
 * Checks out a bill of the earlier hand-tag model, whole or for one tag. Typing a tag, or opening
 * with a preset bill, runs LoadBill: it clears the dialog, reads the bill off the window's thread
 * into a TagBillOpening and fills the controls in a callback. The checkout buttons copy the
 * controls to the members with UpdateData(true); Settle then passes these through the press series
 * to oldtags::CheckOutTagBill, and success prints a shoe ticket and closes the dialog. m_loading
 * mutes handlers while code writes the edits, and m_opening blocks checkout during a read.
 */
#include "DlgGukejiezhang.h"

#include "OldTagCheckout.h"
#include "OldTagQueries.h"
#include "OldTagTotals.h"

#include <common/AppContext.h>
#include <common/BillLock.h>
#include <common/Codes.h>
#include <common/LobbixApp.h>
#include <devices/ComCtrlEx.h>
#include <devices/LPTCtrlEx.h>
#include <money/CheckoutMember.h>
#include <money/MemberMoneyPosting.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/AmountParser.h>
#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>
#include <platform/OpeningLoadNotice.h>
#include <platform/PlainText.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTreeWidget>

#include <cmath>

namespace {

// Numbers of the account rights asked for in ReadTagBillRows; EnableControls uses the answers to
// open the settle amount and the modes 挂账, 免费 and 退单.
constexpr int kRightSettleAmount = 61;
constexpr int kRightOnAccount = 51;
constexpr int kRightFree = 52;
constexpr int kRightVoid = 53;
// Declared sizes (GBK bytes) of the texts the checkout writes.
constexpr int kRemarkBytes = 1000;
constexpr int kDocNoBytes = 100;

const QString kCaption = QStringLiteral("提示");

void Tell(QWidget* owner, const QString& text)
{
    MessageBox(owner, text, kCaption, MB_OK);
}

// Precondition: g_mainGlobal has a connection, as the pointer is dereferenced directly.
CADODatabase& Main()
{
    return *g_mainGlobal.GetConnection();
}

QString Money(double amount)
{
    return money::Format(amount);
}

// Gives the first column of the row with this id. A failed query and a missing row both give an
// empty text, so the list cell stays blank.
QString LookUpText(CADODatabase& db, const QString& sql, int id)
{
    CADORecordset rs(&db);
    if (!rs.Open(sql, {id}) || rs.IsEOF())
        return QString();
    return rs.FieldString(0);
}

// The tag `tag` in use, and its bill in `billId`; 0 when it is not in use.
int TypedTagIdOn(CADODatabase& db, const QString& tag, QString* billId)
{
    // Should several tags in use share the name, the order by makes the one with the lowest id
    // win. billId is written only when a tag is found, and may be null.
    CADORecordset rs(&db);
    if (!rs.Open(QStringLiteral("select ishoupaiid,strSpkaidanhao from tbl_Base_ShouPai where strSpName=? and "
                                "nSpstate=? order by ishoupaiid"),
                 {tag, lobbix::Value(lobbix::TagState::InUse)})
        || rs.IsEOF())
        return 0;
    if (billId)
        *billId = rs.FieldString(1);
    return rs.FieldInt(0);
}

// Whether a BOSS tag other than `tagId` pays for the bill.
bool AnotherTagPaysOn(CADODatabase& db, const QString& billId, int tagId)
{
    // Excluding tagId itself lets the paying tag pass. On a bill with tags 5 (BOSS) and 7, the
    // answer is false for 5 and true for 7.
    CADORecordset rs(&db);
    return rs.Open(QStringLiteral("select ikdspsyID from tbl_Guest_KaiDan_bxlist where nbossbz=1 and ishoupaiid<>? "
                                  "and strKaiDanID=?"),
                   {tagId, billId})
           && !rs.IsEOF();
}

// The list's rows of the bill (of one tag, or of all for 0) at `now`: the
// bath fees of its tags, then its consumption lines.
std::vector<QStringList> ReadListRows(CADODatabase& db, const QString& billId, int tagId, const QDateTime& now)
{
    std::vector<QStringList> rows;
    // Bath fees are computed from the stays and are not stored lines, so they depend on the time
    // passed in as now.
    for (const oldtags::TagStay& stay : oldtags::ReadStays(db, billId)) {
        if (tagId != 0 && stay.tagId != tagId)
            continue;
        // A guest who left is counted up to the stop time, one still present up to now.
        const int days = oldtags::BathFeeDays(stay.start, stay.left ? stay.stop : now);
        // Thirteen empty cells, one for each column made in the constructor; the indexes below
        // must follow that order. Cells not set for a bath fee, such as 4 and 9 to 12, stay blank.
        QStringList row(13);
        row[0] = QStringLiteral("包厢费");
        row[1] = Money(oldtags::BathFeeOf(stay, now));
        row[2] = QString::number(days);
        row[3] = Money(stay.price);
        row[5] = Money(stay.memberFactor);
        row[8] = stay.start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        rows.push_back(row);
    }
    CADORecordset rs(&db);
    // The tag condition and its parameter are added together, so the placeholders and params keep
    // the same number and order. With tag 7 the params are the bill id, then 7.
    QString sql = QStringLiteral("SELECT * FROM tbl_Guest_ConsumeList WHERE strKaiDanbxID=?");
    QVariantList params{billId};
    if (tagId != 0) {
        sql += QStringLiteral(" and ishoupaiid=?");
        params << tagId;
    }
    // The line id as second key keeps lines recorded at the same time in a steady order.
    sql += QStringLiteral(" order by dtRecordTime, strG_CL_ID");
    if (!rs.Open(sql, params))
        return rows;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const double price = rs.FieldFloat(QStringLiteral("fUnitPrice"));
        const double itemFactor = rs.FieldFloat(QStringLiteral("fspzhkou"));
        const double count = rs.FieldFloat(QStringLiteral("fCount"));
        const double memberFactor = rs.FieldFloat(QStringLiteral("fhuiyuanzhekou"));
        QStringList row(13);
        row[0] = rs.FieldString(QStringLiteral("strCommodityName"));
        // The amount is computed again from price, item factor, count and member factor, so it
        // follows a member discount applied to the line.
        row[1] = Money(oldtags::LineValue(price, itemFactor, count, memberFactor));
        row[2] = Money(count);
        row[3] = Money(price);
        row[4] = Money(itemFactor);
        row[5] = Money(memberFactor);
        row[6] = rs.FieldInt(QStringLiteral("nzhengsong")) == 1 ? QStringLiteral("赠送") : QString();
        row[7] = Money(rs.FieldFloat(QStringLiteral("fzuidixiaofei")));
        row[8] = rs.FieldODT(QStringLiteral("dtRecordTime")).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // This and the three cells below each run a query of their own for each line, turning ids
        // into readable names.
        row[9] = LookUpText(db, QStringLiteral("select stryuangongid from tbl_Employee_Manage where nEmployeeID=?"),
                            rs.FieldInt(QStringLiteral("nEmployeeID")));
        row[10] = LookUpText(db, QStringLiteral("select strLoginName from tbl_System_User where nUserID=?"),
                             rs.FieldInt(QStringLiteral("nUserID")));
        row[11] = LookUpText(db, QStringLiteral("select strTollStationName from tbl_TollStation where nTollStationID=?"),
                             rs.FieldInt(QStringLiteral("nTollStationID")));
        row[12] = LookUpText(db, QStringLiteral("select strbumenname from tbl_bumen_jiesuan where nbumenid=?"),
                             rs.FieldInt(QStringLiteral("nbumenid")));
        rows.push_back(row);
    }
    return rows;
}

// The total the checkout shows of a bill for the tag typed: none while
// another tag pays for it; a failure's text in `error`.
struct ShownTotal {
    // Tells "no total for this tag" apart from a computed total of 0; ShowTotal leaves the settle
    // amount alone in the first case.
    bool computed = false;
    oldtags::BillTotal total;
    QString error;
};

// Computes the bill's total unless there is no bill or another BOSS tag pays for it. It serves
// both the opening read and ComputeTotal, so both follow the same rule.
ShownTotal ReadShownTotal(CADODatabase& db, const QString& billId, int typedTag, const QDateTime& now)
{
    ShownTotal shown;
    if (billId.isEmpty() || AnotherTagPaysOn(db, billId, typedTag))
        return shown;
    shown.computed = true;
    // A failure is kept as text with computed already true: the callers carry on, and ShowTotal
    // tells the error and shows a total of 0.
    try {
        shown.total = oldtags::ComputeBillTotal(db, billId, now);
    } catch (const CAdoError& error) {
        shown.error = error.Description();
    }
    return shown;
}

// What the checkout reads of the bill of the tag typed (or of the bill its
// opener names), off the window's thread.
struct TagBillOpening {
    QString billId;              // empty: nothing to show
    int typedTag = 0;            // the tag typed, in use; 0 when none
    bool typedTagIsBoss = false; // the tag typed is its bill's BOSS
    // Decides with typedTagIsBoss which checkout button is offered: a bill without a BOSS is
    // settled whole from any of its tags.
    bool billHasBoss = false;
    std::vector<std::pair<QString, int>> tags; // the tree's rows: text and tag
    QString remark;
    std::vector<QStringList> rows;
    ShownTotal total;
    // The four rights stay false when no bill is found, as the read returns before asking for
    // them.
    bool settleAmountRight = false;
    bool onAccountRight = false;
    bool freeRight = false;
    bool voidRight = false;
};

// Collects what the dialog shows of one bill: rights, tags, remark, list rows and total. It
// touches no control, since it runs off the window's thread, and an empty billId in the result
// means that nothing is to be shown.
TagBillOpening ReadTagBillRows(CADODatabase& db, const QString& tag, const QString& presetBillId, int account)
{
    TagBillOpening opening;
    QString billId;
    opening.typedTag = TypedTagIdOn(db, tag, &billId);
    if (opening.typedTag == 0) {
        billId.clear();
        // The preset bill is used only while the tag field is empty. A typed tag that is not in
        // use gives an empty result, not the preset bill.
        if (!tag.isEmpty() || presetBillId.isEmpty())
            return opening;
        billId = presetBillId;
    }
    opening.billId = billId;
    opening.settleAmountRight = AccountHasRightOn(db, account, kRightSettleAmount);
    opening.onAccountRight = AccountHasRightOn(db, account, kRightOnAccount);
    opening.freeRight = AccountHasRightOn(db, account, kRightFree);
    opening.voidRight = AccountHasRightOn(db, account, kRightVoid);
    {
        // The braces end the life of this recordset before the next one is opened.
        CADORecordset rs(&db);
        if (rs.Open(QStringLiteral("select * from tbl_Guest_KaiDan_bxlist where strKaiDanID=? order by ikdspsyID"),
                    {billId})) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                const int tagId = rs.FieldInt(QStringLiteral("ishoupaiid"));
                const bool boss = rs.FieldInt(QStringLiteral("nbossbz")) == 1;
                QString text = oldtags::TagName(db, tagId);
                // The marks add up in this order: tag A12 that pays and has left reads
                // "A12(Boss)(已走)".
                if (boss)
                    text += QStringLiteral("(Boss)");
                if (rs.FieldInt(QStringLiteral("nstop")) == 1)
                    text += QStringLiteral("(已走)");
                opening.tags.emplace_back(text, tagId);
                // Once true it stays true for the remaining rows, so the position of the BOSS row
                // does not matter.
                opening.billHasBoss = opening.billHasBoss || boss;
                // Needs both on the same row: with 5 as BOSS and 7 typed, billHasBoss becomes true
                // and this stays false.
                opening.typedTagIsBoss = opening.typedTagIsBoss || (boss && tagId == opening.typedTag);
            }
        }
    }
    {
        CADORecordset rs(&db);
        if (rs.Open(QStringLiteral("select strBeiZhu,nRecordUserID from tbl_Guest_KaiDan_Record where strKaiDanID=?"),
                    {billId})
            && !rs.IsEOF())
            opening.remark = rs.FieldString(0) + QStringLiteral("开单人：")
                             + LookUpText(db, QStringLiteral("select strLoginName from tbl_System_User where nUserID=?"),
                                          rs.FieldInt(1));
    }
    // One time serves the rows and the total, so the bath-fee days of both agree even around a
    // day's change.
    const QDateTime now = CGlobal::ReadServerDate(db);
    opening.rows = ReadListRows(db, billId, 0, now);
    opening.total = ReadShownTotal(db, billId, opening.typedTag, now);
    return opening;
}

TagBillOpening ReadTagBill(CADODatabase& db, const QString& tag, const QString& presetBillId, int account)
{
    TagBillOpening opening;
    // All of it as of one moment; a read that fails fails the whole, never
    // shows a tag as not in use or a bill as empty.
    lobbix::ReadBillAtOneMoment(db, [&] { opening = ReadTagBillRows(db, tag, presetBillId, account); });
    return opening;
}

} // namespace

CDlgGukejiezhang::CDlgGukejiezhang(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("139"));
    setWindowTitle(QStringLiteral("顾客结账"));

    m_editTag = platform::NumberedEdit(this, 1033);
    platform::LimitGbkBytes(m_editTag, 50);
    m_editMember = platform::NumberedEdit(this, 1061);
    // Not typed in: the number comes from the card reader through OnCardRead, and EnableControls
    // keeps the field off as well.
    m_editMember->setEnabled(false);
    m_editSettle = platform::NumberedEdit(this, 1059);
    m_editRemark = platform::NumberedEdit(this, 1076);
    platform::LimitGbkBytes(m_editRemark, kRemarkBytes);
    m_editCash = platform::NumberedEdit(this, 1140);
    m_editVoucher = platform::NumberedEdit(this, 1141);
    m_editStoredValue = platform::NumberedEdit(this, 1143);
    m_editCreditCard = platform::NumberedEdit(this, 1142);
    m_editDocNo = platform::NumberedEdit(this, 1144);
    platform::LimitGbkBytes(m_editDocNo, kDocNoBytes);

    // The member's name comes from the member database: shown as text.
    auto label = [this](int id, const QString& text) {
        auto* l = platform::PlainLabel(this, text);
        l->setObjectName(QString::number(id));
        return l;
    };
    m_staticName = label(1117, QStringLiteral("无"));
    m_staticBalance = label(1161, QStringLiteral("0.00"));
    m_staticPoints = label(1119, QStringLiteral("0"));
    m_staticChange = label(1124, QStringLiteral("0.00"));
    m_staticBathFees = label(1190, QStringLiteral("0.00"));
    // Hidden explicitly, so showing the dialog does not bring it back; ShowTotal still writes to
    // it.
    m_staticBathFees->hide();
    m_staticTotal = label(1188, QStringLiteral("0.00"));
    QLabel* photo = label(1162, QString());
    photo->setFixedSize(90, 110);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("1099"));
    m_tree->setHeaderLabel(QStringLiteral("编号区"));
    m_list = platform::NumberedList(this, 1189,
                                    {{QStringLiteral("项目名称"), 120},
                                     {QStringLiteral("金额"), 100},
                                     {QStringLiteral("数量"), 100},
                                     {QStringLiteral("单价"), 100},
                                     {QStringLiteral("折扣"), 100},
                                     {QStringLiteral("会员折扣"), 100},
                                     {QStringLiteral("类型"), 100},
                                     {QStringLiteral("最低消费"), 100},
                                     {QStringLiteral("时间"), 130},
                                     {QStringLiteral("服务员"), 100},
                                     {QStringLiteral("记录人员"), 120},
                                     {QStringLiteral("消费终端"), 100},
                                     {QStringLiteral("结算部门"), 100}});

    m_modeGroup = new QButtonGroup(this);
    auto* modes = new QHBoxLayout;
    const std::pair<int, QString> radios[] = {{1126, QStringLiteral("结账")},
                                              {1127, QStringLiteral("挂账")},
                                              {1128, QStringLiteral("免费")},
                                              {1129, QStringLiteral("退单")}};
    // The group ids 0 to 3 are the values of m_nSettleMode, while 1126 to 1129 are object names
    // only. EnableControls addresses the radios by these ids too.
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(radios[i].second, this);
        radio->setObjectName(QString::number(radios[i].first));
        m_modeGroup->addButton(radio, i);
        modes->addWidget(radio);
    }
    m_modeGroup->button(0)->setChecked(true);

    m_btnCheckout = platform::NumberedButton(this, 1053, QStringLiteral("结   账"));
    m_btnSingle = platform::NumberedButton(this, 1054, QStringLiteral("单个结账"));
    m_btnPrint = platform::NumberedButton(this, 1093, QStringLiteral("打印账单"));

    // Fires for each changed character, so a tag is looked up while it is still being typed.
    connect(m_editTag, &QLineEdit::textChanged, this, &CDlgGukejiezhang::OnChangeTag);
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, &CDlgGukejiezhang::OnSelchangedTree);
    connect(m_editMember, &QLineEdit::textChanged, this, &CDlgGukejiezhang::OnChangeMemberNumber);
    // The four payments and the settle amount are the terms of the change, so editing one of them
    // recomputes it.
    for (QLineEdit* edit : {m_editSettle, m_editCash, m_editVoucher, m_editStoredValue, m_editCreditCard}) {
        connect(edit, &QLineEdit::textChanged, this, &CDlgGukejiezhang::UpdateChange);
        platform::SelectAllOnReturn(edit);
    }
    connect(m_btnCheckout, &QPushButton::clicked, this, &CDlgGukejiezhang::OnCheckout);
    connect(m_btnSingle, &QPushButton::clicked, this, &CDlgGukejiezhang::OnSingleCheckout);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { reject(); });
    // Only 结账 settles, by a click or Enter on the button itself.
    new platform::SettlementKeyboard(this, nullptr);

    auto* grid = new QGridLayout(this);
    int row = 0;
    // Captures row by reference, so the ++row lines between the calls decide where a pair lands.
    auto pair = [&](const QString& caption, QWidget* w, int col) {
        grid->addWidget(new QLabel(caption, this), row, col);
        grid->addWidget(w, row, col + 1);
    };
    pair(QStringLiteral("请输入结账牌号"), m_editTag, 0);
    pair(QStringLiteral("会员编号"), m_editMember, 2);
    ++row;
    pair(QStringLiteral("会员姓名"), m_staticName, 0);
    pair(QStringLiteral("卡余额"), m_staticBalance, 2);
    ++row;
    pair(QStringLiteral("积分"), m_staticPoints, 0);
    grid->addWidget(photo, 0, 4, 3, 1);
    ++row;
    grid->addWidget(m_tree, row, 0, 1, 2);
    grid->addWidget(m_list, row, 2, 1, 3);
    ++row;
    pair(QStringLiteral("共计金额"), m_staticTotal, 0);
    pair(QStringLiteral("浴资"), m_staticBathFees, 2);
    ++row;
    pair(QStringLiteral("结算金额"), m_editSettle, 0);
    pair(QStringLiteral("找零"), m_staticChange, 2);
    ++row;
    pair(QStringLiteral("现金支付"), m_editCash, 0);
    pair(QStringLiteral("代金券支付"), m_editVoucher, 2);
    ++row;
    pair(QStringLiteral("储值卡支付"), m_editStoredValue, 0);
    pair(QStringLiteral("信用卡支付"), m_editCreditCard, 2);
    ++row;
    pair(QStringLiteral("单据号"), m_editDocNo, 0);
    pair(QStringLiteral("备注"), m_editRemark, 2);
    ++row;
    grid->addLayout(modes, row, 0, 1, 5);
    m_notice = new platform::OpeningLoadNotice(this);
    ++row;
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btnCheckout);
    buttons->addWidget(m_btnSingle);
    buttons->addWidget(m_btnPrint);
    grid->addLayout(buttons, row, 0, 1, 5);
    ++row;
    grid->addWidget(m_notice, row, 0, 1, 5);
    resize(980, 600);
}

void CDlgGukejiezhang::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Showing the dialog again must not load again, as LoadBill would clear what was entered.
    if (!m_initialised)
        OnInitDialog();
}

// Defined here, where CComCtrlEx is a complete type, as a std::unique_ptr such as m_reader needs
// when it destroys its object.
CDlgGukejiezhang::~CDlgGukejiezhang() = default;

// Moves values between controls and members. Saving returns false as soon as ReadAmountEdit
// refuses an amount, and then no member has changed.
bool CDlgGukejiezhang::UpdateData(bool save)
{
    if (!save) {
        // Each setText below would otherwise run the textChanged handlers and start another load
        // or member lookup from inside this one. The change is not recomputed either, so ShowTotal
        // calls UpdateChange afterwards.
        m_loading = true;
        m_editTag->setText(m_strTag);
        m_editMember->setText(m_strMemberNumber);
        m_editSettle->setText(Money(m_fSettleAmount));
        m_editRemark->setText(m_strRemark);
        m_editCash->setText(Money(m_fCash));
        m_editVoucher->setText(Money(m_fVoucher));
        m_editStoredValue->setText(Money(m_fStoredValue));
        m_editCreditCard->setText(Money(m_fCreditCard));
        m_editDocNo->setText(m_strDocNo);
        // button() gives null for an id outside the group; the radios then stay as they are.
        if (QAbstractButton* radio = m_modeGroup->button(m_nSettleMode))
            radio->setChecked(true);
        m_loading = false;
        return true;
    }
    struct Typed {
        QLineEdit* edit;
        double* member;
    };
    const Typed typed[] = {{m_editCash, &m_fCash},
                           {m_editVoucher, &m_fVoucher},
                           {m_editStoredValue, &m_fStoredValue},
                           {m_editCreditCard, &m_fCreditCard},
                           {m_editSettle, &m_fSettleAmount}};
    // Filled completely before the members are written, so that a refused fourth amount does not
    // leave the first three already stored.
    double values[std::size(typed)] = {};
    for (size_t i = 0; i < std::size(typed); ++i) {
        values[i] = *typed[i].member;
        if (!platform::ReadAmountEdit(typed[i].edit, money::kPaymentField, values[i], kCaption))
            return false;
    }
    for (size_t i = 0; i < std::size(typed); ++i)
        *typed[i].member = values[i];
    m_strTag = m_editTag->text();
    m_strMemberNumber = m_editMember->text();
    m_strRemark = m_editRemark->text();
    m_strDocNo = m_editDocNo->text();
    // checkedId is -1 when no radio is on; that counts as mode 0, 结账.
    m_nSettleMode = std::max(0, m_modeGroup->checkedId());
    return true;
}

// Starts from the workstation's clock and passes that value to GetServerDate by reference to be
// replaced by the server's time.
QDateTime CDlgGukejiezhang::Now() const
{
    QDateTime now = platform::WorkstationNow();
    g_mainGlobal.GetServerDate(now);
    return now;
}

void CDlgGukejiezhang::OnInitDialog()
{
    // Keeps a second call from saving the bill id as preset after LoadBill has cleared it, and
    // from creating a second reader.
    if (m_initialised)
        return;
    m_initialised = true;
    // An opener may name a bill put on account: it is loaded without a tag.
    m_strPresetBillId = m_strBillId;
    // EnableControls does not cover this button, so it is turned off here and in OnChangeTag;
    // LoadBill's callback turns it on.
    m_btnCheckout->setEnabled(false);
    // Comes after the preset was saved, because LoadBill clears m_strBillId.
    LoadBill(Trigger::Opening);
    const CLobbixApp* app = AfxGetLobbixApp();
    if (app && lobbix::Is(app->m_nMemberCardKind, lobbix::CardMedium::SerialReader)) {
        m_reader = std::make_unique<CComCtrlEx>();
        // Connected before the port is opened, so that a card read right after opening is not
        // missed.
        connect(m_reader.get(), &CComCtrlEx::CardNoRead, this, [this] { OnCardRead(m_reader->m_strCardNo); });
        m_reader->Open(this, app->m_strCardReaderPort);
    }
}

// DialogKeys calls this on Enter. With the empty body, Enter neither settles the bill nor closes
// the dialog.
void CDlgGukejiezhang::OnOK()
{
}

// Turns the bill's controls on or off together. The settle amount and three of the modes also need
// their right, so the right members must be set before a call with true.
void CDlgGukejiezhang::EnableControls(bool enable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_tree, m_list, m_editRemark, m_editCash, m_editVoucher,
                                                       m_editStoredValue, m_editCreditCard, m_editDocNo,
                                                       m_modeGroup->button(0), m_btnSingle, m_btnPrint})
        w->setEnabled(enable);
    m_editSettle->setEnabled(enable && m_bSettleAmountRight);
    m_modeGroup->button(1)->setEnabled(enable && m_bOnAccountRight);
    m_modeGroup->button(2)->setEnabled(enable && m_bFreeRight);
    m_modeGroup->button(3)->setEnabled(enable && m_bVoidRight);
    m_editMember->setEnabled(false);
}

// Looks up m_strTag, not the edit, so UpdateData(true) or LoadBill must have refreshed the member
// first.
int CDlgGukejiezhang::TypedTagId(QString* billId) const
{
    return TypedTagIdOn(Main(), m_strTag, billId);
}

bool CDlgGukejiezhang::AnotherTagPays(int tagId) const
{
    return AnotherTagPaysOn(Main(), m_strBillId, tagId);
}

// Resets the dialog to an empty bill, then reads the bill of the tag in the edit or the preset
// one. It returns before the read has ended; the rest happens in the callbacks. The trigger
// decides which checkout buttons they offer.
void CDlgGukejiezhang::LoadBill(Trigger trigger)
{
    m_list->clear();
    EnableControls(false);
    // Taken from the edit before UpdateData(false) below writes m_strTag back; otherwise the tag
    // just typed would be replaced by the earlier one.
    m_strTag = m_editTag->text();
    // Cleared before the read, so that no action can work on the previous bill while the new one
    // is on its way.
    m_strBillId.clear();
    m_strMemberNumber.clear();
    m_strRemark.clear();
    m_strDocNo.clear();
    m_fTotal = 0;
    m_nMemberId = 0;
    m_nSettleMode = 0;
    m_fSettleAmount = m_fCash = m_fVoucher = m_fStoredValue = m_fCreditCard = 0;
    m_staticName->setText(QStringLiteral("无"));
    m_staticBalance->setText(QStringLiteral("0.00"));
    m_staticPoints->setText(QStringLiteral("0"));
    m_staticTotal->setText(QStringLiteral("0.00"));
    m_staticChange->setText(QStringLiteral("0.00"));
    m_staticBathFees->setText(QStringLiteral("0.00"));
    UpdateData(false);

    m_tree->clear();
    auto* root = new QTreeWidgetItem(m_tree, {QStringLiteral("所有编号")});
    // Tag 0 stands for the whole bill: selecting this row makes FillList list the lines of all
    // tags.
    root->setData(0, Qt::UserRole, 0);

    // Nothing is settled while the bill is read.
    m_opening = true;
    m_notice->Loading();
    // The read is given copies of the tag, the preset bill and the account, so it needs nothing
    // from the dialog while it runs on its own thread.
    varnik::LoadOnOpening<TagBillOpening>(
        m_notice, &g_mainGlobal, nullptr,
        [tag = m_strTag, preset = m_strPresetBillId, account = g_mainGlobal.m_nzhindex](varnik::OpeningDatabases& db) {
            return ReadTagBill(db.Main(), tag, preset, account);
        },
        [this, trigger](TagBillOpening opening) {
            m_notice->Loaded();
            m_opening = false;
            // With 5 as BOSS, typing 5 turns 结账 on and typing 7 leaves it off. On a bill without a
            // BOSS either tag turns it on, and a tag not in use turns it off.
            if (trigger == Trigger::Typing) {
                // 结账 for the BOSS tag typed, or for a bill without one.
                m_btnCheckout->setEnabled(opening.typedTag != 0 && opening.typedTagIsBoss);
                if (opening.typedTag != 0 && !opening.billHasBoss)
                    m_btnCheckout->setEnabled(true);
            }
            // Nothing found: the fields stay cleared and the controls off, as set before the read.
            if (opening.billId.isEmpty())
                return;
            m_strBillId = opening.billId;
            // The rights are copied before EnableControls(true), which combines them with its
            // argument.
            m_bSettleAmountRight = opening.settleAmountRight;
            m_bOnAccountRight = opening.onAccountRight;
            m_bFreeRight = opening.freeRight;
            m_bVoidRight = opening.voidRight;
            EnableControls(true);
            // Fetched from the tree again instead of being captured, because m_tree->clear()
            // deletes its items.
            QTreeWidgetItem* root = m_tree->topLevelItem(0);
            for (const auto& [text, tag] : opening.tags) {
                auto* item = new QTreeWidgetItem(root, {text});
                item->setData(0, Qt::UserRole, tag);
            }
            root->setExpanded(true);
            m_strRemark = opening.remark;
            // Shows the remark, together with the zeroed amounts; ShowTotal below then fills in
            // the settle amount.
            UpdateData(false);
            m_list->clear();
            for (const QStringList& row : opening.rows)
                new QTreeWidgetItem(m_list, row);
            ShowTotal(opening.total.computed, opening.total.total.bathFees, opening.total.total.total,
                      opening.total.error);
            // Must follow EnableControls(true), which turns 单个结账 on. Without a BOSS no single tag
            // stands for the payer, so the bill is settled whole.
            if (trigger == Trigger::Typing) {
                if (opening.typedTag != 0 && !opening.billHasBoss)
                    m_btnSingle->setEnabled(false);
            } else if (!m_strPresetBillId.isEmpty() && m_strTag.isEmpty()) {
                // A bill put on account, named by its opener: settled whole.
                m_btnCheckout->setEnabled(true);
                m_btnSingle->setEnabled(false);
            }
            // The clerk goes on with the payment, typing over what it shows.
            platform::FocusForTyping(m_editCash);
        },
        [this](const CAdoError& failure) {
            // Ends the block on checkout, but the controls were turned off before the read and
            // stay so until another load succeeds.
            m_opening = false;
            const QString text = varnik::OpeningFailureText(failure);
            m_notice->Failed(text + QLatin1Char('\n') + QStringLiteral("请稍后重新输入牌号。"));
            MessageBox(this, text, QStringLiteral("错误"), MB_OK);
        });
}

// Lists the lines of one tag, or of the whole bill for 0. Unlike the opening, it reads on the
// window's thread and with a time of its own.
void CDlgGukejiezhang::FillList(int tagId)
{
    m_list->clear();
    if (m_strBillId.isEmpty())
        return;
    for (const QStringList& row : ReadListRows(Main(), m_strBillId, tagId, Now()))
        new QTreeWidgetItem(m_list, row);
}

void CDlgGukejiezhang::OnChangeTag()
{
    // UpdateData(false) writes this edit too; without the test LoadBill would start itself again.
    if (m_loading)
        return;
    m_nMemberId = 0;
    // Turned off at once, so the button does not remain offered for the previous tag while the new
    // one is read.
    m_btnCheckout->setEnabled(false);
    LoadBill(Trigger::Typing);
}

void CDlgGukejiezhang::OnSelchangedTree()
{
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    // Clearing the tree also clears its selection; there is no tag to list then.
    if (selected.isEmpty())
        return;
    FillList(selected.front()->data(0, Qt::UserRole).toInt());
}

void CDlgGukejiezhang::OnCardRead(const QString& cardNo)
{
    if (cardNo.isEmpty())
        return;
    // Setting the text runs OnChangeMemberNumber, which loads the member. The same number again
    // changes no text, so Qt sends no signal and nothing is reloaded.
    m_editMember->setText(cardNo);
}

void CDlgGukejiezhang::OnChangeMemberNumber()
{
    if (m_loading)
        return;
    m_strMemberNumber = m_editMember->text();
    LoadMember();
}

// Looks the member up by number, shows the details, applies the member's discounts to the loaded
// bill and then refreshes the list and the total.
void CDlgGukejiezhang::LoadMember()
{
    // Reset first, so that a number not found leaves no earlier member selected; Settle passes a
    // member number only for an id above 0.
    m_nMemberId = 0;
    CADODatabase* member = g_memberGlobal.GetConnection();
    CheckoutMember row;
    if (m_strMemberNumber.isEmpty() || !member || !checkout::ReadMember(*member, m_strMemberNumber, row))
        return;
    checkout::ReadMemberGrade(*member, row);
    m_nMemberId = row.id;
    platform::SetPlainText(m_staticName, row.name);
    m_staticBalance->setText(Money(row.remain));
    m_staticPoints->setText(Money(row.points));
    // The discounts go to the bill's data before FillList and ComputeTotal read it, so both show
    // the discounted amounts. Swapping the order would show the old ones.
    if (!m_strBillId.isEmpty()) {
        try {
            oldtags::ApplyMemberDiscounts(Main(), m_strBillId, row);
        } catch (const CAdoError& error) {
            MessageBox(this, error.Description(), QStringLiteral("错误"), MB_OK);
        }
    }
    FillList(0);
    ComputeTotal();
}

// The same total as on opening, read again on the window's thread for the current m_strTag and at
// the present time.
void CDlgGukejiezhang::ComputeTotal()
{
    const ShownTotal shown = ReadShownTotal(Main(), m_strBillId, TypedTagId(), Now());
    ShowTotal(shown.computed, shown.total.bathFees, shown.total.total, shown.error);
}

// Puts a total into the label and proposes it as the settle amount. Without a computed total just
// the change is refreshed; with an error the message is shown and 0 is taken.
void CDlgGukejiezhang::ShowTotal(bool computed, double bathFees, double total, const QString& error)
{
    m_fTotal = 0;
    m_staticBathFees->setText(QStringLiteral("0.00"));
    if (!computed) {
        UpdateChange();
        return;
    }
    if (error.isEmpty()) {
        m_staticBathFees->setText(Money(bathFees));
        m_fTotal = total;
    } else {
        MessageBox(this, error, QStringLiteral("错误"), MB_OK);
    }
    m_staticTotal->setText(Money(m_fTotal));
    // Set before UpdateData(false), which writes it to the edit. A settle amount entered by hand
    // is thus replaced whenever a total is shown.
    m_fSettleAmount = m_fTotal;
    UpdateData(false);
    // Called directly, since the text changes made by UpdateData(false) are muted by m_loading.
    UpdateChange();
}

void CDlgGukejiezhang::UpdateChange()
{
    if (m_loading)
        return;
    // The change shown while typing; a text the amount parser refuses counts
    // 0 here and is refused when the checkout reads it.
    auto typed = [](QLineEdit* edit) {
        const money::ParsedAmount parsed = money::ParseAmount(edit->text(), money::kPaymentField);
        return parsed.ok ? money::ToCents(parsed.value) : qint64(0);
    };
    // Added in whole cents, so no rounding error of doubles builds up. Cash 100.00 and voucher
    // 20.00 against 98.50 give 10000 + 2000 - 9850 = 2150, shown as 21.50. While the payments are
    // below the settle amount the result is negative.
    const qint64 change = typed(m_editCash) + typed(m_editVoucher) + typed(m_editStoredValue)
                          + typed(m_editCreditCard) - typed(m_editSettle);
    m_staticChange->setText(Money(money::FromCents(change)));
}

// Carries out one checkout and returns 1 when it is done, 0 otherwise. leavingTag 0 means the
// whole bill; settle tells whether the payment is made now. leftTags is filled only on success,
// and the members must come from UpdateData(true).
int CDlgGukejiezhang::Settle(int leavingTag, bool settle, QStringList& leftTags)
{
    const CLobbixApp* app = AfxGetLobbixApp();
    oldtags::TagCheckoutInput input;
    input.billId = m_strBillId;
    input.mode = m_nSettleMode;
    input.remark = m_strRemark;
    input.docNo = m_strDocNo;
    // A number whose member was not loaded is left out, so the checkout runs without a member.
    input.memberNumber = m_nMemberId > 0 ? m_strMemberNumber : QString();
    input.settleAmount = m_fSettleAmount;
    input.cash = m_fCash;
    input.voucher = m_fVoucher;
    input.storedValue = m_fStoredValue;
    input.creditCard = m_fCreditCard;
    // The computed total goes along with the settle amount, because a cashier with the right may
    // have changed the latter.
    input.shownTotal = m_fTotal;
    input.settle = settle;
    input.leavingTag = leavingTag;
    input.account = g_mainGlobal.m_nzhindex;
    input.venueName = app ? app->m_strVenueName : QString();
    // Without a time for this step nothing is pressed, and the dialog stays open.
    if (!ReadStepTime(this, input.now, [this] { return Now(); }))
        return 0;
    input.shiftStart = app ? app->m_strShiftStart : QString();

    using oldtags::TagCheckoutOutcome;
    CADODatabase* member = g_memberGlobal.GetConnection();
    oldtags::TagCheckoutResult result;
    // The content and the text of the press are taken from the input before it has a key; Press
    // hands the key to the callback, which adds it for the checkout itself.
    const PressAnswer answer = m_presses.Press(
        &Main(), member, oldtags::TagCheckoutContent(input), oldtags::TagCheckoutThatStands(input),
        [&](const QString& key) {
            input.key = key;
            result = oldtags::CheckOutTagBill(Main(), member, input);
            return result.press;
        });
    if (!answer.told.isEmpty())
        Tell(this, answer.told);
    // Only Pressed goes on to the outcome, because result is filled by the callback.
    switch (answer.step) {
    // Nothing was taken: the dialog stays as it is.
    case PressAnswer::Step::EarlierNotKnown:
    case PressAnswer::Step::SameNotTaken: return 0;
    // The checkout that stands ended the bill or its tag: nothing is left to check out here.
    case PressAnswer::Step::EarlierStands:
    // The dialog is closed here, and the 0 keeps the callers from printing a shoe ticket and
    // accepting a second time.
    case PressAnswer::Step::ChangedNotTaken: accept(); return 0;
    case PressAnswer::Step::Pressed: break;
    }
    // Done is the one outcome that leaves this switch; the refusals tell their reason and return
    // 0, which keeps the dialog and its entries.
    switch (result.outcome) {
    case TagCheckoutOutcome::Done:
        // A member left with a posting whose undo is not covered.
        if (!result.message.isEmpty())
            Tell(this, result.message);
        break;
    case TagCheckoutOutcome::InvalidCash: Tell(this, QStringLiteral("现金金额不正确")); return 0;
    case TagCheckoutOutcome::InvalidVoucher: Tell(this, QStringLiteral("代金券金额不正确")); return 0;
    case TagCheckoutOutcome::InvalidStoredValue: Tell(this, QStringLiteral("储值卡金额不正确")); return 0;
    case TagCheckoutOutcome::InvalidCreditCard: Tell(this, QStringLiteral("信用卡金额不正确")); return 0;
    case TagCheckoutOutcome::InvalidSettleAmount: Tell(this, QStringLiteral("结算金额不正确")); return 0;
    case TagCheckoutOutcome::LinesChanged:
        Tell(this, lobbix::TellPending(QStringLiteral("该账单正有消费输入，请确认是否输入完毕，再结帐。"),
                                       result.memberSidePending, QStringLiteral("结账")));
        return 0;
    case TagCheckoutOutcome::Underpaid: Tell(this, QStringLiteral("支付金额小于结算金额，不能结账")); return 0;
    case TagCheckoutOutcome::NonCashOverpaid:
        Tell(this, lobbix::PaymentRefusalText(lobbix::PaymentCheck::NonCashAboveOwed));
        return 0;
    case TagCheckoutOutcome::RefundAbovePaid:
        Tell(this, lobbix::PaymentRefusalText(lobbix::PaymentCheck::RefundAbovePaid));
        return 0;
    case TagCheckoutOutcome::InsufficientBalance: Tell(this, QStringLiteral("会员卡余额不足，不能支付")); return 0;
    case TagCheckoutOutcome::NotOpen:
        Tell(this,
             lobbix::TellPending(QStringLiteral("该账单已经结帐"), result.memberSidePending, QStringLiteral("结账")));
        return 0;
    case TagCheckoutOutcome::Failed:
        MessageBox(this, lobbix::TellPending(result.message, result.memberSidePending, QStringLiteral("结账")),
                   QStringLiteral("错误"), MB_OK);
        return 0;
    }
    QString failure;
    // Logged just for a void that also settles. The checkout already stands here, so a failed log
    // line is told and 1 is still returned.
    if (settle && input.mode == int(oldtags::TagCheckoutMode::Void)
        && !g_mainGlobal.WriteSystemLog(QStringLiteral("操作退单"), &failure))
        Tell(this, CGlobal::LogNotWrittenText(QStringLiteral("已退单"), failure));
    leftTags = result.leftTags;
    return 1;
}

// Prints a title, one line for each tag and the time of printing: two tags make four lines.
void CDlgGukejiezhang::PrintShoeTicket(const QStringList& tags)
{
    QStringList lines{QStringLiteral("取鞋单")};
    for (const QString& tag : tags)
        lines << QStringLiteral("牌号:") + tag;
    // The workstation's own time, as the ticket always printed it.
    lines << QStringLiteral("打印时间:%1").arg(platform::WorkstationNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    CLPTCtrlEx printer(ReceiptPrinterSettingsOf(AfxGetLobbixApp()));
    printer.m_nMode = 1;
    printer.PrintReceipt(lines);
}

void CDlgGukejiezhang::OnCheckout()
{
    // m_opening is tested because LoadBill has cleared the bill and its amounts until the read
    // ends; UpdateData(true) stops on a refused amount.
    if (m_opening || !UpdateData(true))
        return;
    QStringList left;
    if (!Settle(0, true, left))
        return;
    // Uses the tags the checkout reports as left, not those in the tree.
    PrintShoeTicket(left);
    accept();
}

// Checks out just the typed tag. Whether this also settles the bill depends on whether another
// BOSS tag pays for it.
void CDlgGukejiezhang::OnSingleCheckout()
{
    if (m_opening || !UpdateData(true))
        return;
    // Looked up again in the database, since the tag may have gone out of use since the bill was
    // shown; in that case nothing is done.
    const int tag = TypedTagId();
    if (tag == 0)
        return;
    QStringList left;
    // With 5 as BOSS, tag 7 leaves with settle false and the bill remains for 5 to pay; tag 5
    // itself passes true and settles.
    if (!Settle(tag, !AnotherTagPays(tag), left))
        return;
    // The ticket names the typed tag alone; the reported list in left is not used here.
    PrintShoeTicket({m_strTag});
    accept();
}
