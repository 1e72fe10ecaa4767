// Opening statements, walking rows and reading fields with the failure
// values every screen relies on.

#include "TablorFixture.h"

#include <Tablor/LikePattern.h>
#include <Tablor/ServerClock.h>

#include <functional>

using testsupport::Engine;

// Reads through CADORecordset are checked against a t_item table holding four known rows, with the
// same cases run on both engines. SetUp stores a full row, a row of NULLs and two rows whose
// amounts end in .5; the tests open a statement, walk it and compare each field, and rely on ids
// growing in insertion order. MessageBoxScript stands by in many tests because the field readers
// report trouble by one message and a failure value, while navigation, Filter and Sort throw
// CAdoError instead. ExpectReadBack replaces the table's rows, so a test that calls it can no
// longer count on the rows of SetUp. The two other fixtures cover joins with repeated column names
// and results too large for one storage block.
class RecordsetReadTest : public TablorTest {
protected:
    void SetUp() override
    {
        TablorTest::SetUp();
        // A skip in the base SetUp ends only that function, so this one has to stop by itself
        // before it runs statements on an engine that is not available.
        if (IsSkipped())
            return;
        Run(QStringLiteral("insert into t_item (name, code, amount, qty, dtwhen, flag) values (?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("ab"), QStringLiteral("ab"), 123456.78, 7,
             QDateTime(QDate(2026, 12, 12), QTime(13, 45, 10)), 1});
        // The row of NULLs is the second by id. It drops out of any test that asks for "qty is not
        // null", and its NULL name matches no LIKE pattern.
        Run(QStringLiteral("insert into t_item (name, amount, qty) values (null, null, null)"));
        Run(QStringLiteral("insert into t_item (name, amount, qty) values ('two', 2.5, 3)"));
        Run(QStringLiteral("insert into t_item (name, amount, qty) values ('three', 3.5, 4)"));
    }

    // Puts `values` into `column` of rows of their own, then reads them back
    // whole and forward only, each through `expect` with its stored value.
    void ExpectReadBack(const QString& column, const QVariantList& values,
                        const std::function<void(CADORecordset&, const QVariant&)>& expect)
    {
        // The rows of SetUp go first, so that the read below meets nothing but the given values
        // and ends in IsEOF right after the last one.
        Run(QStringLiteral("delete from t_item"));
        // qty carries the index of the value, and ordering by qty later gives the rows back in
        // list order. The column name is put into the text because a placeholder can stand for a
        // value but not for a name.
        for (int i = 0; i < values.size(); ++i)
            Run(QStringLiteral("insert into t_item (qty, %1) values (?, ?)").arg(column), {i, values[i]});
        for (const bool forwardOnly : {false, true}) {
            SCOPED_TRACE(forwardOnly ? "forward only" : "whole");
            CADORecordset rs(&m_db);
            const QString sql = QStringLiteral("select %1 from t_item order by qty").arg(column);
            // A failed ASSERT leaves this helper only; the calling test goes on with its next
            // statement.
            ASSERT_EQ(forwardOnly ? rs.OpenForwardOnly(sql) : rs.Open(sql), 1);
            for (const QVariant& value : values) {
                ASSERT_FALSE(rs.IsEOF());
                expect(rs, value);
                rs.MoveNext();
            }
            EXPECT_TRUE(rs.IsEOF());
        }
    }
};

