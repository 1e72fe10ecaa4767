/*
 * Counts the guests who entered for two ranges at once, a business day and a freely chosen period,
 * and shows each answer as text in its own label. A press copies the pickers into the members,
 * derives the day's bounds from the chosen date and the shift start, and hands both ranges to one
 * background read. Both answers return as one pair, so the labels change together. UpdateData is
 * the exchange between the members a caller sees and the pickers.
 */
#include "DlgRkTj.h"

#include "OldTagQueries.h"

#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/PlainText.h>
#include <platform/PressReadNotice.h>

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

QDateTimeEdit* Picker(QWidget* parent, int id, const QString& format)
{
    auto* picker = new QDateTimeEdit(parent);
    picker->setObjectName(QString::number(id));
    picker->setDisplayFormat(format);
    return picker;
}

QLabel* Static(QWidget* parent, int id, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::number(id));
    return label;
}

} // namespace

// The period starts out as today 09:30:00 to 17:00:00 by the workstation's clock, and the date as
// the current moment, of which the picker shows only the day.
CDlgRkTj::CDlgRkTj(QWidget* parent)
    : QDialog(parent)
    , m_dtDate(platform::WorkstationNow())
    , m_dtPeriodStart(platform::WorkstationNow().date(), QTime(9, 30, 0))
    , m_dtPeriodEnd(platform::WorkstationNow().date(), QTime(17, 0, 0))
{
    setObjectName(QStringLiteral("167"));
    setWindowTitle(QStringLiteral("入客统计"));
    m_pickDate = Picker(this, 1063, QStringLiteral("yyyy-MM-dd"));
    m_pickStart = Picker(this, 1064, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_pickEnd = Picker(this, 1068, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_labelPeriod = Static(this, 1071, QStringLiteral("0人"));
    m_labelDay = Static(this, 1061, QString());
    QPushButton* count = platform::NumberedButton(this, 1067, QStringLiteral("统计"));
    connect(count, &QPushButton::clicked, this, &CDlgRkTj::OnCount);
    m_reading = new platform::PressReadNotice(this, count);
    new platform::DialogKeys(this, [this] { OnOK(); }, {});
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("日期"), this), 0, 0);
    layout->addWidget(m_pickDate, 0, 1);
    layout->addWidget(count, 0, 2);
    layout->addWidget(m_labelDay, 1, 0, 1, 3);
    layout->addWidget(new QLabel(QStringLiteral("时间段"), this), 2, 0);
    layout->addWidget(m_pickStart, 2, 1);
    layout->addWidget(m_pickEnd, 2, 2);
    layout->addWidget(m_labelPeriod, 3, 0, 1, 3);
    layout->addWidget(m_reading, 4, 0, 1, 3);
    resize(460, 160);
    // Runs last because it writes through the three pickers, which are null until created above.
    UpdateData(false);
}

void CDlgRkTj::UpdateData(bool save)
{
    if (save) {
        m_dtDate = m_pickDate->dateTime();
        m_dtPeriodStart = m_pickStart->dateTime();
        m_dtPeriodEnd = m_pickEnd->dateTime();
        return;
    }
    m_pickDate->setDateTime(m_dtDate);
    m_pickStart->setDateTime(m_dtPeriodStart);
    m_pickEnd->setDateTime(m_dtPeriodEnd);
}

// DialogKeys sends Enter here; the body stays empty so that Enter while editing a date neither
// closes the window nor starts a count.
void CDlgRkTj::OnOK()
{
}

void CDlgRkTj::OnCount()
{
    UpdateData(true);
    const CLobbixApp* app = AfxGetLobbixApp();
    const oldtags::StatisticsDay day =
        oldtags::StatisticsDayOf(m_dtDate.date(), app ? app->m_strShiftStart : QString());
    // The day's counts and the period's, read together.
    using Counts = std::pair<QString, QString>;
    // The bounds are captured by value: the read runs off the window's thread, when OnCount's
    // locals may be gone and the members may have changed.
    varnik::ReadOnPress<Counts>(
        m_reading, &g_mainGlobal,
        [day, start = m_dtPeriodStart, end = m_dtPeriodEnd](CADODatabase& db) {
            return Counts{oldtags::EntranceCounts(db, day.after, day.upTo), oldtags::EntranceCounts(db, start, end)};
        },
        [this](Counts counts) {
            // The ticket kinds' names are the venue's own texts.
            platform::SetPlainText(m_labelDay, counts.first);
            platform::SetPlainText(m_labelPeriod, counts.second);
        },
        [this](const QString&) {
            // Counts of an earlier press must not stay beside dates they were not read for.
            m_labelDay->clear();
            m_labelPeriod->clear();
        });
}
