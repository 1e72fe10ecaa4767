/*
 * Fits the shared member SMS page to a birthday search over a chosen number of days. ListToRead
 * works in two steps: BirthdayCandidates selects members in the database, then the row function
 * tests each birthday exactly.
 */
#include <customers/DlgKhSrdx.h>

#include <customers/MemberQueries.h>

#include <Varnik/Global.h>

#include <QComboBox>

using namespace customers;

CDlgKhSrdx::CDlgKhSrdx(const CustomerContext& context, QWidget* parent)
    : CMemberSmsPage(context, 164, 1068, QStringLiteral("日期范围"), QStringLiteral("生日"), QStringLiteral("生日"),
                     parent)
{
    const std::pair<const char*, int> ranges[] = {{"一日之内", 1},  {"二日之内", 2},  {"五日之内", 5},
                                                  {"十日之内", 10}, {"半月之内", 15}, {"一月之内", 31}};
    // The number of days travels as item data, so the captions can change without touching the
    // search.
    for (const auto& [text, days] : ranges)
        m_combo->addItem(QString::fromUtf8(text), days);
    m_combo->setCurrentIndex(0);
}

std::optional<CMemberSmsPage::MemberList> CDlgKhSrdx::ListToRead()
{
    // Today is the member database server's day, as the members' birthdays
    // are kept there.
    QDateTime now = m_context.report.Now();
    m_context.memberGlobal->GetServerDate(now);
    const QDate today = now.date();
    const int days = m_combo->currentIndex() < 0 ? 1 : m_combo->currentData().toInt();
    std::optional<MemberSelection> candidates = BirthdayCandidates(today, days);
    if (!candidates)
        return std::nullopt;
    // Today and days are captured by value, so selection and row test agree even if midnight
    // passes or the combo changes. A missing or unsuitable birthday gives an empty list instead of
    // cells; a birthday of 1980-03-05 shows as 03-05.
    return MemberList{std::move(*candidates), [today, days](const MemberRow& member) -> QStringList {
                          if (!member.birthday.isValid() || !BirthdayWithin(member.birthday.date(), today, days))
                              return {};
                          return {member.name, member.number, member.birthday.toString(QStringLiteral("MM-dd")),
                                  member.mobile};
                      }};
}
