/*
 * Runs the operator account page: a list of accounts and five edit boxes that swap being enabled
 * through EnableEdit. OnAdd and OnModify open the boxes and set m_nMode, which OnSave reads to
 * choose between AddAccount and ModifyAccount; OnCancelEdit drops the edit. Deleting goes by
 * ticked rows, while changing and setting rights go by the selected row. The checks made here
 * decide what the page offers and says; the functions of UserAccounts check again against the
 * database when they write. Each row carries its account number as hidden data, and the number,
 * not the login, is what gets passed on.
 */
#include "DlgYhgl.h"

#include "DlgSystemQxset.h"
#include "UserAccounts.h"

#include <pages/LedgrinApp.h>

#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/OpeningRead.h>
#include <platform/OpeningReadControls.h>

#include <QGridLayout>
#include <QStringList>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Edit(id) finds a box by such a number written as its object name, so a changed number must
// change wherever boxes are looked up.
constexpr int kLogin = 1015;
constexpr int kName = 1016;
constexpr int kPassword = 1010;
constexpr int kMobile = 1018;
constexpr int kFixed = 1019;

// The account number sits in column 0 under Qt::UserRole, put there by SetRow. A null item gives
// 0, which stands for no account.
int AccountOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

void Tell(QWidget* owner, const QString& text)
{
    MessageBox(owner, text, QString(), MB_OK);
}

// Two kinds of refusal are kept apart: the first two texts are for an actor who holds 用户管理 but
// lacks some right the account has, kNoRight for one who does not hold 用户管理 at all. The last two
// concern account 1, which has rules of its own.
const QString kOutrankedModify = QStringLiteral("该用户拥有您没有的权限，不能修改其登陆帐号或口令！");
const QString kOutrankedRights = QStringLiteral("该用户拥有您没有的权限，不能设置权限！");
const QString kNoRight = QStringLiteral("没有用户管理权限");
const QString kAdministratorOnly = QStringLiteral("只有管理员本人可以修改该用户！");
const QString kAdministratorRights = QStringLiteral("该用户不能设置权限！");

} // namespace

CDlgYhgl::CDlgYhgl(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("131"));
    setWindowTitle(QStringLiteral("用户管理"));
    // The numbers given here are the ones Button(id) searches for, so the connects below and
    // EnableEdit depend on them matching.
    const platform::ButtonRow buttons = platform::MakeButtonRow(
        this, {{1012, QStringLiteral("添加")}, {1013, QStringLiteral("修改")}, {1014, QStringLiteral("删除")},
               {1024, QStringLiteral("保存")}, {1017, QStringLiteral("取消")}, {1004, QStringLiteral("权限设置")}});
    connect(buttons.Button(1012), &QPushButton::clicked, this, &CDlgYhgl::OnAdd);
    connect(buttons.Button(1013), &QPushButton::clicked, this, &CDlgYhgl::OnModify);
    connect(buttons.Button(1014), &QPushButton::clicked, this, &CDlgYhgl::OnDelete);
    connect(buttons.Button(1024), &QPushButton::clicked, this, &CDlgYhgl::OnSave);
    connect(buttons.Button(1017), &QPushButton::clicked, this, &CDlgYhgl::OnCancelEdit);
    connect(buttons.Button(1004), &QPushButton::clicked, this, &CDlgYhgl::OnSetRights);

    m_editLogin = platform::NumberedEdit(this, kLogin);
    // The limit counts GBK bytes, not characters: a Chinese character takes two, so 50 bytes hold
    // 25 of them or 50 ASCII letters.
    platform::LimitGbkBytes(m_editLogin, 50);
    m_editName = platform::NumberedEdit(this, kName);
    platform::LimitGbkBytes(m_editName, 50);
    m_editPassword = platform::NumberedEdit(this, kPassword);
    m_editPassword->setEchoMode(QLineEdit::Password);
    m_editMobile = platform::NumberedEdit(this, kMobile);
    platform::LimitGbkBytes(m_editMobile, 50);
    m_editFixed = platform::NumberedEdit(this, kFixed);
    platform::LimitGbkBytes(m_editFixed, 50);

    m_list = platform::NumberedList(this, 1000,
                                    {{QStringLiteral("账号"), 100},
                                     {QStringLiteral("姓名"), 100},
                                     {QStringLiteral("移动电话"), 150},
                                     {QStringLiteral("固定电话"), 150}});

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("登陆帐号"), this), 0, 0);
    fields->addWidget(m_editLogin, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("姓名"), this), 0, 2);
    fields->addWidget(m_editName, 0, 3);
    fields->addWidget(new QLabel(QStringLiteral("登陆口令"), this), 1, 0);
    fields->addWidget(m_editPassword, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("移动电话"), this), 1, 2);
    fields->addWidget(m_editMobile, 1, 3);
    fields->addWidget(new QLabel(QStringLiteral("固定电话"), this), 2, 0);
    fields->addWidget(m_editFixed, 2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons.layout);
    layout->addLayout(fields);
    layout->addWidget(m_list, 1);
    // This must stay last: it goes through the boxes, the buttons and the list, all of which have
    // to exist by then.
    OnInitDialog();
}

