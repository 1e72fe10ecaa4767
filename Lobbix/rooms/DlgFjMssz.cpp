/*
 * Lists the numbers of the current venue kind with their door-lock numbers and lets one of them be
 * changed. A double click picks a room and switches to edit mode, reading a card fills in the lock
 * number, and saving writes it to strMsbh and to the list row. Saving and cancelling both end in
 * OnCancelEdit, which returns to the list. While a room is edited, m_nIndex holds its database key
 * and m_nItem its row in the list.
 */
#include "DlgFjMssz.h"

#include <rooms/CheckoutKeyCard.h>

#include <common/AppContext.h>
#include <common/Codes.h>
#include <common/ColumnSizes.h>
#include <common/LobbixApp.h>
#include <devices/LockLtkj.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/Gbk.h>
#include <platform/MessageBox.h>
#include <platform/OpeningReadControls.h>

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>
#include <memory>

namespace {

const QString kPrompt = QStringLiteral("提示");
constexpr int kLockNumberBytes = columnsize::kLockNumber;
constexpr int kLockBaud = 9600;

CLobbixApp* App()
{
    return AfxGetLobbixApp();
}

} // namespace

CDlgFjMssz::CDlgFjMssz(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("297"));
    setWindowTitle(QStringLiteral("房间门锁设置"));
    m_list = platform::NumberedList(this, 1354,
                                    {{QStringLiteral("序号"), 100}, {QStringLiteral("房号"), 150},
                                     {QStringLiteral("门锁编号"), 300}});
    m_editRoom = platform::NumberedEdit(this, 1359);
    m_editRoom->setReadOnly(true);
    m_editLockNo = platform::NumberedEdit(this, 1360);
    m_editLockNo->setReadOnly(true);
    platform::LimitGbkBytes(m_editLockNo, kLockNumberBytes);
    const platform::ButtonRow buttons = platform::MakeButtonRow(
        this, {{1048, QStringLiteral("读取")}, {1193, QStringLiteral("保存")}, {1229, QStringLiteral("取消")}});
    m_btnRead = buttons.Button(1048);
    m_btnSave = buttons.Button(1193);
    m_btnCancel = buttons.Button(1229);
    connect(m_btnRead, &QPushButton::clicked, this, &CDlgFjMssz::OnReadCard);
    connect(m_btnSave, &QPushButton::clicked, this, &CDlgFjMssz::OnSave);
    connect(m_btnCancel, &QPushButton::clicked, this, &CDlgFjMssz::OnCancelEdit);
    // A double click anywhere in the list, on a row or not.
    m_list->viewport()->installEventFilter(this);

    auto* fields = new QHBoxLayout;
    fields->addWidget(new QLabel(QStringLiteral("房号"), this));
    fields->addWidget(m_editRoom);
    fields->addWidget(new QLabel(QStringLiteral("门锁编号"), this));
    fields->addWidget(m_editLockNo);
    fields->addLayout(buttons.layout);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(fields);
    resize(600, 420);
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
}

void CDlgFjMssz::UpdateData(bool save)
{
    if (save) {
        m_strRoom = m_editRoom->text();
        m_strLockNo = m_editLockNo->text();
        return;
    }
    m_editRoom->setText(m_strRoom);
    m_editLockNo->setText(m_strLockNo);
}

void CDlgFjMssz::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgFjMssz::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    UpdateData(true);
    m_list->clear();
    // The venue kind is captured by value, so the read does not reach into the dialog. Each row
    // carries nbhIndex beside its three texts; the first text is a running count from 0, not the
    // key.
    platform::FillListWhenRead(
        m_list, std::make_shared<varnik::OpeningResult>(
                    &g_mainGlobal, [venueKind = CurrentVenueKind()](CADODatabase& db, varnik::ResultRows& rows) {
                        CADORecordset rs(&db);
                        varnik::OpenOrFail(rs,
                                           QStringLiteral("select nbhIndex, strbhname, strMsbh from tbl_base_bhsz "
                                                          "where nxtlbIndex=? order by strbhname, nbhIndex"),
                                           {venueKind});
                        for (int row = 0; !rs.IsEOF(); rs.MoveNext(), ++row)
                            rows.Add({{QString::number(row), rs.FieldString(1), rs.FieldString(2)}, rs.FieldInt(0)});
                    }));
    SetEditMode(0);
}