TEST_P(RecordsetReadTest, EmptyTextAndRowlessQueries)
{
    // The script is set up before the first Open, so that Boxes() counts every message from here
    // to the end of the test.
    platform::MessageBoxScript boxes;
    CADORecordset rs(&m_db);
    // Empty text gives 0 without a message, unlike a malformed statement, which gives 0 and shows
    // one.
    EXPECT_EQ(rs.Open(QString()), 0);
    EXPECT_TRUE(boxes.Boxes().empty());

    // No row matches, yet the set is open: it stands at the end and at the beginning at once and
    // counts 0 rows. That differs from the closed set further down, whose count is -1.
    ASSERT_EQ(rs.Open(QStringLiteral("select * from t_item where id = -1")), 1);
    EXPECT_EQ(rs.IsOpen(), 1);
    EXPECT_NE(rs.IsEOF(), 0);
    EXPECT_NE(rs.IsBOF(), 0);
    EXPECT_EQ(rs.GetRecordCount(), 0);

    // A statement without rows succeeds and leaves the set closed.
    ASSERT_EQ(rs.Open(QStringLiteral("insert into t_item (name) values ('x')")), 1);
    EXPECT_EQ(rs.IsOpen(), 0);
    // A closed set claims to be at its end but not at its beginning, so a loop on IsEOF ends at
    // once. Readers give their failure values here without a message, as the last line of the test
    // confirms.
    EXPECT_EQ(rs.IsEOF(), 1);
    EXPECT_EQ(rs.IsBOF(), 0);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("id")), CADORecordset::kIntFailure);
    EXPECT_EQ(rs.FieldFloat(QStringLiteral("amount")), CADORecordset::kFloatFailure);
    EXPECT_EQ(rs.FieldString(QStringLiteral("name")), QString());
    EXPECT_EQ(rs.FieldODT(QStringLiteral("dtwhen")), CADORecordset::DefaultDate());
    EXPECT_EQ(rs.MoveNext(), -1);
    EXPECT_EQ(rs.GetRecordCount(), -1);
    EXPECT_EQ(rs.FieldCount(), -1);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Open catches the engine's error itself: the caller sees 0 and the user one message under the
// program's title. Reading a field of the closed set afterwards adds no second message, so one
// failed statement does not turn into a row of boxes.
TEST_P(RecordsetReadTest, FailingStatementShowsOneMessageAndReturnsZero)
{
    platform::MessageBoxScript boxes;
    CADORecordset rs(&m_db);
    EXPECT_EQ(rs.Open(QStringLiteral("selec * from t_item")), 0);
    EXPECT_EQ(rs.IsOpen(), 0);
    EXPECT_NE(rs.IsEOF(), 0); // a loop over it runs zero times
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes().front().caption, platform::ProgramTitle());
    EXPECT_EQ(rs.FieldInt(QStringLiteral("id")), CADORecordset::kIntFailure);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

// One way of reading a column that does not exist, with a check that the call gave its failure
// value; name shows up in the output when a case fails.
struct MisspeltReader {
    const char* name;
    std::function<bool(CADORecordset&)> readsFailureValue;
};

TEST_P(RecordsetReadTest, MisspeltColumnShowsOneMessageAndGivesTheFailureValue)
{
    // The failure values are written out as literals rather than taken from the constants, so
    // changing kIntFailure, kFloatFailure or DefaultDate breaks this test. For FieldBool the
    // failure value is 0, the same as a stored false, and for FieldString it is the same as an
    // empty text.
    const std::vector<MisspeltReader> readers{
        {"FieldInt", [](CADORecordset& rs) { return rs.FieldInt(QStringLiteral("nosuch")) == -99999999; }},
        {"FieldFloat", [](CADORecordset& rs) { return rs.FieldFloat(QStringLiteral("nosuch")) == -1.0e8; }},
        {"FieldString", [](CADORecordset& rs) { return rs.FieldString(QStringLiteral("nosuch")).isEmpty(); }},
        {"FieldODT",
         [](CADORecordset& rs) {
             return rs.FieldODT(QStringLiteral("nosuch")) == QDateTime(QDate(1800, 1, 1), QTime(0, 0, 1));
         }},
        {"FieldBool", [](CADORecordset& rs) { return rs.FieldBool(QStringLiteral("nosuch")) == 0; }},
        {"FieldName", [](CADORecordset& rs) { return rs.FieldName(QStringLiteral("nosuch")).isEmpty(); }},
        {"FieldIntByIndex", [](CADORecordset& rs) { return rs.FieldInt(99) == -99999999; }},
    };
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.Open(QStringLiteral("select * from t_item order by id")), 1);
    for (const auto& reader : readers) {
        // A fresh script in each pass makes the count start from zero, so exactly one message is
        // tied to exactly one reader.
        platform::MessageBoxScript boxes;
        EXPECT_TRUE(reader.readsFailureValue(rs)) << reader.name;
        ASSERT_EQ(boxes.Boxes().size(), 1u) << reader.name;
        EXPECT_EQ(boxes.Boxes().front().text, tablor::ItemNotFoundText()) << reader.name;
    }
}

