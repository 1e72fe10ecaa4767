// The back office's login starts in the user field on a first start (no
// last user in the profile) and in 口令 once a user is proposed.

#include "../BackOfficeFixture.h"

#include <app/DlgLogin.h>

#include <QLineEdit>
#include <QSettings>

#include <ostream>

#include <gtest/gtest.h>

namespace {

struct FocusCase {
    const char* name;
    const char* lastUser; // nullptr: a first start
    const char* focused;
};

void PrintTo(const FocusCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoginFocusTest : public ::testing::TestWithParam<FocusCase> {};

TEST_P(LoginFocusTest, StartsInTheFieldToTypeFirst)
{
    backoffice::BackOffice office;
    if (!office.Available())
        GTEST_SKIP();
    QSettings profile(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ledgrin"),
                      QStringLiteral("Ledgrin"));
    if (GetParam().lastUser)
        profile.setValue(QStringLiteral("system/lastuser"), QString::fromUtf8(GetParam().lastUser));
    else
        profile.remove(QStringLiteral("system/lastuser"));
    profile.sync();

    CDlgLogin dialog;
    dialog.show();
    EXPECT_EQ(dialog.focusWidget(), dialog.findChild<QLineEdit*>(QString::fromUtf8(GetParam().focused)));
}

INSTANTIATE_TEST_SUITE_P(Starts, LoginFocusTest,
                         ::testing::Values(FocusCase{"firstStart", nullptr, "1003"},
                                           FocusCase{"lastUserProposed", "admin", "1004"}),
                         [](const ::testing::TestParamInfo<FocusCase>& info) { return std::string(info.param.name); });

} // namespace