// Searches the page's children by object name and gives null when no line edit has that number.
QLineEdit* CDlgYhgl::Edit(int id) const
{
    return findChild<QLineEdit*>(QString::number(id));
}

QPushButton* CDlgYhgl::Button(int id) const
{
    return findChild<QPushButton*>(QString::number(id));
}

// Fills a new row and refreshes an existing one alike, so the cell order and the hidden number are
// set in one place.
void CDlgYhgl::SetRow(QTreeWidgetItem* item, int account, const QString& login, const QString& name,
                      const QString& mobile, const QString& fixed)
{
    item->setText(0, login);
    item->setText(1, name);
    item->setText(2, mobile);
    item->setText(3, fixed);
    item->setData(0, Qt::UserRole, account);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // A fresh item has no check state and would show no check box, so it gets an unticked one. A
    // row refreshed after a change keeps the tick it had.
    if (item->data(0, Qt::CheckStateRole).isNull())
        item->setCheckState(0, Qt::Unchecked);
}

// The page starts in browse mode before the read is begun, since the rows may arrive later than
// this returns.
void CDlgYhgl::OnInitDialog()
{
    EnableEdit(false);
    ReadAccounts();
}

void CDlgYhgl::ReadAccounts()
{
    // The accounts are read off the window's thread and listed once read.
    const QString sql =
        QStringLiteral("select nzhindex,strdlzh,strName,strsj,strphon from tbl_system_zhm order by nzhindex");
    // The callback gets the cells in the order of the column names below, so cell 0 is the login
    // and cell 3 the fixed telephone. nzhindex is the row's key rather than a cell and becomes the
    // hidden account number.
    platform::FillListWhenRead(
        m_list,
        varnik::OpeningRows(&g_mainGlobal, sql, {},
                            {QStringLiteral("strdlzh"), QStringLiteral("strName"), QStringLiteral("strsj"),
                             QStringLiteral("strphon")},
                            QStringLiteral("nzhindex")),
        [this](QTreeWidgetItem* item, const platform::TextRow& row) {
            SetRow(item, int(row.key), row.cells.value(0), row.cells.value(1), row.cells.value(2), row.cells.value(3));
        });
}

// Exactly one side is usable at a time. The list is locked during an edit too, so the row that
// m_nItem points to cannot be changed by a selection or a tick before OnSave uses it.
void CDlgYhgl::EnableEdit(bool edit)
{
    for (QLineEdit* box : {m_editLogin, m_editName, m_editPassword, m_editMobile, m_editFixed})
        box->setEnabled(edit);
    Button(1024)->setEnabled(edit);
    Button(1017)->setEnabled(edit);
    for (int id : {1012, 1004, 1013, 1014})
        Button(id)->setEnabled(!edit);
    m_list->setEnabled(!edit);
}

