// The bill edits read the server's clock before they write anything: when
// that read fails (a lost session on either engine, the connection reset
// on PostgreSQL) nothing is changed, one box tells it truly, and no date
// before the venue's day is kept anywhere (no bill number of a day long
// gone either); the next press goes through at the server's time.

#include "BillEditsFixture.h"

#include <billedits/DlgCffczd.h>
#include <billedits/DlgCfhbzd.h>

#include <QTreeWidget>

#include <tuple>

namespace {

using namespace billeditstest;

// The day the venue's rows begin: every date kept is on it or later.
const QDate kVenueDay(2026, 4, 1);

// 合并账单: the bill of 003 joins the bill of 001 and 002.
ClockReadPosting Merge(BillEditInstallation& inst)
{
    inst.CheckIn({QStringLiteral("001"), QStringLiteral("002")});
    inst.CheckIn({QStringLiteral("003")});
    return {ClockOf::Member,
            [] {
                auto dlg = std::make_unique<CDlgCfhbzd>();
                dlg->OnInitDialog();
                checkouttest::Edit(*dlg, "1155")->setText(QStringLiteral("001"));
                checkouttest::Edit(*dlg, "1156")->setText(QStringLiteral("003"));
                return dlg;
            },
            [](QDialog& dlg) { As<CDlgCfhbzd>(dlg).OnMerge(); }};
}

// 拆分账单: 002 leaves the bill of 001 and 002 for a bill of its own, whose
// number is taken of the server's business day.
ClockReadPosting Split(BillEditInstallation& inst)
{
    inst.CheckIn({QStringLiteral("001"), QStringLiteral("002")});
    return {ClockOf::Member,
            [] {
                auto dlg = std::make_unique<CDlgCffczd>();
                dlg->OnInitDialog();
                QLineEdit* number = checkouttest::Edit(*dlg, "1149");
                number->setText(QStringLiteral("002"));
                emit number->textEdited(number->text());
                QTreeWidget* stay = dlg->findChild<QTreeWidget*>(QStringLiteral("1159"));
                stay->setCurrentItem(stay->topLevelItem(1));
                stay->topLevelItem(1)->setSelected(true);
                dlg->OnMoveRight();
                return dlg;
            },
            [](QDialog& dlg) { As<CDlgCffczd>(dlg).OnSave(); }};
}

struct BillEditsClockCase {
    const char* name;
    ClockReadPosting (*posting)(BillEditInstallation&);
};

const BillEditsClockCase kCases[] = {
    {"Merge", Merge},
    {"Split", Split},
};

class BillEditsClockTest : public ::testing::TestWithParam<std::tuple<Engine, NameReadFault, BillEditsClockCase>> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(std::get<0>(GetParam())))
            GTEST_SKIP() << "no database for this engine";
    }
    BillEditInstallation m_inst;
};

TEST_P(BillEditsClockTest, AClockThatCannotBeReadChangesNothingAndIsToldOnce)
{
    const ClockReadPosting posting = std::get<2>(GetParam()).posting(m_inst);
    ExpectAClockThatCannotBeReadPostsNothing(m_inst, std::get<1>(GetParam()), posting, kVenueDay);
}

INSTANTIATE_CLOCK_READ_TABLE(BillEditsClockTest, kCases);

} // namespace
