// The installation the tests and the run command start from: settings file,
// both databases and the sample venue, on each engine.

#include <Installation.h>

#include <Schemore/SampleInstallation.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/PasswordHash.h>
#include <platform/Profile.h>

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using testsupport::Engine;

namespace {

int Count(CADODatabase& db, const QString& sql, const QVariantList& params = {})
{
    CADORecordset rs(&db);
    EXPECT_TRUE(rs.Open(sql, params));
    return rs.FieldInt(0);
}

class SchemoreSampleInstallationTest : public ::testing::TestWithParam<Engine> {};

TEST_P(SchemoreSampleInstallationTest, HoldsSettingsBothDatabasesAndTheSampleVenue)
{
    testsupport::TemporaryInstallation installation({GetParam(), 2});
    if (!installation.Available())
        GTEST_SKIP() << "engine not available";
    const QString settings = installation.SettingsPath();
    EXPECT_EQ(GetPrivateProfileInt(QStringLiteral("Install"), QStringLiteral("VenueKind"), 0, settings), 2);
    EXPECT_EQ(QFile::permissions(settings) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // The file that stands for the receipt printer exists, for its owner only.
    const QString receipts = installation.Folder() + QStringLiteral("/receipt-printer.prn");
    EXPECT_EQ(GetPrivateProfileString(QStringLiteral("CTRL"), QStringLiteral("LPTEx"), QString(), settings), receipts);
    ASSERT_TRUE(QFile::exists(receipts));
    EXPECT_EQ(QFile::permissions(receipts) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    // The identity-card region table, read-only, beside the settings.
    const QString regions = installation.Folder() + QStringLiteral("/IDC.db");
    ASSERT_TRUE(QFile::exists(regions));
    EXPECT_EQ(QFile::permissions(regions) & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    CADODatabase main;
    ASSERT_TRUE(main.Open(installation.MainConnectionString()));
    EXPECT_EQ(Count(main, QStringLiteral("select count(*) from tbl_base_bhsz where nxtlbIndex=?"), {1}), 12);
    EXPECT_EQ(Count(main, QStringLiteral("select count(*) from tbl_base_bhsz where nxtlbIndex=?"), {2}), 10);
    // Every number refers to a type of its own venue kind.
    EXPECT_EQ(Count(main, QStringLiteral("select count(*) from tbl_base_bhsz b, tbl_base_leixing t "
                                         "where b.nlxbh=t.nlxbh and b.nxtlbIndex=t.nxtlbIndex")),
              22);
    // Every item refers to a type of its own venue kind.
    EXPECT_EQ(Count(main, QStringLiteral("select count(*) from tbl_base_xfxm x, tbl_base_xflx t "
                                         "where x.nxfIndex=t.nxfIndex and x.nxtlbIndex=t.nxtlbIndex")),
              Count(main, QStringLiteral("select count(*) from tbl_base_xfxm")));

    CADODatabase member;
    ASSERT_TRUE(member.Open(installation.MemberConnectionString()));
    CADORecordset rs(&member);
    ASSERT_TRUE(rs.Open(QStringLiteral("select * from tbl_Member_Manage order by nMemberID")));
    ASSERT_EQ(rs.GetRecordCount(), 2);
    EXPECT_TRUE(platform::VerifyPassword(QStringLiteral("123456"), rs.FieldString(QStringLiteral("strMemberPassword"))));
    EXPECT_DOUBLE_EQ(rs.FieldFloat(QStringLiteral("fRemainMoney")), 1500.0);
}

TEST_P(SchemoreSampleInstallationTest, CounterRowIsUniquePerDayAndVenueKind)
{
    testsupport::TemporaryInstallation installation({GetParam(), 1, false});
    if (!installation.Available())
        GTEST_SKIP() << "engine not available";
    CADODatabase main;
    ASSERT_TRUE(main.Open(installation.MainConnectionString()));
    for (const char* table : {"tbl_jz_kdhscb", "tbl_jz_lshScb"}) {
        const QString insert = QStringLiteral("insert into %1 (dtrq, nxt, nxh) values (?, ?, ?)").arg(table);
        const QDateTime day(QDate(2026, 12, 12), QTime(6, 0));
        std::unique_ptr<CADORecordset>(main.Query(insert, {day, 2, 2}));
        std::unique_ptr<CADORecordset>(main.Query(insert, {day, 1, 2}));
        EXPECT_ANY_THROW(std::unique_ptr<CADORecordset>(main.Query(insert, {day, 2, 2}))) << table;
    }
}

TEST_P(SchemoreSampleInstallationTest, MessagesStayOnThisComputer)
{
    testsupport::TemporaryInstallation installation({GetParam(), 2, false});
    if (!installation.Available())
        GTEST_SKIP() << "engine not available";
    for (const char* key : {"BroadcastAddress", "BroadcastListenAddress"})
        EXPECT_EQ(GetPrivateProfileString(QStringLiteral("Install"), QLatin1String(key), QString(),
                                          installation.SettingsPath()),
                  QStringLiteral("127.0.0.1"))
            << key;
}

TEST_P(SchemoreSampleInstallationTest, TryOutInstallationHasItsDevicesFilesAndAGuest)
{
    testsupport::InstallationSetup setup{GetParam(), 1};
    setup.tryOut = true;
    testsupport::TemporaryInstallation installation(setup);
    if (!installation.Available())
        GTEST_SKIP() << "engine not available";
    const QString settings = installation.SettingsPath();
    const auto key = [&](const char* section, const char* name) {
        return GetPrivateProfileString(QLatin1String(section), QLatin1String(name), QStringLiteral("<absent>"), settings);
    };
    EXPECT_EQ(key("mensuo", "ldms"), QStringLiteral("1"));
    EXPECT_EQ(key("mensuo", "server"), QStringLiteral("(local)"));
    EXPECT_EQ(key("Systemset", "HYKLB"), QStringLiteral("1"));
    EXPECT_EQ(key("Systemset", "HYXTLB"), QString::number(schemore::kTryOutCardCode));
    EXPECT_EQ(key("CTRL", "Dbbh"), QStringLiteral("1"));
    // Printed forms are previewed: the sample has no printer set up.
    EXPECT_EQ(GetPrivateProfileInt(QStringLiteral("SYSTEM"), QStringLiteral("preview"), 0,
                                   installation.Folder() + QStringLiteral("/kflbdjprint.ini")),
              1);
    for (const char* file : {"vqlogo.png", "simcard-dculc.txt"})
        EXPECT_TRUE(QFile::exists(installation.Folder() + QLatin1Char('/') + QLatin1String(file))) << file;

    CADODatabase main;
    ASSERT_TRUE(main.Open(installation.MainConnectionString()));
    CADORecordset room(&main);
    ASSERT_TRUE(room.Open(QStringLiteral("select * from tbl_base_bhsz where strbhname=? and nxtlbIndex=1"),
                          {QString::fromLatin1(schemore::kTryOutRoom)}));
    ASSERT_FALSE(room.IsEOF());
    EXPECT_EQ(room.FieldInt(QStringLiteral("nbhzt")), 1);
    const QString bill = room.FieldString(QStringLiteral("strkdh"));
    EXPECT_EQ(bill.size(), 16);
    EXPECT_EQ(Count(main, QStringLiteral("select count(*) from tbl_jz_kdjl where strkdh=? and nzdzt=0 and nxtlbIndex=1"),
                    {bill}),
              1);
    CADORecordset usage(&main);
    ASSERT_TRUE(usage.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where strkdh=? and nztbz=0"), {bill}));
    ASSERT_EQ(usage.GetRecordCount(), 1);
    EXPECT_EQ(usage.FieldInt(QStringLiteral("nbhIndex")), room.FieldInt(QStringLiteral("nbhIndex")));
    EXPECT_LT(usage.FieldODT(QStringLiteral("dtkssj")), QDateTime::currentDateTime());
    EXPECT_GT(usage.FieldODT(QStringLiteral("dtjssj")), QDateTime::currentDateTime());
    // Every other number stays vacant.
    EXPECT_EQ(Count(main, QStringLiteral("select count(*) from tbl_base_bhsz where nbhzt<>0")), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemoreSampleInstallationTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

} // namespace