void CDlgYhgl::ClearEdits()
{
    for (QLineEdit* box : {m_editLogin, m_editName, m_editPassword, m_editMobile, m_editFixed})
        box->clear();
}

// No right is checked here; AddAccount does that on saving and answers NoRight.
void CDlgYhgl::OnAdd()
{
    EnableEdit(true);
    m_nMode = 1;
}

void CDlgYhgl::OnModify()
{
    QTreeWidgetItem* item = m_list->currentItem();
    // In Qt an item can be current without being selected, so both are asked; otherwise a row the
    // user sees as unselected could be opened.
    if (!item || !item->isSelected()) {
        Tell(this, QStringLiteral("请先选中要修改的项！"));
        return;
    }
    const int account = AccountOf(item);
    // Account 1 may be changed only by itself. The attempt is logged here because ModifyAccount,
    // which logs it as well, is not reached when the edit is never opened.
    if (account == kAdministratorAccount && g_mainGlobal.m_nzhindex != kAdministratorAccount) {
        LogRefusal(*g_mainGlobal.GetConnection(), g_mainGlobal.m_nzhindex, QStringLiteral("修改用户admin的信息"));
        Tell(this, kAdministratorOnly);
        return;
    }
    m_nMode = 2;
    // The row is remembered by its position, which OnSave turns back into the item and its account
    // number.
    m_nItem = m_list->indexOfTopLevelItem(item);
    // The login is taken from the list unchanged. ModifyAccount compares it with the stored one,
    // and an untouched login counts as no change.
    m_editLogin->setText(item->text(0));
    m_editName->setText(item->text(1));
    m_editMobile->setText(item->text(2));
    m_editFixed->setText(item->text(3));
    // The stored password is never shown; an empty box keeps it.
    m_editPassword->clear();
    // EnableEdit opens all five boxes, so the locks below have to come after it or they would be
    // undone.
    EnableEdit(true);
    // The login of account 1 is fixed: ModifyAccount writes the same login for it whatever the box
    // holds.
    if (account == kAdministratorAccount)
        m_editLogin->setEnabled(false);
    // Only the name and telephones of an account holding more rights may change.
    if (!MayManage(*g_mainGlobal.GetConnection(), g_mainGlobal.m_nzhindex, account)) {
        // MayManage also answers false when the accounts cannot be read or the actor lacks 用户管理,
        // so the two boxes are locked then as well. ModifyAccount decides afresh on saving.
        m_editLogin->setEnabled(false);
        m_editPassword->setEnabled(false);
    }
}

