/*
 * Turns one dirty number vacant per confirmation and stays open for the next. OnOK copies the
 * field into m_strNumber through UpdateData, runs a single conditional update, and judges by the
 * count of rows changed whether the number was dirty. The log line is written after the update, so
 * a log failure is told but the cleaning stands. UpdateData(false) at the end writes m_strNumber
 * back, which empties the field after a success and leaves it as typed after a refusal.
 */
#include "DlgQjfj.h"

#include <rooms/RoomDialogs.h>

#include <common/AppContext.h>
#include <common/Codes.h>
#include <common/ColumnSizes.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace roomdialogs;

CDlgQjfj::CDlgQjfj(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("236"));
    setWindowTitle(QStringLiteral("清洁房间"));
    m_editNumber = platform::NumberedEdit(this, 1144);
    // The limit counts GBK bytes, not characters: a digit takes one and a Chinese character two,
    // so 房12 uses four.
    platform::LimitGbkBytes(m_editNumber, columnsize::kNumberName);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("清洁"), QStringLiteral("关闭"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("编号"), this));
    row->addWidget(m_editNumber, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons.layout);
    resize(280, 110);
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgQjfj::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &CDlgQjfj::OnCancel);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
}

bool CDlgQjfj::UpdateData(bool save)
{
    if (save)
        m_strNumber = m_editNumber->text();
    else
        m_editNumber->setText(m_strNumber);
    return true;
}

void CDlgQjfj::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgQjfj::OnInitDialog()
{
    m_initialised = true;
    m_editNumber->setFocus();
}

void CDlgQjfj::OnOK()
{
    UpdateData(true);
    if (m_strNumber.isEmpty()) {
        MessageBox(this, QStringLiteral("请输入编号"), kPrompt, MB_OK);
        m_editNumber->setFocus();
        return;
    }
    // Only a number that is still dirty is made vacant.
    CADORecordset rs(g_mainGlobal.GetConnection());
    long cleaned = 0;
    try {
        // The old state sits in the where clause, so test and change are one statement: if two
        // desks clean the same number, only one of them gets a row changed.
        rs.Execute(QStringLiteral("update tbl_base_bhsz set nbhzt=? where strbhname=? and nbhzt=? and nxtlbIndex=?"),
                   {lobbix::Value(lobbix::NumberState::Vacant), m_strNumber, lobbix::Value(lobbix::NumberState::Dirty),
                    VenueKind()},
                   &cleaned);
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), kPrompt, MB_OK);
        m_editNumber->setFocus();
        return;
    }
    // No row changed covers a number that is unknown, of another venue kind, or not dirty; the
    // message is the same for these.
    if (cleaned < 1) {
        MessageBox(this, QStringLiteral("该编号状态不正确"), kPrompt, MB_OK);
    } else {
        QString failure;
        if (!g_mainGlobal.WriteSystemLog(QStringLiteral("清洁编号%1").arg(m_strNumber), &failure))
            MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("编号%1已清洁").arg(m_strNumber), failure),
                       kPrompt, MB_OK);
        m_strNumber.clear();
    }
    m_editNumber->setFocus();
    UpdateData(false);
}

void CDlgQjfj::OnCancel()
{
    reject();
}
