// The guest rooms' changes read the server's clock before they write
// anything: when that read fails (a lost session on either engine, the
// connection reset on PostgreSQL) nothing is written, one box tells it
// truly, and no date before the venue's day is kept anywhere; the next
// press goes through at the server's time.

#include <TestSupport.h>
#include "RoomCheckoutFixture.h"

#include <rooms/DlgGhbh.h>
#include <rooms/DlgKfMulbjz.h>

#include <tuple>

namespace {

using namespace roomstest;

// The day the venue's rows begin: every date kept is on it or later.
const QDate kVenueDay(2026, 4, 1);

// 换房: the guest of 101 moves to 102.
ClockReadPosting RoomChange(RoomsInstallation& inst)
{
    inst.CheckIn({{QStringLiteral("101"), At(5, 1, 14, 0)}});
    return {ClockOf::Member,
            [] {
                auto dlg = std::make_unique<CDlgGhbh>();
                dlg->OnInitDialog();
                testsupport::Edit(*dlg, 1128)->setText(QStringLiteral("101"));
                testsupport::Edit(*dlg, 1129)->setText(QStringLiteral("102"));
                return dlg;
            },
            [](QDialog& dlg) { As<CDlgGhbh>(dlg).OnChange(); }};
}

// 单个退房: 102 leaves a bill of 101 and 102.
ClockReadPosting SingleCheckout(RoomsInstallation& inst)
{
    inst.CheckIn({{QStringLiteral("101"), At(5, 1, 14, 0)}, {QStringLiteral("102"), At(5, 1, 14, 0)}});
    return {ClockOf::Member,
            [] {
                auto dlg = std::make_unique<CDlgKfMulbjz>();
                dlg->m_strRoom = QStringLiteral("102");
                dlg->OnInitDialog();
                testsupport::AwaitOpeningReads(*dlg);
                return dlg;
            },
            [](QDialog& dlg) { As<CDlgKfMulbjz>(dlg).OnSingleCheckout(); }};
}

struct RoomsClockCase {
    const char* name;
    ClockReadPosting (*posting)(RoomsInstallation&);
};

const RoomsClockCase kCases[] = {
    {"RoomChange", RoomChange},
    {"SingleCheckout", SingleCheckout},
};

class RoomsClockTest : public ::testing::TestWithParam<std::tuple<Engine, NameReadFault, RoomsClockCase>> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(std::get<0>(GetParam())))
            GTEST_SKIP() << "no database for this engine";
    }
    RoomsInstallation m_inst;
};

TEST_P(RoomsClockTest, AClockThatCannotBeReadChangesNothingAndIsToldOnce)
{
    const ClockReadPosting posting = std::get<2>(GetParam()).posting(m_inst);
    ExpectAClockThatCannotBeReadPostsNothing(m_inst, std::get<1>(GetParam()), posting, kVenueDay);
}

INSTANTIATE_CLOCK_READ_TABLE(RoomsClockTest, kCases);

} // namespace
