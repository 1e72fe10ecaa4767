/*
 * Shows one account's rights as a tree of check boxes and stores the ticks. The opener sets
 * m_nAccount and calls OnInitDialog, which reads the rights dictionary and two rights texts, the
 * edited account's and the desk account's; when they arrive, BuildTree makes the items. The edited
 * account's text decides the ticks, the desk account's decides which boxes can be changed. OnSave
 * collects the ticked numbers from the items and leaves the final decision to StoreRights, whose
 * outcome closes the dialog or keeps it open.
 */
#include "DlgSystemQxset.h"

#include <pages/LedgrinApp.h>

#include <Tablor/AdoError.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/OpeningReadControls.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

CDlgSystemQxset::CDlgSystemQxset(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("158"));
    setWindowTitle(QStringLiteral("权限设置"));
    m_editUser = platform::NumberedEdit(this, 1016);
    m_editUser->setReadOnly(true);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("1083"));
    m_tree->setHeaderHidden(true);
    m_tree->setStyleSheet(QStringLiteral("QTreeWidget { background: white; }"));
    const platform::ButtonRow buttons = platform::MakeButtonRow(this, {{1001, QStringLiteral("保存")}});
    m_save = buttons.Button(1001);
    connect(m_save, &QPushButton::clicked, this, &CDlgSystemQxset::OnSave);
    // Enter does nothing; Esc and the close box end without saving.
    new platform::DialogKeys(this, nullptr, [this] { reject(); });

    auto* user = new QHBoxLayout;
    user->addWidget(new QLabel(QStringLiteral("用户"), this));
    user->addWidget(m_editUser, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(user);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons.layout);
    resize(460, 520);
}

namespace {

// What the tree is built from, read in one snapshot.
struct RightsRead {
    QString userName;
    std::vector<RightNode> rights;
    QString granterRights; // strqx of the account at the desk
    QString accountRights; // strqx of the account whose rights are set
};

// Whether an account with rights text `rights` holds `right`, as
// CGlobal::GetUserPodedom answers it.
bool Holds(int account, const QString& rights, int right)
{
    // Account 1 holds every right, whatever its text says.
    if (account == 1)
        return true;
    // Rights count from 1 and text positions from 0. With the text "101", rights 1 and 3 are held
    // and right 2 is not; right 4 lies past the end and counts as not held. The size is tested
    // before at() because at() must not be given a position outside the text.
    return right >= 1 && rights.size() >= right && rights.at(right - 1) == QLatin1Char('1');
}

} // namespace

void CDlgSystemQxset::OnInitDialog()
{
    // BuildTree appends items and counts them up, so the tree and the count start from nothing on
    // each call.
    m_tree->clear();
    m_nNodeCount = 0;
    m_rights.clear();
    // Nothing is saved before the rights are shown.
    m_save->setEnabled(false);
    // The first function reads and touches no member: both account numbers are copied into it,
    // since it runs off the window's thread. The second takes the result into the members and the
    // tree, the third shows a failure and leaves 保存 disabled.
    varnik::ReadOnOpening<RightsRead>(
        m_tree, &g_mainGlobal,
        [account = m_nAccount, granter = g_mainGlobal.m_nzhindex](CADODatabase& db) {
            RightsRead read;
            // An account that does not exist yields an empty text, which holds no right unless the
            // account is 1. The name is filled in just for the caller that passes a place for it.
            const auto rightsOf = [&db](int who, QString* name) {
                CADORecordset rs(&db);
                varnik::OpenOrFail(rs, QStringLiteral("SELECT * FROM tbl_system_zhm where nzhindex=?"), {who});
                if (rs.IsEOF())
                    return QString();
                if (name)
                    *name = rs.FieldString(QStringLiteral("strName"));
                return rs.FieldString(QStringLiteral("strqx"));
            };
            read.accountRights = rightsOf(account, &read.userName);
            read.granterRights = rightsOf(granter, nullptr);
            read.rights = LoadRights(db);
            return read;
        },
        [this](RightsRead read) {
            m_strUserName = read.userName;
            m_editUser->setText(m_strUserName);
            m_rights = std::move(read.rights);
            m_granterRights = read.granterRights;
            m_accountRights = read.accountRights;
            // The members above must be set first, as BuildTree reads them; 保存 is enabled last,
            // once the ticks are there to be collected.
            BuildTree(nullptr, 0);
            m_save->setEnabled(true);
        },
        [this](const QString& failure) {
            m_editUser->setPlaceholderText(platform::ReadFailedEntryText());
            m_editUser->setToolTip(failure);
            platform::ShowListReadFailure(m_tree, failure);
        });
}

