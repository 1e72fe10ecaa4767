/*
 * Lists the services technicians gave on one date, for one technician number or without one.
 * UpdateData carries the input between the controls and the two public members; OnQuery takes it
 * from there and hands copies to a read that PressReadNotice runs and whose rows it puts in the
 * list. A flag shared with the read tells the closing step whether the technician number was
 * known.
 */
#include "DlgJsszmx.h"

#include "OldTechnicianQueries.h"

#include <common/AppContext.h>
#include <common/ColumnSizes.h>
#include <common/LobbixApp.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/PressReadNotice.h>

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

CDlgJsszmx::CDlgJsszmx(QWidget* parent)
    : QDialog(parent)
    , m_dtDate(platform::WorkstationNow())
{
    setObjectName(QStringLiteral("169"));
    setWindowTitle(QStringLiteral("技师上钟明细"));
    m_editTechnician = platform::NumberedEdit(this, 1078);
    // Limited in GBK bytes, not characters: a Chinese character counts as two.
    platform::LimitGbkBytes(m_editTechnician, columnsize::kNumberName);
    m_pickDate = new QDateTimeEdit(this);
    m_pickDate->setObjectName(QStringLiteral("1081"));
    // Only the date is shown, but the control keeps the time of day as well; OnQuery passes on
    // just the date part.
    m_pickDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // The texts of a row read by OnQuery have to follow the order of these six columns.
    m_list = platform::NumberedList(this, 1080,
                                    {{QStringLiteral("技师编号"), 200},
                                     {QStringLiteral("上钟项目"), 140},
                                     {QStringLiteral("上钟位置"), 120},
                                     {QStringLiteral("客人手牌"), 100},
                                     {QStringLiteral("上钟时间"), 160},
                                     {QStringLiteral("钟数"), 100}});
    QPushButton* query = platform::NumberedButton(this, 1079, QStringLiteral("查询"));
    connect(query, &QPushButton::clicked, this, &CDlgJsszmx::OnQuery);
    m_reading = new platform::PressReadNotice(this, query);
    new platform::DialogKeys(this, [this] { OnOK(); }, {});
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("技师编号"), this), 0, 0);
    layout->addWidget(m_editTechnician, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("日期"), this), 0, 2);
    layout->addWidget(m_pickDate, 0, 3);
    layout->addWidget(query, 0, 4);
    layout->addWidget(m_reading, 1, 0, 1, 5);
    layout->addWidget(m_list, 2, 0, 1, 5);
    resize(860, 420);
    // Shows today's date from m_dtDate. A caller that sets the members after construction has to
    // call UpdateData(false) itself, or the next query overwrites them with what the controls
    // hold.
    UpdateData(false);
}

void CDlgJsszmx::UpdateData(bool save)
{
    if (save) {
        m_strTechnician = m_editTechnician->text();
        m_dtDate = m_pickDate->dateTime();
        return;
    }
    m_editTechnician->setText(m_strTechnician);
    m_pickDate->setDateTime(m_dtDate);
}

void CDlgJsszmx::OnOK()
{
}

void CDlgJsszmx::OnQuery()
{
    // Taken once before the read starts; date and number are then captured by value, so typing
    // during the read does not change the query under way.
    UpdateData(true);
    const CLobbixApp* app = AfxGetLobbixApp();
    // Written by the read's thread before its end, taken on this thread after it.
    auto known = std::make_shared<bool>(true);
    // Both functions hold the flag through the shared_ptr, so it outlives this method's return. It
    // starts as true, so a read that ends without setting it does not report an unknown
    // technician. Without an application object the shift start is passed as an empty text.
    m_reading->FillList(m_list,
                        varnik::OpeningTexts(&g_mainGlobal,
                                             [known, date = m_dtDate.date(),
                                              shiftStart = app ? app->m_strShiftStart : QString(),
                                              technician = m_strTechnician](CADODatabase& db) {
                                                 std::vector<QStringList> rows;
                                                 *known = oldtech::ServiceDetails(db, date, shiftStart, technician,
                                                                                  rows);
                                                 return rows;
                                             }),
                        {}, [this, known] {
                            // An unknown number and a known technician with no lines that day can
                            // both give an empty list; the flag tells them apart.
                            if (!*known)
                                MessageBox(this, QStringLiteral("没有该技师的纪录"), QStringLiteral("提示"), MB_OK);
                        });
}