// The enabled state of 保存 is the edit mode itself; no separate flag is kept, so that button must
// only be switched through SetEditMode.
bool CDlgFjMssz::InEditMode() const
{
    return m_btnSave->isEnabled();
}

void CDlgFjMssz::SetEditMode(int edit)
{
    m_btnRead->setEnabled(edit != 0);
    m_btnSave->setEnabled(edit != 0);
    m_btnCancel->setEnabled(edit != 0);
    m_list->setEnabled(edit == 0);
}

void CDlgFjMssz::OnDblclkList()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected()) {
        MessageBox(this, QStringLiteral("请选择房号"), kPrompt, MB_OK);
        return;
    }
    m_nItem = m_list->indexOfTopLevelItem(item);
    m_nIndex = item->data(0, Qt::UserRole).toInt();
    // The room is read again by its key instead of being taken from the list, whose texts date
    // from the opening. If the row is gone or the read fails, edit mode is not entered.
    CADORecordset rs(g_mainGlobal.GetConnection());
    if (rs.Open(QStringLiteral("select strbhname, strMsbh from tbl_base_bhsz where nbhIndex=?"), {m_nIndex})
        && !rs.IsEOF()) {
        m_strRoom = rs.FieldString(0);
        m_strLockNo = rs.FieldString(1);
        UpdateData(false);
        SetEditMode(1);
    }
}

void CDlgFjMssz::OnReadCard()
{
    const CLobbixApp* app = App();
    // The command does nothing, and shows no message, unless the venue has guest rooms and the
    // lock kind is Rfwrcom, the one whose cards are matched to a room by lock number.
    if (!app || !Is(app->m_nVenueKind, lobbix::VenueKind::GuestRooms)
        || !Is(app->m_nLockKind, lobbix::LockKind::Rfwrcom))
        return;
    auto lock = std::make_unique<CLockLtkj>();
    if (!lock->Open(app->m_nLockPort, kLockBaud)) {
        MessageBox(this, QStringLiteral("门锁初始化失败"), kPrompt, MB_OK);
        return;
    }
    std::array<char, 8> track{};
    std::array<char, 10> extra{};
    if (lock->ReadTrack(track.data(), extra.data())) {
        // Trimmed the same way as in CheckoutKeyCard::ReadRoom, so the stored number equals the
        // one a later card read searches for. A track that starts with a zero byte gives an empty
        // number.
        m_strLockNo = CheckoutKeyCard::LockNumberOfTrack(track.data(), int(track.size()));
        m_editLockNo->setText(m_strLockNo);
    } else {
        MessageBox(this, QStringLiteral("读卡失败"), kPrompt, MB_OK);
    }
    if (lock->m_bOpen)
        lock->Close();
}

void CDlgFjMssz::OnSave()
{
    if (!InEditMode())
        return;
    UpdateData(true);
    CADORecordset rs(g_mainGlobal.GetConnection());
    // The list row is changed only when the statement ran, and only if a row still stands at
    // m_nItem.
    if (rs.Open(QStringLiteral("update tbl_base_bhsz set strMsbh=? where nbhIndex=?"),
                {platform::CutGbk(m_strLockNo, kLockNumberBytes), m_nIndex}))
        if (QTreeWidgetItem* item = m_list->topLevelItem(m_nItem))
            item->setText(2, m_strLockNo);
    // Has to come last, as it resets the m_nIndex and m_nItem used above.
    OnCancelEdit();
}

void CDlgFjMssz::OnCancelEdit()
{
    m_strRoom.clear();
    m_strLockNo.clear();
    // 0 is also the position of the first row, so m_nItem cannot tell whether a room is being
    // edited; InEditMode does that.
    m_nItem = 0;
    m_nIndex = 0;
    UpdateData(false);
    SetEditMode(0);
}

bool CDlgFjMssz::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const bool handled = QDialog::eventFilter(watched, event);
        OnDblclkList();
        return handled;
    }
    return QDialog::eventFilter(watched, event);
}

// Empty, so the call handed to DialogKeys in the constructor does not close the dialog.
void CDlgFjMssz::OnOK()
{
}

