/*
 * Splits a bill by moving hand tags one at a time from it to a new bill. Typing a tag finds its
 * bill and lists the tags on it at the left; OnMove posts the selected tag through m_presses, and
 * Moved carries its item to the right-hand list once the move stands. The moves share
 * m_strNewBillId, so tags moved in a row go to one new bill, until a change of the typed tag
 * clears it. A move is posted when the button is pressed: closing the dialog, accepted or
 * rejected, takes nothing back.
 */
#include "DlgFenchaizd.h"

#include "OldTagBillEdits.h"
#include "OldTagQueries.h"

#include <common/AppContext.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// A list item's plain tag name, as read when the item was made (its text may say "(已走)").
constexpr int kTagNameRole = Qt::UserRole + 1;

CADODatabase& Main()
{
    return *g_mainGlobal.GetConnection();
}

} // namespace

CDlgFenchaizd::CDlgFenchaizd(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("138"));
    setWindowTitle(QStringLiteral("分拆帐单"));
    m_editTag = platform::NumberedEdit(this, 1039);
    platform::LimitGbkBytes(m_editTag, 50);
    m_listFrom = platform::NumberedList(this, 1040, {{QStringLiteral("牌号"), 140}});
    m_listTo = platform::NumberedList(this, 1041, {{QStringLiteral("牌号"), 140}});
    QPushButton* move = platform::NumberedButton(this, 1008, QStringLiteral(">>"));
    connect(m_editTag, &QLineEdit::textChanged, this, &CDlgFenchaizd::OnChangeTag);
    connect(move, &QPushButton::clicked, this, &CDlgFenchaizd::OnMove);
    new platform::DialogKeys(this, [this] { accept(); }, [this] { reject(); });
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("牌号"), this), 0, 0);
    grid->addWidget(m_editTag, 0, 1);
    grid->addWidget(m_listFrom, 1, 0, 1, 2);
    grid->addWidget(move, 1, 2);
    grid->addWidget(m_listTo, 1, 3);
    m_editTag->setFocus();
}

void CDlgFenchaizd::OnChangeTag()
{
    LoadTags();
}

void CDlgFenchaizd::LoadTags()
{
    // Everything tied to the former tag goes first, so a tag not found leaves both lists empty.
    // This runs at each change of the text: typing 12 looks up 1 and then 12.
    m_strBillId.clear();
    m_strNewBillId.clear();
    m_listFrom->clear();
    m_listTo->clear();
    m_strTag = m_editTag->text();
    {
        CADORecordset rs(&Main());
        if (rs.Open(QStringLiteral("SELECT strSpkaidanhao FROM tbl_Base_ShouPai WHERE strSpName=? order by ishoupaiid"),
                    {m_strTag})
            && !rs.IsEOF())
            m_strBillId = rs.FieldString(0);
    }
    if (m_strBillId.isEmpty())
        return;
    CADORecordset rs(&Main());
    if (!rs.Open(QStringLiteral("SELECT ishoupaiid,nstop FROM tbl_Guest_KaiDan_bxlist WHERE strKaiDanID=? "
                                "order by ikdspsyID"),
                 {m_strBillId}))
        return;
    // Tags that have left are listed too, with a suffix in the visible text. The plain name is
    // kept in its own role so that the posting and the log do not carry the suffix.
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const int tag = rs.FieldInt(0);
        const QString name = oldtags::TagName(Main(), tag);
        QString text = name;
        if (rs.FieldInt(1) != 0)
            text += QStringLiteral("(已走)");
        auto* item = new QTreeWidgetItem(m_listFrom, {text});
        item->setData(0, Qt::UserRole, tag);
        item->setData(0, kTagNameRole, name);
    }
}

