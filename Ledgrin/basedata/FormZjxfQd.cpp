/*
 * Searches consumption items by their initials and emits the key of a double-clicked row. The
 * constructor builds the search box, the tick box and the list, connects them and starts a first
 * search. Each change of the text runs OnSearch, which turns the text and the tick into a LIKE
 * pattern and hands a read to the list. The pattern is worked out before the read starts, so the
 * read itself touches no widget.
 */
#include "FormZjxfQd.h"

#include <pages/LedgrinApp.h>

#include <Tablor/ADORecordset.h>
#include <Tablor/LikePattern.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/OpeningReadControls.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

CFormZjxfQd::CFormZjxfQd(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("187"));
    m_editSearch = platform::NumberedEdit(this, 1035);
    platform::LimitGbkBytes(m_editSearch, 50);
    m_checkMatch = platform::NumberedCheck(this, 1239, QStringLiteral("匹配"));
    // Set before the first OnSearch below, so the opening search already uses the prefix pattern.
    m_checkMatch->setChecked(true);
    m_list = platform::NumberedList(this, 1036,
                                    {{QStringLiteral("编号"), 40}, {QStringLiteral("名称"), 120}, {QStringLiteral("单价"), 80}});
    m_list->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("商品简拼"), this));
    search->addWidget(m_editSearch, 1);
    search->addWidget(m_checkMatch);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(search);
    layout->addWidget(m_list, 1);
    connect(m_editSearch, &QLineEdit::textChanged, this, &CFormZjxfQd::OnSearch);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) { OnDoubleClick(row); });
    // Setting up the box fires no textChanged that reaches OnSearch, so the first fill has to be
    // started by hand.
    OnSearch();
}

void CFormZjxfQd::OnSearch()
{
    // Initials are compared without regard to case, on both engines alike.
    const QString text = m_editSearch->text().toLower();
    // The typed text is a bound value: only the pattern around it is ours.
    const QString pattern = m_checkMatch->isChecked() ? tablor::LikePrefix(text) : tablor::LikeContains(text);
    // Read off the window's thread; a search typed meanwhile replaces it.
    auto read = std::make_shared<varnik::OpeningResult>(&g_mainGlobal, [pattern](CADODatabase& db,
                                                                                 varnik::ResultRows& rows) {
        CADORecordset rs(&db);
        // Both sides are lower case: typing "KL" gives a pattern built from "kl", compared with
        // lower(strxmjp). The escape clause makes the backslash the escape character within the
        // pattern.
        varnik::OpenOrFail(rs,
                           QStringLiteral("SELECT * FROM tbl_base_xfxm WHERE lower(strxmjp) like ? escape '\\' "
                                          "order by nxfxmIndex"),
                           {pattern});
        // The first column is a running number from 0 within this result, not the item's key: the
        // third match shows 2 whatever its nxfxmIndex is. The key travels beside the cells.
        for (int i = 0; !rs.IsEOF(); rs.MoveNext(), ++i)
            rows.Add({{QString::number(i), rs.FieldString(QStringLiteral("strxfxmname")),
                       QString::asprintf("%.02f", rs.FieldFloat(QStringLiteral("fjg")))},
                      rs.FieldInt(QStringLiteral("nxfxmIndex"))});
    });
    // The header's alignment does not reach the cells, so the price cell of each row is aligned as
    // it is filled.
    platform::FillListWhenRead(m_list, std::move(read), [](QTreeWidgetItem* row, const platform::TextRow&) {
        row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    });
}

void CFormZjxfQd::OnDoubleClick(QTreeWidgetItem* row)
{
    if (row)
        emit ItemPicked(row->data(0, Qt::UserRole).toInt());
}
