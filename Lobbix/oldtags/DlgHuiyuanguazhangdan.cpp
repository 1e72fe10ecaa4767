/*
 * Lists the member recharges still on account and passes the chosen one to CDlgCzgzjz to be
 * settled. The first show runs OnInitDialog, which queries; a query empties the list, reads from
 * the main and member databases through LoadOnPress and adds the rows when the result arrives.
 * Each row keeps its record id in Qt::UserRole, and that id is all OnSettle hands on. A finished
 * settlement leads back to OnQuery, so the list is rebuilt from the databases rather than edited.
 */
#include "DlgHuiyuanguazhangdan.h"

#include "DlgCzgzjz.h"
#include "OnAccountRecharge.h"

#include <common/AppContext.h>

#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/Money.h>
#include <platform/PressReadNotice.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

CDlgHuiyuanguazhangdan::CDlgHuiyuanguazhangdan(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("180"));
    setWindowTitle(QStringLiteral("会员挂账账单"));
    m_list = platform::NumberedList(this, 1056,
                                    {{QStringLiteral("时间"), 200},
                                     {QStringLiteral("会员"), 200},
                                     {QStringLiteral("金额"), 140}});
    const platform::ButtonRow buttons =
        platform::MakeButtonRow(this, {{1045, QStringLiteral("查询")}, {1048, QStringLiteral("反结账")}});
    connect(buttons.Button(1045), &QPushButton::clicked, this, &CDlgHuiyuanguazhangdan::OnQuery);
    connect(buttons.Button(1048), &QPushButton::clicked, this, &CDlgHuiyuanguazhangdan::OnSettle);
    m_btnSettle = buttons.Button(1048);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { reject(); });
    m_notice = new platform::PressReadNotice(this, buttons.Button(1045), {m_btnSettle});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_notice);
    layout->addWidget(m_list);
    layout->addLayout(buttons.layout);
    resize(580, 380);
}

void CDlgHuiyuanguazhangdan::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window gets a show event each time it is shown again, for instance after being hidden; the
    // flag keeps the opening query to the first one.
    if (!m_initialised)
        OnInitDialog();
}

void CDlgHuiyuanguazhangdan::OnInitDialog()
{
    m_initialised = true;
    OnQuery();
}

void CDlgHuiyuanguazhangdan::OnOK()
{
}

QString CDlgHuiyuanguazhangdan::GetMemberName(int memberId)
{
    // Reads on the calling thread, so the member connection must be open.
    return oldtags::MemberNameOf(*g_memberGlobal.GetConnection(), memberId);
}

void CDlgHuiyuanguazhangdan::OnQuery()
{
    // Emptied before the read starts: no row of the previous result can be settled meanwhile, and
    // after a failure the list stays empty.
    m_list->clear();
    varnik::LoadOnPress<std::vector<oldtags::OnAccountRechargeRow>>(
        m_notice, &g_mainGlobal, &g_memberGlobal,
        [](varnik::OpeningDatabases& db) { return oldtags::OpenOnAccountRecharges(db.Main(), db.Member()); },
        [this](std::vector<oldtags::OnAccountRechargeRow> rows) {
            for (const oldtags::OnAccountRechargeRow& row : rows) {
                auto* item = new QTreeWidgetItem(
                    m_list, {platform::FormatDateTime(row.time), row.memberName, money::Format(row.amount)});
                item->setData(0, Qt::UserRole, row.recordId);
            }
            // Undoes the switch-off that an earlier failed query left behind.
            m_btnSettle->setEnabled(true);
        },
        [this](const QString& failure) {
            // Nothing read, nothing to settle.
            m_btnSettle->setEnabled(false);
            MessageBox(this, failure, QStringLiteral("错误"), MB_OK);
        });
}

void CDlgHuiyuanguazhangdan::OnSettle()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item) {
        MessageBox(this, QStringLiteral("请选择账单"), QStringLiteral("提示"), MB_OK);
        return;
    }
    CDlgCzgzjz settlement;
    settlement.m_nRecordId = item->data(0, Qt::UserRole).toInt();
    // A record that is gone makes the list outdated even though nothing was settled, so it is read
    // again too; a plain cancel keeps the list as it is.
    if (RunModal(settlement) == IDOK || settlement.m_bRecordGone)
        OnQuery();
}
