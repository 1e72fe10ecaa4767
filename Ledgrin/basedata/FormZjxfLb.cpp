#include "FormZjxfLb.h"

#include <pages/LedgrinApp.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <QGroupBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>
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

    std::vector<std::pair<int, QString>> types;
    {
        CADORecordset rs(g_mainGlobal.GetConnection());
        if (rs.Open(QStringLiteral("SELECT * FROM tbl_base_xflx order by nxfIndex"))) {
            for (; !rs.IsEOF(); rs.MoveNext())
                types.emplace_back(rs.FieldInt(QStringLiteral("nxfIndex")), rs.FieldString(QStringLiteral("strxflxName")));
        }
    }
    for (const auto& [key, name] : types) {
        auto* typeNode = new QTreeWidgetItem(m_tree, QStringList{name});
        typeNode->setData(0, Qt::UserRole, 0);
        CADORecordset rs(g_mainGlobal.GetConnection());
        if (rs.Open(QStringLiteral("SELECT * FROM tbl_base_xfxm where nxfIndex=? order by nxfxmIndex"), {key})) {
            for (; !rs.IsEOF(); rs.MoveNext()) {
                auto* node = new QTreeWidgetItem(
                    typeNode, QStringList{QStringLiteral("%1    ￥%2")
                                              .arg(rs.FieldString(QStringLiteral("strxfxmname")),
                                                   QString::asprintf("%.02f", rs.FieldFloat(QStringLiteral("fjg"))))});
                node->setData(0, Qt::UserRole, rs.FieldInt(QStringLiteral("nxfxmIndex")));
            }
        }
        typeNode->setExpanded(true);
    }
}

void CFormZjxfLb::OnDoubleClick(QTreeWidgetItem* node)
{
    if (!node)
        return;
    const int key = node->data(0, Qt::UserRole).toInt();
    if (key != 0)
        emit ItemPicked(key);
}
