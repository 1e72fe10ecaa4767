/*
 * Builds the grade and venue lists and turns the chosen entry back into a filter value. The "all"
 * entry is added and selected before the read starts, so a selection can be asked for at once.
 * Item data ties both halves together: the grade's key, or for venues a flag that marks a real
 * venue.
 */
#include <customers/MemberFilters.h>

#include <customers/MemberQueries.h>
#include <customers/MemberReports.h>

#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/OpeningReadControls.h>
#include <platform/PlainText.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

namespace customers {

QComboBox* GradeFilter(QWidget* page, QHBoxLayout* row, CGlobal* memberGlobal)
{
    QComboBox* combo = platform::NumberedDropList(page, 1043);
    combo->addItem(QStringLiteral("所有等级"), 0);
    combo->setCurrentIndex(0);
    if (memberGlobal)
        platform::FillComboWhenRead(combo, GradesRead(memberGlobal));
    row->addWidget(new QLabel(QStringLiteral("会员等级"), page));
    row->addWidget(combo);
    return combo;
}

QComboBox* VenueFilter(QWidget* page, QHBoxLayout* row, CGlobal* memberGlobal)
{
    QComboBox* combo = platform::NumberedDropList(page, 1044);
    // Item data tells the first entry from a venue of the same text.
    combo->addItem(QStringLiteral("所有分店"), false);
    combo->setCurrentIndex(0);
    if (memberGlobal)
        platform::FillComboWhenRead(combo, std::make_shared<varnik::OpeningResult>(
                                               memberGlobal, [](CADODatabase& db, varnik::ResultRows& rows) {
                                                   // All venues share the key 1, which SelectedVenue
                                                   // reads as true; the venue itself is known by its
                                                   // text.
                                                   for (const QString& venue : CardTransactionVenues(db))
                                                       rows.Add({{venue}, 1});
                                               }));
    row->addWidget(new QLabel(QStringLiteral("分店"), page));
    row->addWidget(combo);
    return combo;
}

std::shared_ptr<platform::RowResult> GradesRead(CGlobal* memberGlobal)
{
    if (!memberGlobal)
        return nullptr;
    return std::make_shared<varnik::OpeningResult>(memberGlobal, [](CADODatabase& db, varnik::ResultRows& rows) {
        for (const MemberGrade& grade : MemberGrades(db))
            rows.Add({{grade.name}, grade.id});
    });
}

int SelectedGrade(const QComboBox* grades)
{
    // No current entry counts as all grades, and so does item data that is not a number, since
    // toInt then gives 0.
    return grades->currentIndex() < 0 ? 0 : grades->currentData().toInt();
}

std::optional<QString> SelectedVenue(const QComboBox* venues)
{
    // An empty text is a real choice here, so "all" is returned as no value and not as an empty
    // string.
    if (venues->currentIndex() < 0 || !venues->currentData().toBool())
        return std::nullopt;
    return platform::CurrentWholeText(venues);
}

} // namespace customers
