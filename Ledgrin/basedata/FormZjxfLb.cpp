/*
 * Shows consumption types and their items as a two-level tree and emits an item's key when it is
 * double-clicked. The constructor builds the widgets and starts one read with three callbacks: the
 * first gathers plain rows from the database, the second turns them into tree nodes, the third
 * shows a failure. The callbacks share no state but the vector of types handed from the first to
 * the second. Qt::UserRole on column 0 links the tree to OnDoubleClick, with 0 standing for a
 * type.
 */
#include "FormZjxfLb.h"

#include <pages/LedgrinApp.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/OpeningReadControls.h>

#include <QGroupBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>
#include <vector>

CFormZjxfLb::CFormZjxfLb(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("188"));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("1017"));
    m_tree->setHeaderHidden(true);
    auto* frame = new QGroupBox(this);
    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(m_tree);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* node) { OnDoubleClick(node); });

    // Every type with its items, read in one snapshot off the window's
    // thread: the types, then every item in type order.
    struct Type {
        QString name;
        std::vector<platform::TextRow> items;
    };
    varnik::ReadOnOpening<std::vector<Type>>(
        m_tree, &g_mainGlobal,
        [](CADODatabase& db) {
            std::vector<Type> types;
            // Maps nxfIndex to a position in `types`, not to a pointer, because push_back may move
            // the elements while the vector grows.
            std::map<int, size_t> typeAt;
            for (const platform::TextRow& type :
                 varnik::ReadRows(db, QStringLiteral("SELECT * FROM tbl_base_xflx order by nxfIndex"), {},
                                  {QStringLiteral("strxflxName")}, QStringLiteral("nxfIndex"))) {
                typeAt[int(type.key)] = types.size();
                types.push_back({type.cells.value(0), {}});
            }
            CADORecordset rs(&db);
            varnik::OpenOrFail(rs, QStringLiteral("SELECT * FROM tbl_base_xfxm order by nxfIndex, nxfxmIndex"));
            for (; !rs.IsEOF(); rs.MoveNext()) {
                const auto type = typeAt.find(rs.FieldInt(QStringLiteral("nxfIndex")));
                // An item whose nxfIndex matches no type read above has no node to hang under, so
                // it is skipped.
                if (type == typeAt.end())
                    continue;
                // An item named 绿茶 at 12.5 becomes "绿茶    ￥12.50". The two-string arg fills both
                // places in one pass, so a "%2" inside an item's name stays plain text.
                types[type->second].items.push_back(
                    {{QStringLiteral("%1    ￥%2")
                          .arg(rs.FieldString(QStringLiteral("strxfxmname")),
                               QString::asprintf("%.02f", rs.FieldFloat(QStringLiteral("fjg"))))},
                     rs.FieldInt(QStringLiteral("nxfxmIndex"))});
            }
            return types;
        },
        [this](std::vector<Type> types) {
            m_tree->clear();
            for (const Type& type : types) {
                auto* typeNode = new QTreeWidgetItem(m_tree, QStringList{type.name});
                // The key 0 marks a type node; OnDoubleClick tells types from items by this value
                // alone.
                typeNode->setData(0, Qt::UserRole, 0);
                for (const platform::TextRow& item : type.items) {
                    auto* node = new QTreeWidgetItem(typeNode, item.cells);
                    node->setData(0, Qt::UserRole, item.key);
                }
                typeNode->setExpanded(true);
            }
        },
        [this](const QString& failure) { platform::ShowListReadFailure(m_tree, failure); });
}

void CFormZjxfLb::OnDoubleClick(QTreeWidgetItem* node)
{
    if (!node)
        return;
    const int key = node->data(0, Qt::UserRole).toInt();
    if (key != 0)
        emit ItemPicked(key);
}
