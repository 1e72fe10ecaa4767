// The installation the tests and the run command start from: settings file,
// both databases and the sample venue, on each engine.

#include <Installation.h>
#include <OtherUser.h>
#include <TestSupport.h>

#include <Schemore/SampleInstallation.h>
#include <Schemore/SchemaProcedure.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/ConnectionString.h>
#include <Tablor/SessionLock.h>

#include <platform/MessageBox.h>
#include <platform/PasswordHash.h>
#include <platform/Profile.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>

using testsupport::Engine;

namespace {

// Returns the first column of the first row, which suits the count(*) queries passed here. A
// failed open is recorded with EXPECT because ASSERT returns from a void function only, so the
// caller's comparison still runs afterwards.
int Count(CADODatabase& db, const QString& sql, const QVariantList& params = {})
{
    CADORecordset rs(&db);
    EXPECT_TRUE(rs.Open(sql, params));
    return rs.FieldInt(0);
}

// Made by the schema tool's own code each time, never copied: these tests
// are about what it makes.
testsupport::InstallationSetup FromSchema(Engine engine, int venueKind, bool sampleVenue = true)
{
    // The three values fill the leading members in order and tryOut keeps its default. A test that
    // wants the try-out installation sets that flag on the returned setup.
    testsupport::InstallationSetup setup{engine, venueKind, sampleVenue};
    setup.fromSchema = true;
    return setup;
}

// The fixture holds no state: each test builds its own installation from the engine given by
// GetParam(), so nothing one test writes reaches another.
class SchemoreSampleInstallationTest : public ::testing::TestWithParam<Engine> {};

TEST_P(SchemoreSampleInstallationTest, HoldsSettingsBothDatabasesAndTheSampleVenue)
{
    // The venue kind is 2 and the sample venue is left on by default, which the counts of both
    // kinds further down rely on.
    testsupport::TemporaryInstallation installation(FromSchema(GetParam(), 2));
    // GTEST_SKIP returns from the function it stands in, so this check is repeated in each test
    // body instead of being moved to a helper.
    if (!installation.Available())
        GTEST_SKIP() << "engine not available";
    const QString settings = installation.SettingsPath();
    // The fallback 0 differs from the expected 2, so a missing key or settings file fails here.
    EXPECT_EQ(GetPrivateProfileInt(QStringLiteral("Install"), QStringLiteral("VenueKind"), 0, settings), 2);
    // Masking leaves just the two bits in question: a 0600 file gives the empty set, while 0644
    // would leave both and fail.
    EXPECT_EQ(QFile::permissions(settings) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // The file that stands for the receipt printer exists, for its owner only.
    const QString receipts = installation.Folder() + QStringLiteral("/receipt-printer.prn");
    EXPECT_EQ(GetPrivateProfileString(QStringLiteral("CTRL"), QStringLiteral("LPTEx"), QString(), settings), receipts);
    // This has to be an ASSERT: Qt reports no permissions for a file that does not exist, so the
    // mask check below would pass without a file.
    ASSERT_TRUE(QFile::exists(receipts));
    EXPECT_EQ(QFile::permissions(receipts) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    // The identity-card region table, read-only, beside the settings.
    const QString regions = installation.Folder() + QStringLiteral("/IDC.db");
    ASSERT_TRUE(QFile::exists(regions));
    // The owner's write bit is in the mask too, so a 0600 file would fail here although it
    // satisfied the checks above.
    EXPECT_EQ(QFile::permissions(regions) & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    CADODatabase main;
    ASSERT_TRUE(main.Open(installation.MainConnectionString()));
    // The sample fills both venue kinds whatever kind the installation was made for: 12 numbers of
    // kind 1 and 10 of kind 2. Their sum is the 22 the join below must return; a number without a
    // matching type would drop out of it, and a type listed twice would count its numbers double.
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
    // The order matters: the password and the money below are read from the row the recordset
    // stands on after opening, which is the member with the lowest nMemberID.
    ASSERT_TRUE(rs.Open(QStringLiteral("select * from tbl_Member_Manage order by nMemberID")));
    ASSERT_EQ(rs.GetRecordCount(), 2);
    // The stored hash has a salt of its own, so it cannot be compared with a fixed text; the
    // password has to be verified against it.
    EXPECT_TRUE(platform::VerifyPassword(QStringLiteral("123456"), rs.FieldString(QStringLiteral("strMemberPassword"))));
    EXPECT_DOUBLE_EQ(rs.FieldFloat(QStringLiteral("fRemainMoney")), 1500.0);
}

TEST_P(SchemoreSampleInstallationTest, CounterRowIsUniquePerDayAndVenueKind)
{
    testsupport::TemporaryInstallation installation(FromSchema(GetParam(), 1, false));
    if (!installation.Available())
        GTEST_SKIP() << "engine not available";
    CADODatabase main;
    ASSERT_TRUE(main.Open(installation.MainConnectionString()));
    for (const char* table : {"tbl_jz_kdhscb", "tbl_jz_lshScb"}) {
        // The table name is put in with arg() because a bound parameter can stand for a value but
        // not for an identifier; the row's values stay parameters.
        const QString insert = QStringLiteral("insert into %1 (dtrq, nxt, nxh) values (?, ?, ?)").arg(table);
        const QDateTime day(QDate(2026, 12, 12), QTime(6, 0));
        // The temporary unique_ptr frees the recordset at the end of the statement, so none is
        // still open when the next insert runs. An exception from this insert or the next one
        // fails the test.
        std::unique_ptr<CADORecordset>(main.Query(insert, {day, 2, 2}));
        // Same day and same nxh as the row before, with nxt 1 instead of 2: this must be accepted,
        // which shows that the day alone is not the unique key.
        std::unique_ptr<CADORecordset>(main.Query(insert, {day, 1, 2}));
        // Repeats the first row exactly, so the database itself has to reject it. The table's name
        // is added to the message because the loop runs the same check on two tables.
        EXPECT_ANY_THROW(std::unique_ptr<CADORecordset>(main.Query(insert, {day, 2, 2}))) << table;
    }
}

TEST_P(SchemoreSampleInstallationTest, MessagesStayOnThisComputer)
{
    testsupport::TemporaryInstallation installation(FromSchema(GetParam(), 2, false));
    if (!installation.Available())
        GTEST_SKIP() << "engine not available";
    // Both keys must be written out as the loopback address. A missing key reads as an empty
    // string and fails, so a program's built-in default cannot stand in for it.
    for (const char* key : {"BroadcastAddress", "BroadcastListenAddress"})
        EXPECT_EQ(GetPrivateProfileString(QStringLiteral("Install"), QLatin1String(key), QString(),
                                          installation.SettingsPath()),
                  QStringLiteral("127.0.0.1"))
            << key;
}

TEST_P(SchemoreSampleInstallationTest, TryOutInstallationHasItsDevicesFilesAndAGuest)
{
    testsupport::InstallationSetup setup = FromSchema(GetParam(), 1);
    // Has to be set before the installation is constructed from the setup. With venue kind 1 here,
    // the queries below look at nxtlbIndex=1.
    setup.tryOut = true;
    testsupport::TemporaryInstallation installation(setup);
    if (!installation.Available())
        GTEST_SKIP() << "engine not available";
    const QString settings = installation.SettingsPath();
    // The fallback text keeps a missing key apart from one that is present but empty, and it shows
    // up in the failure message. The lambda holds settings by reference, so it must not outlive
    // this test body.
    const auto key = [&](const char* section, const char* name) {
        return GetPrivateProfileString(QLatin1String(section), QLatin1String(name), QStringLiteral("<absent>"), settings);
    };
    EXPECT_EQ(key("mensuo", "ldms"), QStringLiteral("1"));
    EXPECT_EQ(key("mensuo", "server"), QStringLiteral("(local)"));
    EXPECT_EQ(key("Systemset", "HYKLB"), QStringLiteral("1"));
    // Compared through the schema tool's own constant, so a changed card code needs no change
    // here.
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
    // The fields read below need a current row, so the test stops here if the room was not found.
    ASSERT_FALSE(room.IsEOF());
    EXPECT_EQ(room.FieldInt(QStringLiteral("nbhzt")), 1);
    // This bill number ties the guest's records together: the room's row carries it, one open row
    // of tbl_jz_kdjl must have it, and so must one row of tbl_jz_kdbhsyb. Its length is checked
    // first, since an empty bill would make the later lookups meaningless.
    const QString bill = room.FieldString(QStringLiteral("strkdh"));
    EXPECT_EQ(bill.size(), 16);
    EXPECT_EQ(Count(main, QStringLiteral("select count(*) from tbl_jz_kdjl where strkdh=? and nzdzt=0 and nxtlbIndex=1"),
                    {bill}),
              1);
    CADORecordset usage(&main);
    ASSERT_TRUE(usage.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where strkdh=? and nztbz=0"), {bill}));
    ASSERT_EQ(usage.GetRecordCount(), 1);
    // Closes the circle: the usage row found through the bill must point back to the room the bill
    // was read from.
    EXPECT_EQ(usage.FieldInt(QStringLiteral("nbhIndex")), room.FieldInt(QStringLiteral("nbhIndex")));
    // Together with the next line this requires the present moment to lie strictly inside the
    // stay. Fixed dates in the sample could not keep that true, so the times have to follow the
    // moment the installation is made.
    EXPECT_LT(usage.FieldODT(QStringLiteral("dtkssj")), QDateTime::currentDateTime());
    EXPECT_GT(usage.FieldODT(QStringLiteral("dtjssj")), QDateTime::currentDateTime());
    // Every other number stays vacant.
    EXPECT_EQ(Count(main, QStringLiteral("select count(*) from tbl_base_bhsz where nbhzt<>0")), 1);
}

// An engine that cannot be reached is still listed and then skipped in the test body, so the run
// shows what was not covered. The last argument ends each test's name with the engine's name
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Engines, SchemoreSampleInstallationTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// The installation's folder, and the missing folders on its way, are made
// by the programs' file rule for their owner alone whatever the umask, so
// its databases' folder is never one others may write; the session locks'
// folder the front desk makes there later is its owner's alone too.
TEST(SchemoreSampleInstallationFolderTest, FoldersAreTheOwnersAloneWhateverTheUmask)
{
    QTemporaryDir root;
    // Neither this folder nor the one below it exists yet, so the tool has to create two levels
    // and the mode of both can be checked.
    const QString top = root.filePath(QStringLiteral("venues"));
    const QString folder = top + QStringLiteral("/lakeside");
    schemore::InstallationOptions options;
    options.prepare.compact = false;
    options.prepare.statistics = false;
    // A umask of 0 takes no bits away, so a folder or file ends up private only if it is created
    // or changed with an explicit mode. The umask belongs to the whole process, so results are
    // kept in variables and nothing is asserted until the old mask is back; an early return would
    // leave it at 0 for later tests.
    const mode_t previousMask = ::umask(0);
    QString error;
    const bool made = schemore::MakeInstallation(folder, options, error);
    bool locked = false;
    CADODatabase main;
    // The database is opened only if the installation was made. Data Source is the folder and
    // Initial Catalog the file's name without its .db ending, so this is the jdglsystem.db checked
    // below.
    if (made && main.Open(QStringLiteral("Provider=SQLite;Data Source=%1;Initial Catalog=jdglsystem").arg(folder)))
        locked = tablor::TrySessionLock(main, QStringLiteral("night audit"));
    ::umask(previousMask);
    ASSERT_TRUE(made) << error.toStdString();
    EXPECT_TRUE(locked);
    // The top folder counts too: if others could write there, they could rename or replace the
    // installation's folder inside it.
    for (const QString& entry : {top, folder, folder + QStringLiteral("/jdglsystem.db-locks")})
        EXPECT_EQ(testsupport::ModeOf(entry), 0700) << entry.toStdString();
    for (const char* database : {"jdglsystem.db", "hygl_vovu.db"})
        EXPECT_EQ(testsupport::ModeOf(folder + QLatin1Char('/') + QLatin1String(database)), 0600) << database;
}

// A file another account put at a database's name before the installation
// was made (while the folder was open to it, or in a folder it still may
// add names to) is never taken as the venue's database: the installation
// stops before anything is written, naming the entry that is the reason,
// and the file stays as it was.
struct PlantedDatabase {
    // Also used as the last part of the test's name, where gtest accepts letters, digits and
    // underscores, so no spaces or dashes.
    const char* name;
    // Applied after the file has been planted, so it describes the folder as the tool finds it.
    mode_t folderMode;
    bool refusedForTheFolder; // else for the file
};

// gtest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// struct.
void PrintTo(const PlantedDatabase& c, std::ostream* out)
{
    *out << c.name;
}

class SchemoreSampleInstallationPlantTest : public ::testing::TestWithParam<PlantedDatabase> {};

TEST_P(SchemoreSampleInstallationPlantTest, AnotherAccountsFileAtADatabasesNameStopsIt)
{
    // Giving a file to another account needs rights an ordinary user does not have, so without
    // them the test is skipped and not failed.
    if (!testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("venue"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString planted = folder + QStringLiteral("/jdglsystem.db");
    {
        // The inner block closes the file, so its bytes are on disk before its mode and owner are
        // changed.
        QFile file(planted);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("theirs");
    }
    // Readable and writable by everyone, so the tool could open the file without trouble; the
    // refusal has to come from its own check and not from a denied access.
    ASSERT_EQ(::chmod(QFile::encodeName(planted).constData(), 0666), 0);
    ASSERT_TRUE(testsupport::GiveToAnotherUser(planted));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), GetParam().folderMode), 0);

    schemore::InstallationOptions options;
    options.sampleData = testsupport::SourceDir() + QStringLiteral("/data/sample-venue.sql");
    QString error;
    EXPECT_FALSE(schemore::MakeInstallation(folder, options, error));

    EXPECT_TRUE(error.contains(GetParam().refusedForTheFolder ? folder : planted)) << error.toStdString();
    // Hidden and system entries are listed too, so a leftover settings file, journal or temporary
    // file would show. The planted file must be the single entry.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("jdglsystem.db")});
    EXPECT_EQ(testsupport::ReadFile(planted), QByteArray("theirs"));
    EXPECT_EQ(testsupport::OwnerOf(planted), long(testsupport::kOtherUserId));
    EXPECT_EQ(testsupport::ModeOf(planted), 0666);
}

// With 0755 others can no longer add names, so the file itself is the reason for the refusal. With
// 01777 and 0775 others still can, the sticky bit limiting just removal and renaming, so the
// folder is the reason.
INSTANTIATE_TEST_SUITE_P(Folders, SchemoreSampleInstallationPlantTest,
                         ::testing::Values(PlantedDatabase{"closedSince", 0755, false},
                                           PlantedDatabase{"stickyAndSharedByAll", 01777, true},
                                           PlantedDatabase{"writableByItsGroup", 0775, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy of the run's prepared installation is what the schema tool makes in
// its place: the same files with the same permissions, the same settings
// naming the copy's own folder and databases, and databases with the same
// tables, indexes, triggers, functions, sequences, settings and rows. Only
// what differs between any two makings is left out: password hashes (each
// with its own salt) and the times the tool stamps on the rows it adds.
struct CopyCase {
    const char* name;
    int venueKind;
    bool sampleVenue;
    bool tryOut;
};

// Named in the test's name rather than shown as bytes.
void PrintTo(const CopyCase& shape, std::ostream* out)
{
    *out << shape.name;
}

// Between them the cases cover both venue kinds, with and without the sample, and the try-out
// extras on top of the sample.
const CopyCase kCopyCases[] = {
    {"SampleVenue", 1, true, false},
    {"HandTagsWithoutSample", 2, false, false},
    {"TryOut", 1, true, true},
};

// For "Provider=SQLite;Data Source=/x;Initial Catalog=jdglsystem" this gives "jdglsystem". A
// string that does not parse gives an empty name, which callers must allow for.
QString CatalogueOf(const QString& connection)
{
    const auto parsed = tablor::ConnectionString::Parse(connection);
    return parsed ? parsed->Value(QStringLiteral("Initial Catalog")) : QString();
}

// Each file of the folder with its permissions; the bytes of those that are
// not databases, the settings file's with the folder and databases named
// neutrally.
QStringList FolderLines(const testsupport::TemporaryInstallation& installation)
{
    QStringList lines;
    const QDir folder(installation.Folder());
    // Sorting by name puts the entries of two folders in the same order, so their lists can be
    // compared as text. Subfolders are listed with their mode but not entered.
    for (const QFileInfo& file : folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                      QDir::Name)) {
        // These are Qt's permission flags in hexadecimal, not the octal mode: 0600 on a file the
        // current user owns shows as 6600.
        QString line = file.fileName() + QStringLiteral(" mode ") + QString::number(int(file.permissions()), 16);
        // The database files are listed with name and mode only; their content is compared row by
        // row through DatabaseLines, since equal databases need not be equal byte for byte.
        const bool database = file.fileName() == QLatin1String("jdglsystem.db")
            || file.fileName() == QLatin1String("hygl_vovu.db");
        if (file.isFile() && !database) {
            QByteArray bytes = testsupport::ReadFile(file.filePath());
            if (file.fileName() == QLatin1String("global.dll")) {
                // The folder differs between any two installations and appears inside settings
                // values such as the receipt file's path, so every occurrence is replaced.
                bytes.replace(QFile::encodeName(installation.Folder()), "<folder>");
                for (const auto& [connection, name] :
                     {std::pair{installation.MainConnectionString(), "<main>"},
                      std::pair{installation.MemberConnectionString(), "<member>"}}) {
                    const QString catalogue = CatalogueOf(connection);
                    // Only names with these prefixes are replaced. A fixed name such as jdglsystem
                    // stays and is compared as it is, and the empty name of an unparsed connection
                    // fails the test too, so replace() is never given an empty pattern.
                    if (catalogue.startsWith(QLatin1String("main_")) || catalogue.startsWith(QLatin1String("member_")))
                        bytes.replace(catalogue.toUtf8(), name);
                }
                line += QLatin1Char('\n') + QString::fromUtf8(bytes);
            } else {
                // Hexadecimal keeps files such as images whole in a text comparison, where
                // arbitrary bytes would not survive the conversion.
                line += QStringLiteral(" bytes ") + QString::fromLatin1(bytes.toHex());
            }
        }
        lines << line;
    }
    return lines;
}

// Every row of a query, cell by cell; a password hash and a time of today
// (when the tool stamps a row it adds) are shown by their kind only.
QStringList QueryLines(CADODatabase& db, const QString& sql)
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    platform::MessageBoxScript boxes;
    CADORecordset rs(&db);
    // A failed query becomes a line of its own, so one that fails on a single side shows up as a
    // difference.
    if (!rs.Open(sql))
        return {QStringLiteral("<query failed> ") + sql};
    QStringList rows;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QStringList cells;
        for (int column = 0; column < rs.FieldCount(); ++column) {
            // A cell counts as a time of today only if it goes on after the ten characters of the
            // date. A bare date equal to today is kept and compared.
            const QString cell = rs.FieldString(column);
            if (cell.startsWith(QLatin1String("$argon2id$")))
                cells << QStringLiteral("<password hash>");
            else if (cell.startsWith(today) && cell.size() > today.size())
                cells << QStringLiteral("<a time of today>");
            else
                cells << cell;
        }
        rows << cells.join(u'|');
    }
    // The queries have no order by and the engines promise no order, so the rows are sorted as
    // text before they are compared.
    rows.sort();
    return rows;
}

// What a database holds, to the rows of its tables.
QStringList DatabaseLines(const QString& connection)
{
    CADODatabase db;
    if (!db.Open(connection))
        return {QStringLiteral("<cannot open>")};
    QStringList lines;
    const bool sqlite = db.ProviderKind() == tablor::Provider::SQLite;
    // The two engines keep their structure in different catalogues, so each has its own list. Both
    // sides of a comparison use the same engine, so the lists need not match each other.
    const QStringList catalogueQueries = sqlite
        ? QStringList{QStringLiteral("select type, name, tbl_name, sql from sqlite_master"),
                      QStringLiteral("select name, seq from sqlite_sequence"),
                      QStringLiteral("select * from pragma_journal_mode"),
                      QStringLiteral("select * from pragma_user_version"),
                      QStringLiteral("select * from pragma_application_id"),
                      QStringLiteral("select * from pragma_page_size"),
                      QStringLiteral("select * from pragma_auto_vacuum"),
                      QStringLiteral("select * from pragma_encoding")}
        : QStringList{
            QStringLiteral("select pg_encoding_to_char(encoding), datcollate, datctype, datallowconn, datistemplate, "
                           "datconnlimit, pg_get_userbyid(datdba) from pg_database where datname=current_database()"),
            QStringLiteral("select setconfig from pg_db_role_setting where setdatabase="
                           "(select oid from pg_database where datname=current_database())"),
            QStringLiteral("select schemaname, tablename, indexname, indexdef from pg_indexes "
                           "where schemaname not in ('pg_catalog', 'information_schema', 'pg_toast')"),
            QStringLiteral("select conrelid::regclass::text, conname, pg_get_constraintdef(oid) from pg_constraint "
                           "where connamespace not in (select oid from pg_namespace where nspname in "
                           "('pg_catalog', 'information_schema', 'pg_toast'))"),
            QStringLiteral("select tgrelid::regclass::text, tgname, pg_get_triggerdef(oid) from pg_trigger "
                           "where not tgisinternal"),
            QStringLiteral("select n.nspname, p.proname, pg_get_functiondef(p.oid) from pg_proc p join pg_namespace n "
                           "on n.oid=p.pronamespace where n.nspname not in ('pg_catalog', 'information_schema')"),
            QStringLiteral("select schemaname, sequencename, data_type, start_value, increment_by, last_value "
                           "from pg_sequences"),
            QStringLiteral("select table_schema, table_name, table_type from information_schema.tables "
                           "where table_schema not in ('pg_catalog', 'information_schema')"),
            QStringLiteral("select extname, extversion from pg_extension")};
    // The query's text goes in ahead of its rows, so a difference can be traced to the query it
    // came from.
    for (const QString& query : catalogueQueries)
        lines << query << QueryLines(db, query);
    for (const schemore::CatalogueTable& table : schemore::ReadCatalogue(db)) {
        lines << QStringLiteral("table ") + table.name + QStringLiteral(" key ") + table.keyColumns.join(u',');
        for (const schemore::CatalogueColumn& column : table.columns)
            lines << QStringLiteral("  %1 %2 default[%3] %4")
                         .arg(column.name, column.type, column.defaultValue,
                              column.notNull ? QStringLiteral("not null") : QStringLiteral("null"));
        lines << QueryLines(db, QStringLiteral("select * from ") + table.name);
    }
    return lines;
}

// One string with line breaks lets gtest print a line-by-line difference, where two QStringLists
// would be hard to read.
std::string Text(const QStringList& lines)
{
    return lines.join(u'\n').toStdString();
}

class SchemoreInstallationCopyTest : public ::testing::TestWithParam<std::tuple<Engine, CopyCase>> {};

TEST_P(SchemoreInstallationCopyTest, CopyIsWhatTheToolMakes)
{
    const auto [engine, shape] = GetParam();
    // fromSchema keeps its default here, which gives the copy. The same setup is used again below
    // with just that flag turned on, so the two installations differ in nothing but the way they
    // are made.
    testsupport::InstallationSetup setup{engine, shape.venueKind, shape.sampleVenue};
    setup.tryOut = shape.tryOut;
    testsupport::TemporaryInstallation copied(setup);
    if (!copied.Available())
        GTEST_SKIP() << "engine not available";
    setup.fromSchema = true;
    testsupport::TemporaryInstallation made(setup);
    ASSERT_TRUE(made.Available());
    ASSERT_NE(copied.Folder(), made.Folder());
    // Without this and the check above, both sides could be one and the same installation and
    // every comparison would pass.
    ASSERT_NE(copied.MainConnectionString(), made.MainConnectionString());

    EXPECT_EQ(Text(FolderLines(copied)), Text(FolderLines(made)));
    const QStringList main = DatabaseLines(made.MainConnectionString());
    // Guards against an empty success: if neither database opened, both sides would be the single
    // line "<cannot open>" and would compare equal.
    EXPECT_GT(main.size(), 100);
    EXPECT_EQ(Text(DatabaseLines(copied.MainConnectionString())), Text(main));
    EXPECT_EQ(Text(DatabaseLines(copied.MemberConnectionString())), Text(DatabaseLines(made.MemberConnectionString())));
}

INSTANTIATE_TEST_SUITE_P(Cases, SchemoreInstallationCopyTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::ValuesIn(kCopyCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Engine, CopyCase>>& info) {
                             return testsupport::EngineName(std::get<0>(info.param)) + "_"
                                 + std::get<1>(info.param).name;
                         });

// A scratch database holding the schema tool's tables is a copy of one the
// run made once (ScratchSchema), as the tool makes it of an empty database
// with the options its tests give.
struct ScratchCase {
    const char* name;
    testsupport::ScratchSchema schema;
    // Handed to the options of both databases, so the copy has to match in the compacted form as
    // well.
    bool compact;
};

void PrintTo(const ScratchCase& shape, std::ostream* out)
{
    *out << shape.name;
}

const ScratchCase kScratchCases[] = {
    {"Main", testsupport::ScratchSchema::Main, false},
    {"Member", testsupport::ScratchSchema::Member, false},
    {"MainCompacted", testsupport::ScratchSchema::Main, true},
};

class SchemoreScratchCopyTest : public ::testing::TestWithParam<std::tuple<Engine, ScratchCase>> {};

TEST_P(SchemoreScratchCopyTest, CopyIsWhatTheToolMakes)
{
    const auto [engine, shape] = GetParam();
    schemore::PrepareOptions options;
    options.compact = shape.compact;
    // Given a schema, the scratch database arrives with its tables in place. The one below is
    // given an engine alone and is prepared in this test, with the same options object so that no
    // setting can differ.
    testsupport::ScratchDatabase copied(engine, shape.schema, options);
    if (!copied.Available())
        GTEST_SKIP() << "engine not available";
    testsupport::ScratchDatabase made(engine);
    ASSERT_TRUE(made.Available());
    schemore::PrepareReport report;
    // A failed preparation stops the test, as there would be nothing sound to compare the copy
    // with.
    ASSERT_TRUE(shape.schema == testsupport::ScratchSchema::Main
                    ? schemore::PrepareMainDatabase(made.ConnectionString(), report, options)
                    : schemore::PrepareMemberDatabase(made.ConnectionString(), report, options));
    ASSERT_NE(copied.ConnectionString(), made.ConnectionString());

    const QStringList lines = DatabaseLines(made.ConnectionString());
    EXPECT_GT(lines.size(), 20);
    EXPECT_EQ(Text(DatabaseLines(copied.ConnectionString())), Text(lines));
}

INSTANTIATE_TEST_SUITE_P(Cases, SchemoreScratchCopyTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::ValuesIn(kScratchCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Engine, ScratchCase>>& info) {
                             return testsupport::EngineName(std::get<0>(info.param)) + "_"
                                 + std::get<1>(info.param).name;
                         });

} // namespace