TEST_P(RecordsetReadTest, ValuesNullsAndPrecision)
{
    platform::MessageBoxScript boxes;
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.Open(QStringLiteral("select * from t_item order by id")), 1);
    // Three rows with values and the one of NULLs; record order is insertion order because of
    // "order by id".
    EXPECT_EQ(rs.GetRecordCount(), 4);
    EXPECT_EQ(rs.FieldString(QStringLiteral("name")), QStringLiteral("ab"));
    EXPECT_EQ(rs.FieldFloat(QStringLiteral("amount")), 123456.78);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("qty")), 7);
    EXPECT_EQ(rs.FieldODT(QStringLiteral("dtwhen")), QDateTime(QDate(2026, 12, 12), QTime(13, 45, 10)));
    EXPECT_EQ(rs.FieldBool(QStringLiteral("flag")), 1);
    // Column names match without regard to case.
    EXPECT_EQ(rs.FieldInt(QStringLiteral("QTY")), 7);
    // FieldName answers with the column's own spelling, not with the one asked for.
    EXPECT_EQ(rs.FieldName(QStringLiteral("QTY")), QStringLiteral("qty"));

    rs.MoveNext();
    // NULL is not a failure: numbers read as 0, text as empty and no message appears. A date is
    // the exception, since NULL gives DefaultDate, the same value a misspelt column gives.
    EXPECT_EQ(rs.FieldInt(QStringLiteral("qty")), 0);
    EXPECT_EQ(rs.FieldFloat(QStringLiteral("amount")), 0.0);
    EXPECT_EQ(rs.FieldString(QStringLiteral("name")), QString());
    EXPECT_EQ(rs.FieldODT(QStringLiteral("dtwhen")), CADORecordset::DefaultDate());
    EXPECT_EQ(rs.FieldBool(QStringLiteral("pic")), 0);
    // Both outputs start with values that FieldBlob must replace. Had they started as null and 0,
    // the checks below would pass even if the call wrote nothing for a NULL column.
    void* data = reinterpret_cast<void*>(1);
    long size = 7;
    rs.FieldBlob(QStringLiteral("pic"), &data, size);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_P(RecordsetReadTest, FixedWidthTextIsTrimmedByNameAndPaddedByIndex)
{
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.Open(QStringLiteral("select code from t_item order by id")), 1);
    // The two overloads differ on purpose-built data: "ab" in a column ten characters wide comes
    // back as "ab" by name, but with eight trailing spaces by index. Code that compares text has
    // to know which overload it calls.
    EXPECT_EQ(rs.FieldString(QStringLiteral("code")), QStringLiteral("ab"));
    EXPECT_EQ(rs.FieldString(0), QStringLiteral("ab        "));
}

TEST_P(RecordsetReadTest, IntegersRoundHalvesToEven)
{
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.Open(QStringLiteral("select amount from t_item where qty in (3, 4) order by qty")), 1);
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Rounding halves up would give 3
    // for the first, and cutting off the fraction would give 3 for the second, so the pair tells
    // the three rules apart.
    EXPECT_EQ(rs.FieldInt(QStringLiteral("amount")), 2); // 2.5
    rs.MoveNext();
    EXPECT_EQ(rs.FieldInt(QStringLiteral("amount")), 4); // 3.5

    // A text that is no number is a type mismatch.
    platform::MessageBoxScript boxes;
    // The name in this row is 'two'. Each of the two reads fails by itself and shows its own
    // message, hence two equal texts in the list.
    ASSERT_EQ(rs.Open(QStringLiteral("select name from t_item where qty = 3")), 1);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("name")), CADORecordset::kIntFailure);
    EXPECT_EQ(rs.FieldFloat(QStringLiteral("name")), CADORecordset::kFloatFailure);
    EXPECT_EQ(boxes.Texts(), (std::vector<QString>{tablor::TypeMismatchText(), tablor::TypeMismatchText()}));
}

