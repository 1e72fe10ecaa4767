#include <customers/MemberFilters.h>

#include <customers/MemberQueries.h>
#include <customers/MemberReports.h>

#include <platform/DialogControls.h>
#include <platform/PlainText.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

namespace customers {

QComboBox* GradeFilter(QWidget* page, QHBoxLayout* row, CADODatabase* db)
{
    QComboBox* combo = platform::NumberedDropList(page, 1043);
    combo->addItem(QStringLiteral("所有等级"), 0);
    if (db)
        for (const MemberGrade& grade : MemberGrades(*db))
            combo->addItem(grade.name, grade.id);
    combo->setCurrentIndex(0);
    row->addWidget(new QLabel(QStringLiteral("会员等级"), page));
    row->addWidget(combo);
    return combo;
}

QComboBox* VenueFilter(QWidget* page, QHBoxLayout* row, CADODatabase* db)
{
    QComboBox* combo = platform::NumberedDropList(page, 1044);
    // Item data tells the first entry from a venue of the same text.
    combo->addItem(QStringLiteral("所有分店"), false);
    if (db)
        for (const QString& venue : CardTransactionVenues(*db))
            combo->addItem(venue, true);
    combo->setCurrentIndex(0);
    row->addWidget(new QLabel(QStringLiteral("分店"), page));
    row->addWidget(combo);
    return combo;
}

int SelectedGrade(const QComboBox* grades)
{
    return grades->currentIndex() < 0 ? 0 : grades->currentData().toInt();
}

std::optional<QString> SelectedVenue(const QComboBox* venues)
{
    if (venues->currentIndex() < 0 || !venues->currentData().toBool())
        return std::nullopt;
    return platform::CurrentWholeText(venues);
}

} // namespace customers
