/*
 * Shows a board of technicians and opens a modal dialog for each queue step. The constructor
 * builds the widgets, and the first show runs OnInitDialog, which styles the list and sets its
 * columns. Opening the board reads no rows: they come from technicians::Queue when RefreshQueue
 * runs. Reading and filling are separate callbacks, joined by the vector of QueueRow handed from
 * one to the other. The step dialogs do their own writing and hand nothing back to the board.
 */
#include "DlgJsgl.h"

#include <technicians/DlgGhjs.h>
#include <technicians/DlgJsbd.h>
#include <technicians/DlgJsbz.h>
#include <technicians/DlgJsszQd.h>
#include <technicians/DlgJstz.h>
#include <technicians/TechnicianQueue.h>

#include <common/AppContext.h>
#include <common/ControlLibrary.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/ModalRunner.h>
#include <platform/PressReadNotice.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CDlgJsgl::CDlgJsgl(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("237"));
    setWindowTitle(QStringLiteral("技师管理"));
    m_list = new CDragDropListCtrl(this, 1210);
    m_header = new CCoolHeaderCtrl(m_list);
    m_list->UseHeader(m_header);
    const std::pair<int, const char*> buttons[] = {{1079, "刷新"}, {1211, "报到"},     {1212, "报走"},
                                                   {1213, "起钟"}, {1214, "更换技师"}, {1215, "停钟"}};
    // Paired with buttons by index, so both arrays and the loop's count of 6 must change together:
    // index 4, for instance, joins 1214 to OnChange.
    void (CDlgJsgl::*handlers[])() = {&CDlgJsgl::RefreshQueue, &CDlgJsgl::OnCheckIn, &CDlgJsgl::OnCheckOut,
                                      &CDlgJsgl::OnStart,      &CDlgJsgl::OnChange,  &CDlgJsgl::OnStop};
    auto* row = new QHBoxLayout;
    for (int i = 0; i < 6; ++i) {
        auto* button = new CCoolButton(this, buttons[i].first, QString::fromUtf8(buttons[i].second));
        connect(button, &QPushButton::clicked, this, handlers[i]);
        row->addWidget(button);
        // Index 0 is 刷新. The notice needs that button and the list, and must exist before it is
        // added to the layout below.
        if (i == 0)
            m_reading = new platform::PressReadNotice(this, button, {m_list});
    }
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_reading);
    layout->addWidget(m_list, 1);
    layout->addLayout(row);
    resize(560, 420);
}

void CDlgJsgl::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgJsgl::OnInitDialog()
{
    // A public slot can run before the first show, so the flag is tested here as well as in
    // showEvent; a second call changes nothing.
    if (m_initialised)
        return;
    m_initialised = true;
    m_list->SetExtendedStyle(CDragDropListCtrl::kReportStyles);
    m_header->Set3DFace(0xE2E2E2);
    m_list->SetParent(this);
    m_list->SetBkColor(Qt::white);
    m_list->SetDisableColor(Qt::white);
    m_list->SetColumns({{QStringLiteral("编号"), 120}, {QStringLiteral("状态"), 80}, {QStringLiteral("房间"), 120},
                        {QStringLiteral("剩余"), 180}});
}

// The reading callback captures nothing, so it cannot reach the window's widgets. The second
// callback fills the list from the rows; the last gets a text instead of rows and empties the
// list, so old rows are not taken for current ones.
void CDlgJsgl::RefreshQueue()
{
    varnik::LoadOnPress<std::vector<QueueRow>>(
        m_reading, &g_mainGlobal, MemberContextIfOpen(),
        [](varnik::OpeningDatabases& db) {
            // The time left is by the desk's clock.
            CADODatabase* member = db.MemberOrNull();
            // With no member database the workstation's clock is used, and the times left follow
            // that clock instead.
            const QDateTime now = member ? CGlobal::ReadServerDate(*member) : platform::WorkstationNow();
            // In a snapshot a statement that fails throws: no queue is taken
            // from a read that failed.
            const tablor::ReadSnapshot snapshot(db.Main());
            if (const CAdoError* failure = snapshot.Failure())
                throw *failure;
            return technicians::Queue(db.Main(), now);
        },
        [this](std::vector<QueueRow> queue) {
            m_list->DeleteAllItems();
            int row = 0;
            for (const QueueRow& technician : queue) {
                m_list->InsertItem(row, technician.number);
                // Queue returns technicians on duty, so a state other than idle is shown as 上钟.
                const bool idle = technician.state == static_cast<int>(TechnicianState::Idle);
                m_list->SetItemText(row, 1, idle ? QStringLiteral("空闲") : QStringLiteral("上钟"));
                m_list->SetItemText(row, 2, technician.place);
                m_list->SetItemText(row, 3, technician.remaining);
                // The row keeps the technician's njsIndex, since the number shown need not be
                // unique.
                m_list->SetItemData(row, technician.id);
                ++row;
            }
        },
        [this](const QString&) { m_list->DeleteAllItems(); });
}

void CDlgJsgl::OnCheckIn()
{
    CDlgJsbd dlg(nullptr);
    RunModal(dlg);
}

void CDlgJsgl::OnCheckOut()
{
    CDlgJsbz dlg(nullptr);
    RunModal(dlg);
}

void CDlgJsgl::OnStart()
{
    CDlgJsszQd dlg(nullptr);
    RunModal(dlg);
}

void CDlgJsgl::OnChange()
{
    CDlgGhjs dlg(nullptr);
    RunModal(dlg);
}

void CDlgJsgl::OnStop()
{
    CDlgJstz dlg(nullptr);
    RunModal(dlg);
}
