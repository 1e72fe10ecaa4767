/*
 * Finds guests by name, identity number or room and lists their stays page by page. m_nMode has to
 * be set before the first show or query, because OnInitDialog applies it to the title and the last
 * column only once. OnQuery copies the edits into the members and gives the pager a result that
 * reads through bills::ReadGuestStays.
 */
#include "DlgCxZdkr.h"

#include <bills/BillsDesk.h>
#include <bills/FrontDeskQueries.h>

#include <common/AppContext.h>
#include <common/ColumnSizes.h>
#include <rooms/RoomReportControls.h>

#include <Varnik/Global.h>
#include <Varnik/QueryResult.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/ResultList.h>
#include <platform/RowList.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgCxZdkr::CDlgCxZdkr(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("277"));
    setWindowTitle(QStringLiteral("住店客人查询"));
    m_editName = platform::NumberedEdit(this, 1277);
    m_editId = platform::NumberedEdit(this, 1278);
    m_editRoom = platform::NumberedEdit(this, 1302);
    // Counted in GBK bytes, where a Chinese character takes two, so the limit matches the column
    // and not the number of characters.
    platform::LimitGbkBytes(m_editName, columnsize::kGuestName);
    platform::LimitGbkBytes(m_editId, columnsize::kIdNumber);
    platform::LimitGbkBytes(m_editRoom, columnsize::kNumberName);
    m_list = platform::NumberedRowList(this, 1279,
                                       {{QStringLiteral("姓名"), 120}, {QStringLiteral("证件类型"), 80},
                                        {QStringLiteral("证件号码"), 100}, {QStringLiteral("家庭住址"), 140},
                                        {QStringLiteral("房间号"), 100}, {QStringLiteral("入住时间"), 150},
                                        {QStringLiteral("预离时间"), 150}});
    // OnQuery passes the same page size to ReadGuestStays; change the two together.
    m_pager = new platform::ResultList(m_list, roomreport::kListPage);
    QPushButton* query = platform::NumberedButton(this, 1045, QStringLiteral("查询"));
    connect(query, &QPushButton::clicked, this, &CDlgCxZdkr::OnQuery);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("客人姓名"), this));
    top->addWidget(m_editName);
    top->addWidget(new QLabel(QStringLiteral("证件号码"), this));
    top->addWidget(m_editId);
    top->addWidget(new QLabel(QStringLiteral("房号"), this));
    top->addWidget(m_editRoom);
    top->addWidget(query);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    resize(900, 520);
}

// Set up before the base class handles the show, so the title and the last column already fit the
// mode.
void CDlgCxZdkr::showEvent(QShowEvent* event)
{
    OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgCxZdkr::OnInitDialog()
{
    // Without this guard a later show or query would run UpdateData(false) again and overwrite
    // what the operator has typed since.
    if (m_initialised)
        return;
    m_initialised = true;
    setWindowTitle(m_nMode == 0 ? QStringLiteral("客人查询") : QStringLiteral("客史查询"));
    // Columns count from 0, so 6 is the last of the seven.
    m_list->Rows()->SetHeader(6, m_nMode == 0 ? QStringLiteral("预离时间") : QStringLiteral("离店时间"));
    UpdateData(false);
}

void CDlgCxZdkr::UpdateData(bool save)
{
    if (save) {
        m_strGuestName = m_editName->text();
        m_strIdNumber = m_editId->text();
        m_strRoom = m_editRoom->text();
    } else {
        m_editName->setText(m_strGuestName);
        m_editId->setText(m_strIdNumber);
        m_editRoom->setText(m_strRoom);
    }
}

void CDlgCxZdkr::OnQuery()
{
    // Comes before the edits are read: on a first call it copies values a caller put in the
    // members to the edits, which UpdateData(true) would otherwise replace with empty text.
    OnInitDialog();
    UpdateData(true);
    // One filled field is enough; with all three empty nothing would narrow the search.
    if (m_strGuestName.isEmpty() && m_strIdNumber.isEmpty() && m_strRoom.isEmpty()) {
        MessageBox(this, QStringLiteral("请输入客人信息"), QStringLiteral("提示"), MB_OK);
        return;
    }
    // The conditions are captured by value, which ties the result to this press whatever is typed
    // afterwards.
    m_pager->Show(std::make_unique<varnik::QueryResult>(
        &g_mainGlobal, [kind = bills::VenueKind(), mode = m_nMode, name = m_strGuestName, id = m_strIdNumber,
                        room = m_strRoom](CADODatabase& db, varnik::ResultRows& rows) {
            bills::ReadGuestStays(db, kind, mode, name, id, room, roomreport::kListPage, rows);
        }));
}

// Does nothing, so Enter neither starts a query nor closes the dialog.
void CDlgCxZdkr::OnOK()
{
}

// Catches both Enter keys before QDialog can turn them into a click on its default button.
void CDlgCxZdkr::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOK();
        return;
    }
    QDialog::keyPressEvent(event);
}