TEST_P(RecordsetReadTest, NavigationFromEachOrigin)
{
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.Open(QStringLiteral("select qty from t_item where qty is not null order by qty")), 1); // 3, 4, 7
    EXPECT_EQ(rs.GetRecordNo(), 1);
    // One step beyond the last row is allowed and lands at the end, where GetRecordNo gives -3
    // instead of a row number. The position before the first row gives -2.
    EXPECT_EQ(rs.Move(1, posLast), 0);
    EXPECT_NE(rs.IsEOF(), 0);
    EXPECT_EQ(rs.GetRecordNo(), -3);
    // Two rows on from the first of 3, 4, 7 is the row holding 7. The cast makes an origin outside
    // the named ones, which must not fail.
    EXPECT_EQ(rs.Move(2, static_cast<RECORDPOS>(7)), 0); // any other origin counts from the first
    EXPECT_EQ(rs.FieldInt(QStringLiteral("qty")), 7);
    EXPECT_EQ(rs.Move(-1, posLast), 0);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("qty")), 4);
    // From 4 the first step back reaches 3 and the second leaves the rows at the front. That
    // second step is still no error; only moving back once more from there throws.
    rs.MovePrev();
    EXPECT_EQ(rs.FieldInt(QStringLiteral("qty")), 3);
    rs.MovePrev();
    EXPECT_NE(rs.IsBOF(), 0);
    EXPECT_EQ(rs.GetRecordNo(), -2);
    EXPECT_THROW(rs.MovePrev(), CAdoError);
    rs.MoveLast();
    EXPECT_EQ(rs.FieldInt(QStringLiteral("qty")), 7);
    rs.MoveNext();
    EXPECT_NE(rs.IsEOF(), 0);
    // Past the end, moving on is an error the caller gets.
    EXPECT_THROW(rs.MoveNext(), CAdoError);
    rs.MoveFirst();
    EXPECT_EQ(rs.FieldInt(QStringLiteral("qty")), 3);

    // Reading without a current row shows the provider's text.
    platform::MessageBoxScript boxes;
    // MoveLast and MoveNext leave the set open but without a current row. Unlike on a closed set,
    // a read here does show a message.
    rs.MoveLast();
    rs.MoveNext();
    EXPECT_EQ(rs.FieldInt(QStringLiteral("qty")), CADORecordset::kIntFailure);
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{tablor::NoCurrentRecordText()});
}