// Each refusal or failure returns before the EnableEdit(false) at the end, so the page stays in
// edit mode and the user can correct the entry and save again. Only a completed save leaves edit
// mode.
void CDlgYhgl::OnSave()
{
    AccountFields fields{m_editLogin->text(), m_editName->text(), m_editPassword->text(), m_editMobile->text(),
                         m_editFixed->text()};
    // This catches a box with nothing in it. Text that becomes empty once normalised passes here
    // and comes back as EmptyLogin from the functions below.
    if (fields.login.isEmpty()) {
        Tell(this, QStringLiteral("请输入用户名！"));
        m_editLogin->setFocus();
        return;
    }
    CADODatabase& db = *g_mainGlobal.GetConnection();
    if (m_nMode == 1) {
        // AddAccount fills in the number of the new account; it is 0 unless the outcome is Saved.
        int account = 0;
        const AccountOutcome outcome = AddAccount(db, g_mainGlobal.m_nzhindex, fields, account);
        if (outcome == AccountOutcome::EmptyLogin) {
            Tell(this, QStringLiteral("请输入用户名！"));
            m_editLogin->setFocus();
            return;
        }
        if (outcome == AccountOutcome::DuplicateLogin) {
            Tell(this, QStringLiteral("该用户名已经存在！"));
            m_editLogin->clear();
            m_editLogin->setFocus();
            return;
        }
        if (outcome == AccountOutcome::NoRight) {
            Tell(this, kNoRight);
            return;
        }
        // What is left is Failed. A database error has already been reported by AddAccount, so no
        // second message is shown.
        if (outcome != AccountOutcome::Saved)
            return;
        // The list shows the login as stored (normalised).
        fields.login = g_mainGlobal.GetSystemUserName(account);
        // Appending a row by hand is right only if the list is complete. While a read is pending
        // or after one has failed, a single added row would stand in for, or get mixed with,
        // accounts not yet listed.
        if (platform::OpeningReadsPending(m_list) || platform::ListReadFailed(m_list)) {
            // The accounts still being read (or not read) are read again, the new one with them.
            ReadAccounts();
        } else {
            auto* item = new QTreeWidgetItem(m_list);
            SetRow(item, account, fields.login, fields.name, fields.mobile, fields.fixed);
            m_list->setCurrentItem(item);
        }
        ClearEdits();
        m_editLogin->setFocus();
        QString failure;
        // The account is already stored at this point, so a log line that cannot be written does
        // not undo it; the user is told that the account was added but not logged.
        if (!g_mainGlobal.WriteSystemLog(QStringLiteral("添加用户，该用户的用户名为：") + fields.login, &failure))
            Tell(this, CGlobal::LogNotWrittenText(QStringLiteral("用户已添加"), failure));
    } else if (m_nMode == 2) {
        QTreeWidgetItem* item = m_list->topLevelItem(m_nItem);
        // The number comes from the row, not from the login box, so renaming an account still
        // updates the same record.
        const int account = AccountOf(item);
        const AccountOutcome outcome = ModifyAccount(db, g_mainGlobal.m_nzhindex, account, fields);
        if (outcome == AccountOutcome::EmptyLogin) {
            Tell(this, QStringLiteral("请输入用户名！"));
            m_editLogin->setFocus();
            return;
        }
        if (outcome == AccountOutcome::DuplicateLogin) {
            Tell(this, QStringLiteral("该用户名已经存在！"));
            // Unlike when adding, the typed login is left in the box so that it can be amended.
            m_editLogin->setFocus();
            return;
        }
        if (outcome == AccountOutcome::AdministratorOnly) {
            Tell(this, kAdministratorOnly);
            return;
        }
        if (outcome == AccountOutcome::Outranked) {
            Tell(this, kOutrankedModify);
            return;
        }
        if (outcome == AccountOutcome::NoRight) {
            Tell(this, kNoRight);
            return;
        }
        if (outcome != AccountOutcome::Saved)
            return;
        // The login is read back because ModifyAccount may have stored a normalised form of what
        // was typed; the row must show the stored form for the next change to compare equal.
        fields.login = g_mainGlobal.GetSystemUserName(account);
        SetRow(item, account, fields.login, fields.name, fields.mobile, fields.fixed);
        ClearEdits();
        // The position is valid for one edit only; OnModify sets it anew.
        m_nItem = -1;
        QString failure;
        if (!g_mainGlobal.WriteSystemLog(QStringLiteral("更新用户") + fields.login + QStringLiteral("的信息"), &failure))
            Tell(this, CGlobal::LogNotWrittenText(QStringLiteral("用户信息已更新"), failure));
    }
    EnableEdit(false);
}

// Nothing has been written during the edit, so cancelling only has to empty the boxes and return
// to browse mode.
void CDlgYhgl::OnCancelEdit()
{
    EnableEdit(false);
    m_nMode = 0;
    ClearEdits();
}