// Adds the rights whose parent is `parentRight`, each followed by its own children through
// recursion; the first call uses 0 for the top level. Every call scans the whole of m_rights, so a
// parent may stand after its children in the list. A right whose chain of parents does not lead to
// 0 gets no item.
void CDlgSystemQxset::BuildTree(QTreeWidgetItem* parent, int parentRight)
{
    const int granter = g_mainGlobal.m_nzhindex;
    for (const RightNode& right : m_rights) {
        // A right that is its own parent is skipped. A row with number 0 and parent 0 would
        // otherwise match at the top level, call BuildTree with 0 again and recurse without end.
        if (right.parent != parentRight || right.number == parentRight)
            continue;
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        ++m_nNodeCount;
        item->setText(0, right.name);
        // The number kept here is what ItemOf searches for and OnSave collects.
        item->setData(0, Qt::UserRole, right.number);
        const bool held = Holds(granter, m_granterRights, right.number);
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        if (held)
            flags |= Qt::ItemIsUserCheckable;
        else
            flags &= ~Qt::ItemIsEnabled;
        item->setFlags(flags);
        // The tick follows the edited account even when the box is disabled, so OnSave still
        // collects a right the desk account may not change.
        item->setCheckState(0, Holds(m_nAccount, m_accountRights, right.number) ? Qt::Checked : Qt::Unchecked);
        BuildTree(item, right.number);
        item->setExpanded(true);
    }
}

QTreeWidgetItem* CDlgSystemQxset::ItemOf(int right) const
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toInt() == right)
            return *it;
    }
    return nullptr;
}

void CDlgSystemQxset::OnSave()
{
    // The rights not read yet, or not read at all, are never stored.
    if (!m_save->isEnabled())
        return;
    std::set<int> ticked;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if ((*it)->checkState(0) == Qt::Checked)
            ticked.insert((*it)->data(0, Qt::UserRole).toInt());
    }
    // The ticks go with the full list of rights, so StoreRights can tell an unticked right from
    // one the dictionary does not have.
    const AccountOutcome outcome
        = StoreRights(*g_mainGlobal.GetConnection(), g_mainGlobal.m_nzhindex, m_nAccount, m_rights, ticked);
    // These refusals close the dialog as cancelled after their message. An outcome without a text
    // here, other than Saved, leaves it open with its ticks and writes no log entry.
    const QString refusal = outcome == AccountOutcome::Outranked ? QStringLiteral("该用户拥有您没有的权限，不能设置权限！")
                            : outcome == AccountOutcome::NoRight ? QStringLiteral("没有用户管理权限")
                            : outcome == AccountOutcome::AdministratorOnly ? QStringLiteral("该用户不能设置权限！")
                                                                           : QString();
    if (!refusal.isEmpty()) {
        MessageBox(this, refusal, QString(), MB_OK);
        reject();
        return;
    }
    if (outcome != AccountOutcome::Saved)
        return;
    QString failure;
    // The rights are stored at this point, so the dialog ends with OK even when the log entry
    // fails.
    if (!g_mainGlobal.WriteSystemLog(QStringLiteral("修改权限"), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("权限已修改"), failure), QString(), MB_OK);
    accept();
}
