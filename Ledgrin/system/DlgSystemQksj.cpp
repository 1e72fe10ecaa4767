/*
 * Asks for a day, has the operator confirm it and passes it to ClearBusinessData, which does the
 * deleting in its own transaction. This page supplies the server's time and the shift start, from
 * which the current business day is worked out, and turns a refusal or an error into a message.
 * The log entry is written after a successful clearing.
 */
#include "DlgSystemQksj.h"

#include "BusinessDataClearing.h"

#include <pages/LedgrinApp.h>

#include <Tablor/AdoError.h>
#include <Varnik/Global.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kPrompt = QStringLiteral("提示");
}

// The picker starts on the workstation's today. While the clocks agree that is not before the
// current business day, so an earlier day must be picked before anything is cleared.
CDlgSystemQksj::CDlgSystemQksj(QWidget* parent)
    : QWidget(parent)
    , m_dtDate(platform::WorkstationNow().date())
{
    setObjectName(QStringLiteral("182"));
    setWindowTitle(QStringLiteral("清空营业数据"));
    m_editDate = new QDateEdit(this);
    m_editDate->setObjectName(QStringLiteral("1101"));
    m_editDate->setCalendarPopup(true);
    QPushButton* clear = platform::NumberedButton(this, 1102, QStringLiteral("清空"));
    connect(clear, &QPushButton::clicked, this, &CDlgSystemQksj::OnClear);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("该操作将清空设置日期之前的营业数据，请谨慎使用。"), this), 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("日期"), this), 1, 0);
    grid->addWidget(m_editDate, 1, 1);
    grid->addWidget(clear, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    UpdateData(false);
}

void CDlgSystemQksj::UpdateData(bool save)
{
    if (save)
        m_dtDate = m_editDate->date();
    else
        m_editDate->setDate(m_dtDate);
}

void CDlgSystemQksj::OnClear()
{
    UpdateData(true);
    const QString day = m_dtDate.toString(QStringLiteral("yyyy-MM-dd"));
    if (MessageBox(this, QStringLiteral("即将清空%1之前的营业数据，请确认！").arg(day), kPrompt, MB_YESNO) != IDYES)
        return;
    const CLedgrinApp* app = AfxGetLedgrinApp();
    // Without the application object the shift is taken to start at 09:00:00.
    const QString shiftStart = app ? app->m_strShiftStart : QStringLiteral("09:00:00");
    try {
        // The current business day is the server's: a clock that cannot be
        // read clears nothing.
        QDateTime now = platform::WorkstationNow();
        g_mainGlobal.GetServerDate(now);
        // With a shift start of 09:00:00 and a server time of Tuesday 08:30 the business day is
        // still Monday: choosing Monday is refused, choosing Sunday clears up to Sunday 23:59:59.
        if (ClearBusinessData(*g_mainGlobal.GetConnection(), m_dtDate, now, shiftStart)
            == ClearingOutcome::CurrentBusinessDay) {
            MessageBox(this, QStringLiteral("不能清空当前营业日的营业数据。"), kPrompt, MB_OK);
            return;
        }
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), QStringLiteral("错误"), MB_OK);
        return;
    }
    QString failure;
    // The data is gone by now, so a failing log entry is reported by itself and the clearing
    // stands.
    if (!g_mainGlobal.WriteSystemLog(QStringLiteral("清空%1之前的营业数据。").arg(day), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("营业数据已清空"), failure), kPrompt, MB_OK);
}
