/*
 * Asks for a hand tag's number and looks up the bill id stored with that tag, directly on the
 * window's thread. The dialog is accepted only once a row was found; an empty entry or a lookup
 * without a row shows a message and keeps it open for another try. A caller therefore reads
 * m_strBillId only after acceptance, since giving up leaves it unchanged.
 */
#include "DlgShuruspbh.h"

#include <common/AppContext.h>
#include <common/Codes.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CDlgShuruspbh::CDlgShuruspbh(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("132"));
    setWindowTitle(QStringLiteral("输入牌号"));
    m_editTag = platform::NumberedEdit(this, 1033);
    platform::LimitGbkBytes(m_editTag, 50);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgShuruspbh::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { reject(); });
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("牌号"), this), 0, 0);
    layout->addWidget(m_editTag, 0, 1);
    layout->addLayout(buttons.layout, 1, 0, 1, 2);
    m_editTag->setFocus();
}

void CDlgShuruspbh::OnOK()
{
    m_strTagNo = m_editTag->text();
    if (m_strTagNo.isEmpty()) {
        MessageBox(this, QStringLiteral("请填写手牌编号"), QStringLiteral("提示"), MB_OK);
        return;
    }
    CADORecordset rs(g_mainGlobal.GetConnection());
    // The order makes the lowest ishoupaiid win if several tags in use share the name. IsEOF is
    // asked only after Open succeeded.
    if (!rs.Open(QStringLiteral("select strSpkaidanhao from tbl_Base_ShouPai where strSpName=? and nSpstate=? "
                                "order by ishoupaiid"),
                 {m_strTagNo, lobbix::Value(lobbix::TagState::InUse)})
        || rs.IsEOF()) {
        MessageBox(this, QStringLiteral("该手牌还没有启用"), QStringLiteral("提示"), MB_OK);
        return;
    }
    m_strBillId = rs.FieldString(0);
    accept();
}
