// The one reader and writer of a database section of global.dll, and the
// connection string it makes: every key survives the trip, the TLS keys
// reach the string, keys it does not know stay in the file.

#include <TestSupport.h>

#include <Tablor/ConnectionString.h>
#include <Tablor/DatabaseSettings.h>

#include <platform/Profile.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test runs on a fresh fixture object, so it gets its own temporary folder, and the file in
// it does not exist until the test's first write. QTemporaryDir removes the folder again when the
// fixture is destroyed, so no settings leak from one test into the next.
class DatabaseSettingsTest : public ::testing::Test {
protected:
    QString File() const { return QDir(m_folder.path()).filePath(QStringLiteral("global.dll")); }
    // Reads one key straight from the file, past DatabaseSettings::Read. A key misnamed alike in
    // Read and Write would still survive the round trip, and only a raw look by name shows it. The
    // fallback text makes a key that was not found stand out in a failed comparison.
    QString Key(const char* section, const char* key) const
    {
        return GetPrivateProfileString(QLatin1String(section), QLatin1String(key), QStringLiteral("<absent>"), File());
    }

    QTemporaryDir m_folder;
};

// The password and the certificate path contain a semicolon, and the password a double quote as
// well. These characters have a meaning in connection strings, so a value written there without
// quoting would be cut short: p;w"1 would end after the p. Keep them when changing the sample.
tablor::DatabaseSettings Venue()
{
    tablor::DatabaseSettings settings;
    settings.provider = QStringLiteral("PostgreSQL");
    settings.server = QStringLiteral("127.0.0.10:5433");
    settings.database = QStringLiteral("jdglsystem");
    settings.user = QStringLiteral("venue");
    settings.password = QStringLiteral("p;w\"1");
    settings.sslMode = QStringLiteral("verify-full");
    settings.sslRootCert = QStringLiteral("/etc/venue-suite/root;ca.crt");
    return settings;
}

} // namespace

TEST_F(DatabaseSettingsTest, WhatIsWrittenIsReadBackAndOtherKeysStay)
{
    // Both foreign keys go in before Write, one in the section it is about to fill and one in
    // another section, so a Write that replaced the section or the whole file would lose them.
    ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("jdgl"), QStringLiteral("Extra"), QStringLiteral("kept"), File()));
    ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("CTRL"), QStringLiteral("ComEx"), QStringLiteral("COM3"), File()));
    ASSERT_TRUE(Venue().Write(File(), QStringLiteral("jdgl")));
    // Compares whole objects. A new field must also get a value in Venue(), since one left empty
    // there would compare equal even if Write skipped it.
    EXPECT_EQ(tablor::DatabaseSettings::Read(File(), QStringLiteral("jdgl")), Venue());
    EXPECT_EQ(Key("jdgl", "SSLMODE"), QStringLiteral("verify-full"));
    EXPECT_EQ(Key("jdgl", "Extra"), QStringLiteral("kept"));
    EXPECT_EQ(Key("CTRL", "ComEx"), QStringLiteral("COM3"));
    // It holds a password: readable by its owner only.
    EXPECT_EQ(QFile::permissions(File()) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
}

TEST_F(DatabaseSettingsTest, UnsetOptionalKeysAreNotWrittenAndAnEmptiedOneGoes)
{
    tablor::DatabaseSettings settings = Venue();
    // The first write puts the two TLS keys into the file, so the second has something to remove.
    // Skipping empty values is not enough: the old verify-full would stay and be read back.
    ASSERT_TRUE(settings.Write(File(), QStringLiteral("hygl")));
    settings.sslMode.clear();
    settings.sslRootCert.clear();
    ASSERT_TRUE(settings.Write(File(), QStringLiteral("hygl")));
    // QStringList compares in order, so this fixes the sequence of the keys as well as the absence
    // of the TLS ones.
    EXPECT_EQ(platform::ProfileKeys(QStringLiteral("hygl"), File()),
              QStringList({"DATASERVER", "DATA", "USER", "PASSWORD", "PROVIDER"}));
    // A missing section reads as empty texts.
    EXPECT_EQ(tablor::DatabaseSettings::Read(File(), QStringLiteral("jdgl")), tablor::DatabaseSettings());
}

