/*
 * Reads five money sums for one business day and shows each beside its caption. A press takes the
 * date from the picker, turns it into the day's bounds with the shift start, and reads the sums in
 * the background. One index ties together the caption, control number, label and value of a sum. A
 * failed read empties the labels, so the sums of an earlier day are not taken for this one's.
 */
#include "DlgXftj.h"

#include "OldTagQueries.h"

#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/Money.h>
#include <platform/PressReadNotice.h>

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

struct SumControl {
    int id;
    const char16_t* caption;
};
// The order must match the values array in OnCount; changing one alone would put a sum under the
// wrong caption.
constexpr SumControl kSums[5] = {{1190, u"浴资"}, {1077, u"消费"}, {1078, u"已收"}, {1079, u"挂账"}, {1080, u"免单"}};

} // namespace

CDlgXftj::CDlgXftj(QWidget* parent)
    : QDialog(parent)
    , m_dtDate(platform::WorkstationNow())
{
    setObjectName(QStringLiteral("168"));
    setWindowTitle(QStringLiteral("消费统计"));
    m_pickDate = new QDateTimeEdit(this);
    m_pickDate->setObjectName(QStringLiteral("1074"));
    m_pickDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    QPushButton* count = platform::NumberedButton(this, 1067, QStringLiteral("统计"));
    connect(count, &QPushButton::clicked, this, &CDlgXftj::OnCount);
    m_reading = new platform::PressReadNotice(this, count);
    new platform::DialogKeys(this, [this] { OnOK(); }, {});
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("统计日期"), this), 0, 0);
    layout->addWidget(m_pickDate, 0, 1);
    layout->addWidget(count, 0, 2);
    // Row 0 holds the date, so sum i sits on row i + 1: 挂账, at index 3, is on row 4, and the last
    // sum on row 5, just above the notice.
    for (int i = 0; i < 5; ++i) {
        layout->addWidget(new QLabel(QString::fromUtf16(kSums[i].caption), this), i + 1, 0);
        m_labels[i] = new QLabel(QStringLiteral("0"), this);
        m_labels[i]->setObjectName(QString::number(kSums[i].id));
        layout->addWidget(m_labels[i], i + 1, 1);
    }
    layout->addWidget(m_reading, 6, 0, 1, 3);
    resize(300, 220);
    UpdateData(false);
}

void CDlgXftj::UpdateData(bool save)
{
    if (save)
        m_dtDate = m_pickDate->dateTime();
    else
        m_pickDate->setDateTime(m_dtDate);
}

// Enter arrives here through DialogKeys and is swallowed, so the window stays open.
void CDlgXftj::OnOK()
{
}

void CDlgXftj::OnCount()
{
    UpdateData(true);
    const CLobbixApp* app = AfxGetLobbixApp();
    // Only the calendar date is passed on; the time of day that m_dtDate took from the clock plays
    // no part.
    const oldtags::StatisticsDay day =
        oldtags::StatisticsDayOf(m_dtDate.date(), app ? app->m_strShiftStart : QString());
    varnik::ReadOnPress<oldtags::ConsumptionSums>(
        m_reading, &g_mainGlobal, [day](CADODatabase& db) { return oldtags::ConsumptionOf(db, day.after, day.upTo); },
        [this](oldtags::ConsumptionSums sums) {
            const double values[5] = {sums.bathFees, sums.consumption, sums.settled, sums.onAccount, sums.free};
            for (int i = 0; i < 5; ++i)
                m_labels[i]->setText(money::Format(values[i]));
        },
        [this](const QString&) {
            for (QLabel* label : m_labels)
                label->clear();
        });
}