void CDlgYhgl::OnDelete()
{
    // Deletion goes by ticks, so several accounts can go at once and the selected row plays no
    // part. The items are collected first because rows are removed only after the database has
    // agreed.
    std::vector<QTreeWidgetItem*> ticked;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        if (m_list->topLevelItem(i)->checkState(0) == Qt::Checked)
            ticked.push_back(m_list->topLevelItem(i));
    }
    if (ticked.empty()) {
        Tell(this, QStringLiteral("请选中要删除的项!"));
        return;
    }
    if (MessageBox(this, QStringLiteral("是否真的删除"), QStringLiteral("提示"), MB_YESNO) != IDYES)
        return;
    // The numbers are copied in the order of the ticked rows; DeleteAccounts knows nothing of list
    // items.
    std::vector<int> accounts;
    for (QTreeWidgetItem* item : ticked)
        accounts.push_back(AccountOf(item));
    std::vector<int> refused;
    const AccountOutcome outcome = DeleteAccounts(*g_mainGlobal.GetConnection(), g_mainGlobal.m_nzhindex, accounts, &refused);
    if (outcome == AccountOutcome::NoRight) {
        Tell(this, kNoRight);
        return;
    }
    // One such account stops the whole deletion, so every row stays. The refused numbers are
    // matched back to the ticked rows to name just those that caused it.
    if (outcome == AccountOutcome::Outranked) {
        QStringList logins;
        for (QTreeWidgetItem* item : ticked) {
            if (std::find(refused.begin(), refused.end(), AccountOf(item)) != refused.end())
                logins << item->text(0);
        }
        Tell(this, QStringLiteral("用户") + logins.join(QLatin1Char(',')) + QStringLiteral("拥有您没有的权限，不能删除！"));
        return;
    }
    if (outcome != AccountOutcome::Saved)
        return;
    // One line per account; the desk is told once about those not written.
    QStringList unlogged;
    QString failure;
    // Only now are rows removed. Walking backwards while prepending keeps the message in list
    // order: with A, B and C all unlogged, C, B and A are handled in turn and the text reads
    // A,B,C.
    for (auto it = ticked.rbegin(); it != ticked.rend(); ++it) {
        QTreeWidgetItem* item = *it;
        // DeleteAccounts passes over account 1 and can still answer Saved, so its row must stay
        // and no deletion may be logged for it.
        if (AccountOf(item) == kAdministratorAccount)
            continue;
        // The login is copied out before the item that holds it is destroyed. Deleting a
        // QTreeWidgetItem also takes it out of the list.
        const QString login = item->text(0);
        delete item;
        if (!g_mainGlobal.WriteSystemLog(QStringLiteral("删除用户，该用户的用户名为：") + login, &failure))
            unlogged.prepend(login);
    }
    if (!unlogged.isEmpty())
        Tell(this, CGlobal::LogNotWrittenText(QStringLiteral("用户") + unlogged.join(QLatin1Char(','))
                                                  + QStringLiteral("已删除"),
                                              failure));
}

void CDlgYhgl::OnSetRights()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected()) {
        Tell(this, QStringLiteral("请先选中要设置权限的项！"));
        return;
    }
    CADODatabase& db = *g_mainGlobal.GetConnection();
    const int actor = g_mainGlobal.m_nzhindex;
    if (AccountOf(item) == kAdministratorAccount) {
        // Account 1 holds every right whatever is ticked: no one sets them,
        // and only another account trying it oversteps its rights.
        if (actor != kAdministratorAccount)
            LogRefusal(db, actor, QStringLiteral("设置用户admin的权限"));
        Tell(this, kAdministratorRights);
        return;
    }
    // Refused before the dialog opens. StoreRights repeats the test under the table lock, since
    // rights may change while a dialog is open.
    if (!MayManage(db, actor, AccountOf(item))) {
        LogRefusal(db, actor, QStringLiteral("设置用户") + item->text(0) + QStringLiteral("的权限"));
        // MayManage gives one answer for both causes, so a second question picks the text: holding
        // 用户管理 means that the account outranks the actor, not holding it means no right to manage
        // anyone.
        Tell(this, HoldsUserManagement(db, actor) ? kOutrankedRights : kNoRight);
        return;
    }
    CDlgSystemQxset dialog(this);
    // The dialog is told its account before its initialisation is called by hand, and it lives
    // only as long as this call.
    dialog.m_nAccount = AccountOf(item);
    dialog.OnInitDialog();
    RunModal(dialog);
}
