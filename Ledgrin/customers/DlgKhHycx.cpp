/*
 * Fits the shared member SMS page to a search by grade: the constructor fills the combo, and
 * ListToRead pairs the member selection with a function that turns each member into cells.
 */
#include <customers/DlgKhHycx.h>

#include <customers/MemberFilters.h>
#include <customers/MemberQueries.h>

#include <platform/OpeningReadControls.h>

#include <QComboBox>

using namespace customers;

CDlgKhHycx::CDlgKhHycx(const CustomerContext& context, QWidget* parent)
    : CMemberSmsPage(context, 166, 1071, QStringLiteral("会员级别"), QStringLiteral("余额"), QStringLiteral("余额"),
                     parent)
{
    // Added before the grades are read, so the page has a valid choice from the start.
    m_combo->addItem(QStringLiteral("全部等级"), 0);
    m_combo->setCurrentIndex(0);
    platform::FillComboWhenRead(m_combo, GradesRead(m_context.memberGlobal));
}

std::optional<CMemberSmsPage::MemberList> CDlgKhHycx::ListToRead()
{
    const int grade = m_combo->currentIndex() < 0 ? 0 : m_combo->currentData().toInt();
    // "%f" writes six decimals: a balance of 12.5 shows as 12.500000.
    return MemberList{MembersOfGrade(grade), [](const MemberRow& member) {
                          return QStringList{member.name, member.number, QString::asprintf("%f", member.balance),
                                             member.mobile};
                      }};
}