TEST_P(RecordsetReadTest, BoundValuesCarryQuotesAndPercentAsTyped)
{
    const QString tricky = QStringLiteral("O'Br%_\\");
    Run(QStringLiteral("insert into t_item (name, qty) values (?, ?)"), {tricky, 99});
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.Open(QStringLiteral("select qty from t_item where name = ?"), {tricky}), 1);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("qty")), 99);
    // A bound LIKE pattern is a pattern, not SQL.
    ASSERT_EQ(rs.Open(QStringLiteral("select count(*) as n from t_item where name like ?"), {QStringLiteral("O'Br%")}), 1);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("n")), 1);
    // A bound value never becomes SQL.
    ASSERT_EQ(rs.Open(QStringLiteral("select count(*) as n from t_item where name = ?"),
                      {QStringLiteral("x' or '1'='1")}),
              1);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("n")), 0);
    // '?' inside a literal is not a placeholder.
    ASSERT_EQ(rs.Open(QStringLiteral("select count(*) as n from t_item where name <> '?' and qty = ?"), {99}), 1);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("n")), 1);

    platform::MessageBoxScript boxes;
    // Two placeholders and one value: the mismatch is reported like any other failing statement,
    // with 0 and one message.
    EXPECT_EQ(rs.Open(QStringLiteral("select * from t_item where qty = ? and name = ?"), {1}), 0);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_P(RecordsetReadTest, TypedSearchTextsMatchThemselvesUnderLike)
{
    // The names come in pairs that an unescaped pattern would mix up: "10%" would also take
    // 100off, and "a_" would also take axb. The name cd lacks the backslash that the escape case
    // searches for.
    for (const char* name : {"10%off", "100off", "a_b", "axb", "c\\d", "cd", "x%_\\y"})
        InsertItem(QString::fromUtf8(name), 0, 0);
    struct Case {
        const char* name;
        QString pattern;
        QStringList found;
    };
    const Case cases[] = {
        {"percentPrefix", tablor::LikePrefix(QStringLiteral("10%")), {QStringLiteral("10%off")}},
        {"underscorePrefix", tablor::LikePrefix(QStringLiteral("a_")), {QStringLiteral("a_b")}},
        {"escapeCharacter", tablor::LikeContains(QStringLiteral("\\")), {QStringLiteral("c\\d"), QStringLiteral("x%_\\y")}},
        {"allThree", tablor::LikeContains(QStringLiteral("%_\\")), {QStringLiteral("x%_\\y")}},
        {"plainText", tablor::LikeContains(QStringLiteral("off")), {QStringLiteral("10%off"), QStringLiteral("100off")}},
        {"emptyMatchesAll", tablor::LikePrefix(QString()), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CADORecordset rs(&m_db);
        // The statement has to name the backslash as its escape character, because the patterns
        // from LikePrefix and LikeContains count on it. After C++ unescaping, the SQL holds a
        // single one.
        ASSERT_EQ(rs.Open(QStringLiteral("select name from t_item where name like ? escape '\\' order by id"), {c.pattern}), 1);
        QStringList found;
        for (; !rs.IsEOF(); rs.MoveNext())
            found << rs.FieldString(0);
        // An empty list stands for the pattern that matches every text. The four rows of SetUp and
        // the seven added here make 11, and the NULL name fails LIKE, which leaves 10.
        if (c.found.isEmpty())
            EXPECT_EQ(found.size(), 10);
        else
            EXPECT_EQ(found, c.found);
    }
}

TEST_P(RecordsetReadTest, FilterSortAndSeekWorkOnTheClientRows)
{
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.Open(QStringLiteral("select id, name, qty, amount from t_item where qty is not null order by id")), 1);
    EXPECT_EQ(rs.Sort(QStringLiteral("qty DESC")), 1);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("qty")), 7);
    // The filter keeps qty 3 and 4, with * as the wildcard in its LIKE. The earlier sort stays in
    // force under it, so "three" with qty 4 comes first.
    EXPECT_EQ(rs.Filter(QStringLiteral("qty < 7 AND (name = 'two' OR name LIKE 'th*')")), 1);
    EXPECT_EQ(rs.GetRecordCount(), 2);
    EXPECT_EQ(rs.FieldString(QStringLiteral("name")), QStringLiteral("three"));
    // A doubled quote stands for one inside a filter text. A filter that lets no row through still
    // succeeds, and the record count follows the filter rather than the statement.
    EXPECT_EQ(rs.Filter(QStringLiteral("name = 'O''Brien'")), 1);
    EXPECT_EQ(rs.GetRecordCount(), 0);
    EXPECT_EQ(rs.Filter(QString()), 1);
    EXPECT_EQ(rs.GetRecordCount(), 3);
    EXPECT_THROW(rs.Filter(QStringLiteral("qty >")), CAdoError);
    EXPECT_THROW(rs.Filter(QStringLiteral("nosuch = 1")), CAdoError);
    EXPECT_THROW(rs.Sort(QStringLiteral("nosuch")), CAdoError);
    EXPECT_EQ(rs.GetRecordCount(), 3); // a bad text leaves the rows as they were

    EXPECT_EQ(rs.Sort(QStringLiteral("name")), 1);
    // Seek looks in the column of the current sort, here name. When nothing is found it still
    // returns 1, so IsEOF has to be asked to tell a hit from a miss.
    EXPECT_EQ(rs.Seek(QStringLiteral("three")), 1);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("qty")), 4);
    EXPECT_EQ(rs.Seek(QStringLiteral("none")), 1);
    EXPECT_NE(rs.IsEOF(), 0);
    EXPECT_EQ(rs.Sort(QString()), 1);
    // Without a sort the primary key is the index.
    const int id = rs.FieldInt(QStringLiteral("id"));
    rs.MoveLast();
    EXPECT_EQ(rs.Seek(QString::number(id)), 1);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("id")), id);
}