void CDlgFenchaizd::OnMove()
{
    const QString caption = QStringLiteral("提示");
    QTreeWidgetItem* item = m_listFrom->currentItem();
    if (!item) {
        MessageBox(this, QStringLiteral("请选择需要分拆的牌号"), caption, MB_OK);
        return;
    }
    // One tag has to stay on the bill: of three tags two can be moved, and the third is refused
    // here, before anything is posted. Tags marked as left count as well.
    if (m_listFrom->topLevelItemCount() <= 1) {
        MessageBox(this, QStringLiteral("该帐单已不能分拆"), caption, MB_OK);
        return;
    }
    const int tag = item->data(0, Qt::UserRole).toInt();
    // The new bill is named once, so a move pressed again is the same move.
    if (m_strNewBillId.isEmpty())
        m_strNewBillId = g_mainGlobal.Afx_GetGUIDStr();
    // The desk knows each bill by a tag it holds: one staying on the bill, one moved to the new bill before.
    QString stayingTag;
    for (int row = 0; row < m_listFrom->topLevelItemCount() && stayingTag.isEmpty(); ++row) {
        const QTreeWidgetItem* other = m_listFrom->topLevelItem(row);
        if (other->data(0, Qt::UserRole).toInt() != tag)
            stayingTag = other->data(0, kTagNameRole).toString();
    }
    // Empty on the first move, when no tag has gone to the new bill yet.
    const QString newBillTag =
        m_listTo->topLevelItemCount() > 0 ? m_listTo->topLevelItem(0)->data(0, kTagNameRole).toString() : QString();
    oldtags::BillEditResult result;
    const PressAnswer answer = m_presses.Press(
        &Main(), nullptr, oldtags::SplitContent(m_strBillId, tag, m_strNewBillId),
        oldtags::SplitThatStands(stayingTag, item->data(0, kTagNameRole).toString(), newBillTag),
        [&](const QString& key) {
            result = oldtags::MoveTagToBill(Main(), m_strBillId, tag, m_strNewBillId, g_mainGlobal.m_nzhindex,
                                            platform::WorkstationNow(), key);
            return result.press;
        });
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, caption, MB_OK);
    switch (answer.step) {
    // Nothing was taken: the lists stay as they are.
    case PressAnswer::Step::EarlierNotKnown:
    case PressAnswer::Step::SameNotTaken: return;
    case PressAnswer::Step::EarlierStands: Moved(tag); return;
    // Here the earlier press is the one that stands, not this one. If the move of tag 7 had an
    // unknown outcome and the clerk then presses with tag 9 selected, 7 changes lists and 9 stays
    // where it is, to be pressed again.
    case PressAnswer::Step::ChangedNotTaken:
        Moved(m_nPressedTag);
        m_nPressedTag = 0;
        return;
    case PressAnswer::Step::Pressed: break;
    }
    // Set before the outcomes are sorted, as several of them return early. A tag is kept here just
    // while it is unknown whether its move was posted.
    m_nPressedTag = answer.fate == PressFate::Unknown ? tag : 0;
    switch (result.outcome) {
    case oldtags::BillEditOutcome::Done: break;
    case oldtags::BillEditOutcome::BossCannotLeave:
        MessageBox(this, QStringLiteral("账单中已经有人走了，此人为BOSS，不能分拆账单。"), caption, MB_OK);
        return;
    case oldtags::BillEditOutcome::SplitSettled:
        MessageBox(this, QStringLiteral("账单已经结帐，不能分拆。"), caption, MB_OK);
        return;
    case oldtags::BillEditOutcome::Failed: MessageBox(this, result.message, QStringLiteral("错误"), MB_OK); return;
    default: MessageBox(this, QStringLiteral("该帐单已不能分拆"), caption, MB_OK); return;
    }
    if (!result.message.isEmpty())
        MessageBox(this, result.message, caption, MB_OK);
    Moved(tag);
}

void CDlgFenchaizd::Moved(int tag)
{
    QTreeWidgetItem* item = nullptr;
    for (int row = 0; row < m_listFrom->topLevelItemCount() && !item; ++row)
        if (m_listFrom->topLevelItem(row)->data(0, Qt::UserRole).toInt() == tag)
            item = m_listFrom->topLevelItem(row);
    // The tag may no longer be in the list, for instance after the typed tag changed and the lists
    // were reloaded; then nothing is carried over or logged.
    if (!item)
        return;
    const QString name = item->data(0, kTagNameRole).toString();
    delete item;
    auto* moved = new QTreeWidgetItem(m_listTo, {name});
    moved->setData(0, Qt::UserRole, tag);
    moved->setData(0, kTagNameRole, name);
    QString failure;
    // The entry names the bill the tag came from. The move already stands, so a log entry that
    // fails is reported and the lists keep their new state.
    if (!g_mainGlobal.WriteSystemLog(QStringLiteral("修改登记帐单%1牌号%2").arg(m_strBillId, name), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("牌号已分出"), failure), QStringLiteral("提示"),
                   MB_OK);
}