TEST(DatabaseSettingsConnectionTest, CarriesEveryValueExactly)
{
    const tablor::DatabaseSettings settings = Venue();
    const auto parsed = tablor::ConnectionString::Parse(settings.ConnectionString());
    // Must stop the test here, because the lines below dereference the optional.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->ProviderKind(), tablor::Provider::PostgreSQL);
    EXPECT_EQ(parsed->Value(QStringLiteral("Data Source")), settings.server);
    EXPECT_EQ(parsed->Value(QStringLiteral("Initial Catalog")), settings.database);
    EXPECT_EQ(parsed->Value(QStringLiteral("User ID")), settings.user);
    EXPECT_EQ(parsed->Value(QStringLiteral("Password")), settings.password);
    EXPECT_EQ(parsed->Value(QStringLiteral("SSL Mode")), settings.sslMode);
    EXPECT_EQ(parsed->Value(QStringLiteral("Root Certificate")), settings.sslRootCert);
    // Where it goes, for a message: never the password.
    EXPECT_EQ(parsed->Location(),
              QStringLiteral("PostgreSQL，服务器 127.0.0.10:5433，数据库 jdglsystem，sslmode verify-full"));

    // Without TLS keys the string names none.
    tablor::DatabaseSettings plain = settings;
    plain.sslMode.clear();
    plain.sslRootCert.clear();
    // No remaining value contains these letters, not even PostgreSQL, so a match could only come
    // from a key name.
    EXPECT_FALSE(plain.ConnectionString().contains(QStringLiteral("SSL"), Qt::CaseInsensitive));
}

// The keys a section leaves empty although its engine cannot connect
// without them, and whether the file holds the section at all.
struct MissingKeysCase {
    // Becomes the last part of the test's name, so it must be unique and use only letters, digits
    // and underscores.
    const char* name;
    const char* provider;
    const char* server;
    const char* database;
    const char* user;
    // Uses the key names of the file, not those of the connection string, and the order counts:
    // DATA comes before USER.
    QStringList missing;
};

class DatabaseSettingsMissingKeysTest : public ::testing::TestWithParam<MissingKeysCase> {};

TEST_P(DatabaseSettingsMissingKeysTest, NamesTheKeysItsEngineCannotDoWithout)
{
    tablor::DatabaseSettings settings;
    settings.provider = QString::fromUtf8(GetParam().provider);
    settings.server = QString::fromUtf8(GetParam().server);
    settings.database = QString::fromUtf8(GetParam().database);
    settings.user = QString::fromUtf8(GetParam().user);
    EXPECT_EQ(tablor::MissingDatabaseKeys(settings.ConnectionString()), GetParam().missing);
}

// An empty provider is treated like SQLite, which needs only DATA, while PostgreSQL needs USER
// too. Two spaces count as no DATA at all. For an unknown provider the list is empty although
// every value is, so an empty list does not prove that a connection can be made.
INSTANTIATE_TEST_SUITE_P(
    Sections, DatabaseSettingsMissingKeysTest,
    ::testing::Values(MissingKeysCase{"sqliteComplete", "SQLite", "", "jdgl", "", {}},
                      MissingKeysCase{"sqliteByDefault", "", "", "jdgl", "", {}},
                      MissingKeysCase{"sqliteInAFolder", "SQLite", "/srv/venue", "jdgl", "", {}},
                      MissingKeysCase{"sqliteWithoutData", "", "", "", "", {"DATA"}},
                      MissingKeysCase{"sqliteDataBlank", "SQLite", "", "  ", "", {"DATA"}},
                      MissingKeysCase{"postgresComplete", "PostgreSQL", "db.venue:5433", "jdgl", "venue", {}},
                      // An empty server is this computer.
                      MissingKeysCase{"postgresWithoutServer", "PostgreSQL", "", "jdgl", "venue", {}},
                      MissingKeysCase{"postgresServerBlank", "PostgreSQL", "  ", "jdgl", "venue", {}},
                      MissingKeysCase{"postgresWithoutData", "PostgreSQL", "db.venue", "", "venue", {"DATA"}},
                      MissingKeysCase{"postgresWithoutUser", "PostgreSQL", "db.venue", "jdgl", "", {"USER"}},
                      MissingKeysCase{"postgresWithoutAny", "PostgreSQL", "", "", "", {"DATA", "USER"}},
                      MissingKeysCase{"unknownProvider", "Oracle", "", "", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatabaseSettingsTest, ASectionIsWrittenOnceTheFileHoldsAKeyOfIt)
{
    // Nothing has been written yet, so this asks about a file that does not exist.
    EXPECT_FALSE(tablor::DatabaseSettings::IsWritten(File(), QStringLiteral("jdgl")));
    ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("hygl"), QStringLiteral("DATA"), QStringLiteral("hygl_vovu"),
                                          File()));
    EXPECT_FALSE(tablor::DatabaseSettings::IsWritten(File(), QStringLiteral("jdgl")));
    EXPECT_TRUE(tablor::DatabaseSettings::IsWritten(File(), QStringLiteral("hygl")));
    // The value is a null string, yet the section must count as written afterwards: the presence
    // of a key decides, not its text.
    ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("jdgl"), QStringLiteral("DATA"), QString(), File()));
    EXPECT_TRUE(tablor::DatabaseSettings::IsWritten(File(), QStringLiteral("jdgl")));
}