TEST_P(RecordsetReadTest, TwoRecordsetsOnOneConnectionNest)
{
    CADORecordset outer(&m_db);
    CADORecordset inner(&m_db);
    ASSERT_EQ(outer.Open(QStringLiteral("select id from t_item order by id")), 1);
    int visited = 0;
    while (!outer.IsEOF()) {
        // The inner set is opened anew in every pass while the outer one keeps its place. With
        // rows ordered by id, the number of ids up to the current one equals the number of passes,
        // 1 to 4.
        ASSERT_EQ(inner.Open(QStringLiteral("select count(*) as n from t_item where id <= ?"),
                             {outer.FieldInt(QStringLiteral("id"))}),
                  1);
        EXPECT_EQ(inner.FieldInt(QStringLiteral("n")), ++visited);
        outer.MoveNext();
    }
    EXPECT_EQ(visited, 4);
}

TEST_P(RecordsetReadTest, GetDateFollowsTheServerClock)
{
    CADORecordset rs(&m_db);
    if (IsSqlite()) {
        // One second before nine: adding 2 seconds gives 09:00:01, so the step carries over into
        // the minute and the hour.
        const QDateTime fixed(QDate(2026, 3, 1), QTime(8, 59, 59));
        tablor::FixServerClock(fixed);
        ASSERT_EQ(rs.Open(QStringLiteral("Select GetDate() as ServerDateTime")), 1);
        EXPECT_EQ(rs.FieldODT(QStringLiteral("ServerDateTime")), fixed);
        tablor::AdvanceServerClock(2);
        ASSERT_EQ(rs.Open(QStringLiteral("Select GetDate() as ServerDateTime")), 1);
        EXPECT_EQ(rs.FieldODT(QStringLiteral("ServerDateTime")), fixed.addSecs(2));
        // The clock has to run free again before the checks below, which compare the server's time
        // with the local one and allow 5 seconds between them.
        tablor::ReleaseServerClock();
    }
    ASSERT_EQ(rs.Open(QStringLiteral("Select GetDate() as ServerDateTime")), 1);
    const QDateTime server = rs.FieldODT(QStringLiteral("ServerDateTime"));
    EXPECT_LE(std::abs(server.secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_EQ(server.time().msec(), 0);
}

// A join whose tables share column names: a name reads the first column of
// that name, whatever was read before it.
class JoinedNamesTest : public TablorTest {
protected:
    void SetUp() override
    {
        TablorTest::SetUp();
        if (IsSkipped())
            return;
        Run(Pick("create table t_room (id integer primary key, name varchar(10), nitem int)",
                 "create table t_room (id integer primary key, name varchar(10), nitem integer)"));
        InsertItem(QStringLiteral("towel"), 5, 1);
        // The room's id and name differ from the item's, so a read that took the later column
        // would show. Its nitem holds the item's id, which makes the join yield one row.
        Run(QStringLiteral("insert into t_room (id, name, nitem) values (70, 'A01', ?)"),
            {Scalar(QStringLiteral("select id from t_item")).toInt()});
    }
};

TEST_P(JoinedNamesTest, NameReadsTheFirstColumnOfThatNameInAnyOrder)
{
    const int itemId = Scalar(QStringLiteral("select id from t_item")).toInt();
    const QString join = QStringLiteral("select * from t_item i join t_room r on r.nitem = i.id");
    // Every order of reading the two shared names and the columns around them.
    const std::vector<std::vector<const char*>> orders{
        {"id", "name", "nitem"}, {"nitem", "id", "name"}, {"name", "nitem", "id"},
        {"pic", "id", "name"},   {"ID", "NAME"},          {"id", "id", "name", "name"},
    };
    platform::MessageBoxScript boxes;
    for (const auto& order : orders) {
        // A new set for each order, so that no lookup made for an earlier order can help or spoil
        // the next one.
        CADORecordset rs(&m_db);
        ASSERT_EQ(rs.Open(join), 1);
        for (const char* column : order) {
            const QString name = QString::fromLatin1(column);
            if (name.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0)
                EXPECT_EQ(rs.FieldInt(name), itemId) << column;
            else if (name.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0)
                EXPECT_EQ(rs.FieldString(name), QStringLiteral("towel")) << column;
            else if (name == QLatin1String("nitem"))
                EXPECT_EQ(rs.FieldInt(name), itemId);
            else
                rs.FieldString(name);
        }
    }
    // By index every column is still there.
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.Open(join), 1);
    const int width = rs.FieldCount();
    // "select *" puts the columns of t_room last: id, name and nitem are at width - 3, width - 2
    // and width - 1. By name the first two cannot be reached, since the item's columns come before
    // them.
    EXPECT_EQ(rs.FieldInt(width - 3), 70);
    EXPECT_EQ(rs.FieldString(width - 2), QStringLiteral("A01"));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Amounts read back exactly as stored, whole and forward only: short
// decimals, the longest the server writes, negative ones, tiny and huge
// ones and sums that are no short decimal.
TEST_P(RecordsetReadTest, AmountsReadBackExactlyAsStored)
{
    // The comparison is on exact doubles, with no tolerance. 0.1 + 0.2 is 0.30000000000000004 and
    // needs 17 significant digits, so passing through a shorter text would already fail here.
    ExpectReadBack(QStringLiteral("amount"),
                   {0.0, 7.5, 0.1, 0.1 + 0.2, -12.34, 99999999.99, 1e-5, 3.14159265358979, 123456789012345.0,
                    1234567890123456.0, -0.05, 1.0 / 3.0, 2.5e20},
                   [](CADORecordset& rs, const QVariant& amount) { EXPECT_EQ(rs.FieldFloat(0), amount.toDouble()); });
    CADORecordset rs(&m_db);
    // These values belong to no table column: they are computed as numeric from text, and each
    // must come back as the double nearest to its decimal form.
    ASSERT_EQ(rs.Open(QStringLiteral("select cast('7.50' as numeric), cast('-0.05' as numeric), "
                                     "cast('123456.789' as numeric)")),
              1);
    EXPECT_EQ(rs.FieldFloat(0), 7.5);
    EXPECT_EQ(rs.FieldFloat(1), -0.05);
    EXPECT_EQ(rs.FieldFloat(2), 123456.789);
}

// Dates of every calendar case read back as stored, as a date and as the
// list's text, whole and forward only: leap days of the years that have
// them, the first and last day of a month and of the calendar's range.
TEST_P(RecordsetReadTest, DatesOfEveryCalendarCaseReadBackAsStored)
{
    // 1600 and 2000 divide by 400 and have a 29 February, while 1900 does not, so there 28
    // February is followed by 1 March. The times at 00:00:00 and 23:59:59 would show a shift by
    // even one second as another day.
    ExpectReadBack(QStringLiteral("dtwhen"),
                   {QDateTime(QDate(2024, 2, 29), QTime(12, 0, 0)), QDateTime(QDate(2000, 2, 29), QTime(0, 0, 0)),
                    QDateTime(QDate(1900, 2, 28), QTime(23, 59, 59)), QDateTime(QDate(1900, 3, 1), QTime(0, 0, 1)),
                    QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)), QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0)),
                    QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0)), QDateTime(QDate(1899, 12, 30), QTime(0, 0, 0)),
                    QDateTime(QDate(1, 1, 1), QTime(0, 0, 0)), QDateTime(QDate(1600, 2, 29), QTime(6, 30, 0)),
                    QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59))},
                   [](CADORecordset& rs, const QVariant& moment) {
                       EXPECT_EQ(rs.FieldODT(0), moment.toDateTime());
                       EXPECT_EQ(rs.FieldString(0), moment.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
                   });
    // A text in the stored form that is no date (SQLite keeps any text) is
    // read as the text it is.
    if (IsSqlite()) {
        // ExpectReadBack leaves its rows behind with the list index in qty, so qty 0 is the first
        // date of the list. 2023 has no 29 February.
        Run(QStringLiteral("update t_item set dtwhen = ? where qty = 0"), {QStringLiteral("2023-02-29 10:00:00")});
        CADORecordset rs(&m_db);
        ASSERT_EQ(rs.Open(QStringLiteral("select dtwhen from t_item where qty = 0")), 1);
        EXPECT_EQ(rs.FieldString(0), QStringLiteral("2023-02-29 10:00:00"));
    }
}

