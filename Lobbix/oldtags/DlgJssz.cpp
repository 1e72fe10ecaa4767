/*
 * Lets the user pick one department and stores its id in the per-user settings. The first show
 * reads all departments, and the tree is built from that one list, each item carrying its id in
 * Qt::UserRole. OnOK writes the current item's id under kRootKey and StoredRoot reads it back,
 * both through FrontDeskProfile, so they reach the same place.
 */
#include "DlgJssz.h"

#include <common/AppContext.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/OpeningReadControls.h>

#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace {

// QSettings takes the slash as a separator: group jishiset, key jishiroot.
const QString kRootKey = QStringLiteral("jishiset/jishiroot");
// A department tree deeper than this is a cycle in nUpperDepID.
constexpr int kDeepestDepartment = 32;

QSettings FrontDeskProfile()
{
    // QSettings cannot be copied or moved; returning the unnamed object directly works because
    // C++17 builds it in place. A named local returned here would not compile.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Lobbix"), QStringLiteral("Lobbix"));
}

} // namespace

CDlgJssz::CDlgJssz(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("153"));
    setWindowTitle(QStringLiteral("技师根目录设置"));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("1017"));
    m_tree->setHeaderHidden(true);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgJssz::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { reject(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree);
    layout->addLayout(buttons.layout);
    resize(300, 360);
}

int CDlgJssz::StoredRoot()
{
    // A stored value that is not a number also comes back as 0.
    return FrontDeskProfile().value(kRootKey, 0).toInt();
}

void CDlgJssz::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgJssz::OnInitDialog()
{
    m_initialised = true;
    m_tree->clear();
    // The departments read at once, the tree built from them.
    varnik::ReadOnOpening<std::vector<oldtech::Department>>(
        m_tree, &g_mainGlobal, [](CADODatabase& db) { return oldtech::AllDepartments(db); },
        [this](std::vector<oldtech::Department> all) {
            m_tree->clear();
            // The top departments are added here, since AddSubDepartments needs a node to hang its
            // items on. They count as depth 0, hence the 1 passed on.
            for (const auto& [id, name] : oldtech::Departments(all, -1)) {
                auto* node = new QTreeWidgetItem(m_tree, {name});
                node->setData(0, Qt::UserRole, id);
                AddSubDepartments(all, node, id, 1);
                node->setExpanded(true);
            }
        },
        [this](const QString& failure) { platform::ShowListReadFailure(m_tree, failure); });
}

void CDlgJssz::AddSubDepartments(const std::vector<oldtech::Department>& all, QTreeWidgetItem* node, int department,
                                 int depth)
{
    // Depths 1 to 32 are filled, which with the top level makes 33.
    if (depth > kDeepestDepartment)
        return;
    for (const auto& [id, name] : oldtech::Departments(all, department)) {
        auto* child = new QTreeWidgetItem(node, {name});
        child->setData(0, Qt::UserRole, id);
        AddSubDepartments(all, child, id, depth + 1);
        child->setExpanded(true);
    }
}

void CDlgJssz::OnOK()
{
    QTreeWidgetItem* selected = m_tree->currentItem();
    if (!selected)
        return;
    const int department = selected->data(0, Qt::UserRole).toInt();
    // 0 is what StoredRoot returns for no choice, so it is not stored as one.
    if (department == 0)
        return;
    // The unnamed settings object ends with this statement, and its destructor sees to any unsaved
    // change.
    FrontDeskProfile().setValue(kRootKey, department);
    accept();
}
