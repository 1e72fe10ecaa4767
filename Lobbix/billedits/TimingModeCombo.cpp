/*
 * Builds the timing mode drop list and converts between its selection and a mode code. The code is
 * read from the item's data but selected by position, so the items must stay in the order of their
 * codes, counted from 0.
 */
#include "TimingModeCombo.h"

#include <common/Codes.h>

#include <platform/DialogControls.h>

#include <QComboBox>

namespace billedits {

QComboBox* TimingModeCombo(QWidget* parent, int id)
{
    using lobbix::TimingMode;
    QComboBox* combo = platform::NumberedDropList(parent, id);
    combo->addItem(QStringLiteral("计时"), lobbix::Value(TimingMode::Timed));
    combo->addItem(QStringLiteral("全天包断"), lobbix::Value(TimingMode::AllDayFlat));
    combo->addItem(QStringLiteral("全天包断计时"), lobbix::Value(TimingMode::AllDayFlatThenTimed));
    combo->addItem(QStringLiteral("分时包断"), lobbix::Value(TimingMode::FlatPerSegment));
    combo->addItem(QStringLiteral("先包断后计时"), lobbix::Value(TimingMode::FlatThenTimed));
    combo->addItem(QStringLiteral("先计时后包断"), lobbix::Value(TimingMode::TimedThenFlat));
    combo->setCurrentIndex(0);
    return combo;
}

int SelectedTimingMode(const QComboBox* combo)
{
    return combo->currentIndex() < 0 ? 0 : combo->currentData().toInt();
}

// With six items, codes 0 to 5 select one; -1 or 6 leaves the current choice.
void SelectTimingMode(QComboBox* combo, int code)
{
    if (code >= 0 && code < combo->count())
        combo->setCurrentIndex(code);
}

} // namespace billedits