// Results larger than one block of the client-side store: values across
// block edges, a text longer than a block, edits and deletes in the middle.
class LargeResultTest : public TablorTest {};

TEST_P(LargeResultTest, EveryValueOfALargeResultReadsBackAsStored)
{
    // The join reads the eight columns of t_item and one body, 81,000 cells in all; the
    // single-table set further down still has 72,000.
    constexpr int kRows = 9000; // over 65,536 cells
    // One transaction around the inserts spares the engine a commit for every row.
    m_db.BeginTrans();
    for (int i = 0; i < kRows; ++i)
        InsertItem(QStringLiteral("名%1").arg(i), i / 4.0, i);
    m_db.CommitTrans();
    const QString longText(600000, QChar(u'字')); // 1.8 MB in UTF-8
    Run(Pick("create table t_long (id integer primary key, body text)",
             "create table t_long (id integer primary key, body text)"));
    Run(QStringLiteral("insert into t_long (id, body) values (1, ?)"), {longText});

    CADORecordset rs(&m_db);
    // t_long has a single row with id 1, so the left join fills body just where qty is 1; in every
    // other row it is NULL and reads as empty.
    ASSERT_EQ(rs.Open(QStringLiteral("select i.*, l.body from t_item i left join t_long l on l.id = i.qty "
                                     "order by i.id")),
              1);
    ASSERT_EQ(rs.GetRecordCount(), kRows);
    int row = 0;
    for (; !rs.IsEOF(); rs.MoveNext(), ++row) {
        ASSERT_EQ(rs.FieldString(QStringLiteral("name")), QStringLiteral("名%1").arg(row));
        ASSERT_EQ(rs.FieldFloat(QStringLiteral("amount")), row / 4.0);
        ASSERT_EQ(rs.FieldInt(QStringLiteral("qty")), row);
        ASSERT_EQ(rs.FieldString(QStringLiteral("body")), row == 1 ? longText : QString()) << row;
    }
    EXPECT_EQ(row, kRows);

    // Filter, sort, change and delete on a large single-table set.
    ASSERT_EQ(rs.Open(QStringLiteral("select * from t_item order by id")), 1);
    // qty runs from 0 to 8999, so 8990 and up are ten rows, and the descending sort puts 8999
    // first.
    EXPECT_EQ(rs.Filter(QStringLiteral("qty >= 8990")), 1);
    EXPECT_EQ(rs.GetRecordCount(), 10);
    EXPECT_EQ(rs.Sort(QStringLiteral("qty DESC")), 1);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("qty")), kRows - 1);
    rs.SetField(QStringLiteral("name"), QStringLiteral("最后"));
    EXPECT_EQ(rs.Update(), 1);
    // Delete has to hit the very row that was just renamed. Taking out another one would leave the
    // new name behind, which the last check would find.
    EXPECT_EQ(rs.Delete(), 1);
    EXPECT_EQ(rs.GetRecordCount(), 9);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from t_item")), QString::number(kRows - 1));
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from t_item where name = '最后'")), QStringLiteral("0"));
}

// A TEST_P class runs its cases only where it is instantiated, so a new fixture needs a line of
// its own here.
INSTANTIATE_ON_BOTH_ENGINES(RecordsetReadTest);
INSTANTIATE_ON_BOTH_ENGINES(JoinedNamesTest);
INSTANTIATE_ON_BOTH_ENGINES(LargeResultTest);
