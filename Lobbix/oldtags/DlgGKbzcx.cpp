/*
 * Finds hand tags by a piece of the guest's remark. OnQuery copies the typed text to m_strRemark,
 * stops on an empty one and gives the read to varnik::ReadOnPress; its callbacks then fill or
 * empty the read-only result field.
 */
#include "DlgGKbzcx.h"

#include "OldTagQueries.h"

#include <common/AppContext.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/PressReadNotice.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int kRemarkBytes = 1000; // tbl_Guest_KaiDan_Record.strBeiZhu
}

CDlgGKbzcx::CDlgGKbzcx(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("157"));
    setWindowTitle(QStringLiteral("顾客备注查询"));
    m_editRemark = platform::NumberedEdit(this, 1016);
    // The limit counts GBK bytes, not characters: a Chinese character takes two, so 1000 bytes
    // hold at most 500 of them.
    platform::LimitGbkBytes(m_editRemark, kRemarkBytes);
    m_editResult = platform::NumberedEdit(this, 1039);
    m_editResult->setReadOnly(true);
    QPushButton* query = platform::NumberedButton(this, 1045, QStringLiteral("查询"));
    connect(query, &QPushButton::clicked, this, &CDlgGKbzcx::OnQuery);
    m_reading = new platform::PressReadNotice(this, query);
    // Enter and Esc close it, as the platform dialog does.
    new platform::DialogKeys(this, [this] { accept(); }, {});
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("备注"), this), 0, 0);
    layout->addWidget(m_editRemark, 0, 1);
    layout->addWidget(query, 0, 2);
    layout->addWidget(new QLabel(QStringLiteral("牌号"), this), 1, 0);
    layout->addWidget(m_editResult, 1, 1, 1, 2);
    layout->addWidget(m_reading, 2, 0, 1, 3);
    resize(360, 100);
    m_editRemark->setFocus();
}

void CDlgGKbzcx::UpdateData(bool save)
{
    if (save)
        m_strRemark = m_editRemark->text();
    else
        m_editRemark->setText(m_strRemark);
}

void CDlgGKbzcx::OnQuery()
{
    UpdateData(true);
    // The text is not trimmed, so a single space passes this check and is searched for.
    if (m_strRemark.isEmpty()) {
        MessageBox(this, QStringLiteral("请填写查询内容！"), QStringLiteral("提示"), MB_OK);
        return;
    }
    // The read takes its own copy of the remark because it runs off the window's thread; the
    // controls are touched just in the two callbacks.
    varnik::ReadOnPress<QString>(
        m_reading, &g_mainGlobal, [remark = m_strRemark](CADODatabase& db) { return oldtags::TagsByRemark(db, remark); },
        [this](QString tags) { m_editResult->setText(tags); }, [this](const QString&) { m_editResult->clear(); });
}
