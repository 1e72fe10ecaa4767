// Adding, changing and deleting rows through a recordset; text cut to the
// column size; binary columns; saved recordset files.

#include "TablorFixture.h"

#include <platform/Gbk.h>

#include <QTemporaryDir>

#include <cstdlib>

// Changes made through CADORecordset are checked against the database itself, on both engines. A
// write goes through the set by AddNew or a plain row, then SetField and Update; afterwards Scalar
// or Count asks the database in a statement of its own, so a change that stayed in memory would
// show. Scalar, Count and the recordsets share the connection m_db. Setters and Update report
// trouble by throwing CAdoError, whereas Open and OpenFile show a message and give 0, and several
// tests check both sides. Nearly every test starts from rows made by AddItem, which leaves qty,
// code, dtwhen and pic unset.
class RecordsetWriteTest : public TablorTest {
protected:
    // Adds a row the suite's way and returns its new id.
    int AddItem(const QString& name, double amount)
    {
        CADORecordset rs(&m_db);
        // Comparing with NULL is true for no row, so this gives an open set that has all the
        // columns but no rows, ready for AddNew.
        EXPECT_EQ(rs.Open(QStringLiteral("select * from t_item where id=NULL")), 1);
        EXPECT_NE(rs.IsEOF(), 0);
        EXPECT_EQ(rs.AddNew(), 1);
        rs.SetField(QStringLiteral("name"), name);
        rs.SetField(QStringLiteral("amount"), amount);
        EXPECT_EQ(rs.Update(), 1);
        // The id is read from the same set without another Open: Update has already brought the
        // generated key into the new row.
        return rs.FieldInt(QStringLiteral("id"));
    }
};

TEST_P(RecordsetWriteTest, NewRowIsInsertedWithItsIdentityAndDefaultsReadBack)
{
    const int first = AddItem(QStringLiteral("tea"), 12.5);
    const int second = AddItem(QStringLiteral("coffee"), 123456.78);
    EXPECT_GT(first, 0);
    EXPECT_EQ(second, first + 1);
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.Open(QStringLiteral("select * from t_item where id = ?"), {second}), 1);
    EXPECT_EQ(rs.FieldString(QStringLiteral("name")), QStringLiteral("coffee"));
    EXPECT_EQ(rs.FieldFloat(QStringLiteral("amount")), 123456.78);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("flag")), 0); // the column default came back

    // The same object goes on with the next statement.
    ASSERT_EQ(rs.Open(QStringLiteral("select * from t_item where id=NULL")), 1);
    rs.AddNew();
    rs.SetField(QStringLiteral("name"), QStringLiteral("milk"));
    rs.Update();
    EXPECT_EQ(rs.FieldInt(QStringLiteral("flag")), 0);
    EXPECT_EQ(Count(), 3);
}

TEST_P(RecordsetWriteTest, TextIsCutToTheColumnSizeInGbkBytes)
{
    struct Case {
        QString typed;
        QString stored;
    };
    // In GBK an ASCII character takes one byte and a Chinese one two. The fourth text has 13
    // bytes: "a" and four characters fill 9, and the fifth would need bytes 10 and 11, so it is
    // dropped and 9 bytes are stored.
    const std::vector<Case> cases{
        {QStringLiteral("abcdefghijkl"), QStringLiteral("abcdefghij")}, // 12 bytes into varchar(10)
        {QStringLiteral("abcdefghij"), QStringLiteral("abcdefghij")},   // exactly 10
        {QStringLiteral("中文名字很长"), QStringLiteral("中文名字很")},     // 12 bytes: 10 kept
        {QStringLiteral("a中文名字很长"), QStringLiteral("a中文名字")},     // the straddling character goes whole
        {QStringLiteral("O'Neil 100%"), QStringLiteral("O'Neil 100")},  // quotes stay as typed
    };
    for (const auto& c : cases) {
        const int id = AddItem(c.typed, 0.0);
        EXPECT_EQ(Scalar(QStringLiteral("select name from t_item where id = ?"), {id}), c.stored) << c.typed.toStdString();
        EXPECT_LE(platform::GbkLength(c.stored), 10);
    }
}

// Statements hold text to the column's size the way the setter does, on
// both engines: the same cases, written by INSERT and by UPDATE.
TEST_P(RecordsetWriteTest, TextThroughStatementsIsCutAsTheSetterCutsIt)
{
    struct Case {
        const char* name;
        QString typed;
        QString stored;
    };
    const std::vector<Case> cases{
        {"asciiOverTen", QStringLiteral("abcdefghijkl"), QStringLiteral("abcdefghij")},
        {"exactlyTen", QStringLiteral("abcdefghij"), QStringLiteral("abcdefghij")},
        {"chineseTwelveBytes", QStringLiteral("中文名字很长"), QStringLiteral("中文名字很")},
        {"straddlingCharacter", QStringLiteral("a中文名字很长"), QStringLiteral("a中文名字")},
    };
    platform::MessageBoxScript boxes;
    for (const Case& c : cases) {
        Run(QStringLiteral("insert into t_item (name, code, qty) values (?, ?, 1)"), {c.typed, c.typed});
        EXPECT_EQ(Scalar(QStringLiteral("select name from t_item where qty = 1")), c.stored) << c.name;
        // code is padded to its full width when read, so it is trimmed before it is compared.
        EXPECT_EQ(Scalar(QStringLiteral("select code from t_item where qty = 1")).trimmed(), c.stored) << c.name;
        // The extra "x" shifts every character by one byte, so that UPDATE cuts at other places
        // than INSERT did: "a" with the Chinese text now fills exactly 10 bytes. Moving qty from 1
        // to 2 tells the updated row apart.
        Run(QStringLiteral("update t_item set qty = 2, name = ? where qty = 1"), {QStringLiteral("x") + c.typed});
        EXPECT_EQ(Scalar(QStringLiteral("select name from t_item where qty = 2")),
                  platform::CutGbk(QStringLiteral("x") + c.typed, 10))
            << c.name;
        // The next pass finds its row by qty = 1 alone, so none may remain from this one.
        Run(QStringLiteral("delete from t_item"));
    }
    // Without a column list the values go by position; a quoted table name is found too.
    Run(QStringLiteral("insert into \"t_item\" values (7, ?, ?, 1.5, 3, null, 0, null)"),
        {QStringLiteral("中文名字很长"), QStringLiteral("0123456789AB")});
    EXPECT_EQ(Scalar(QStringLiteral("select name from t_item where id = 7")), QStringLiteral("中文名字很"));
    EXPECT_EQ(Scalar(QStringLiteral("select code from t_item where id = 7")), QStringLiteral("0123456789"));
    // A value that only picks rows is compared whole, never cut.
    Run(QStringLiteral("update t_item set qty = 9 where name = ?"), {QStringLiteral("中文名字很长")});
    EXPECT_EQ(Scalar(QStringLiteral("select qty from t_item where id = 7")), QStringLiteral("3"));
    // An expression is not a column's whole value; it is left to the engine.
    Run(QStringLiteral("update t_item set name = lower(?) where id = 7"), {QStringLiteral("ABC")});
    EXPECT_EQ(Scalar(QStringLiteral("select name from t_item where id = 7")), QStringLiteral("abc"));
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A NUL character would be kept by one engine and cut there by the other:
// it is refused on every path, and nothing is written.
TEST_P(RecordsetWriteTest, TextHoldingNulIsRefusedOnEveryPath)
{
    // The NUL is added as a QChar between two literals, which gives a text of five characters with
    // the NUL in the middle.
    const QString withNul = QStringLiteral("ab") + QChar(u'\0') + QStringLiteral("cd");
    platform::MessageBoxScript boxes;
    CADORecordset rs(&m_db);
    // The refusal takes the form usual for each call: Open shows a message and gives 0, even for a
    // select that only compares the value, while Execute and SetField throw.
    EXPECT_EQ(rs.Open(QStringLiteral("insert into t_item (name) values (?)"), {withNul}), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, tablor::NulInTextText());
    EXPECT_EQ(rs.Open(QStringLiteral("select * from t_item where name = ?"), {withNul}), 0);
    // -1 is a mark no successful update could leave; it must survive, since Execute throws before
    // it reports a count.
    long changed = -1;
    EXPECT_THROW(rs.Execute(QStringLiteral("update t_item set name = ?"), {withNul}, &changed), CAdoError);
    EXPECT_EQ(changed, -1);

    const int id = AddItem(QStringLiteral("tea"), 1.0);
    ASSERT_EQ(rs.Open(QStringLiteral("select * from t_item where id = ?"), {id}), 1);
    EXPECT_THROW(rs.SetField(QStringLiteral("name"), withNul), CAdoError);
    EXPECT_EQ(Scalar(QStringLiteral("select name from t_item where id = ?"), {id}), QStringLiteral("tea"));
    // The single row is "tea": the refused insert left nothing behind.
    EXPECT_EQ(Count(), 1);
}

TEST_P(RecordsetWriteTest, ChangedRowIsWrittenByItsKeyAndNoOtherRowChanges)
{
    const int keep = AddItem(QStringLiteral("keep"), 1.0);
    const int change = AddItem(QStringLiteral("change"), 2.0);
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.Open(QStringLiteral("select * from t_item where id = ?"), {change}), 1);
    EXPECT_EQ(rs.BeChange(), 0);
    // Change is judged by value, not by whether a setter was called, so writing the stored 2.0
    // again leaves nothing to update.
    rs.SetField(QStringLiteral("amount"), 2.0);
    EXPECT_EQ(rs.BeChange(), 0); // the same value is no change
    rs.SetField(QStringLiteral("name"), QStringLiteral("changed"));
    const QDateTime when(QDate(2026, 12, 12), QTime(23, 59, 58));
    rs.SetField(QStringLiteral("dtwhen"), when);
    EXPECT_EQ(rs.BeChange(), 1);
    // A new value can be read from the set before Update has sent it to the database.
    EXPECT_EQ(rs.FieldODT(QStringLiteral("dtwhen")), when);
    ASSERT_EQ(rs.Update(), 1);
    EXPECT_EQ(rs.BeChange(), 0);
    EXPECT_EQ(Scalar(QStringLiteral("select name from t_item where id = ?"), {change}), QStringLiteral("changed"));
    EXPECT_EQ(Scalar(QStringLiteral("select name from t_item where id = ?"), {keep}), QStringLiteral("keep"));
    // Opened again, so that the date compared comes from the database and not from the edited row
    // in memory.
    ASSERT_EQ(rs.Open(QStringLiteral("select dtwhen from t_item where id = ?"), {change}), 1);
    EXPECT_EQ(rs.FieldODT(QStringLiteral("dtwhen")), when);
}

TEST_P(RecordsetWriteTest, CancelUpdateRestoresTheRowAndDropsANewOne)
{
    const int id = AddItem(QStringLiteral("orig"), 1.0);
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.Open(QStringLiteral("select * from t_item order by id")), 1);
    rs.SetField(QStringLiteral("name"), QStringLiteral("temp"));
    rs.CancelUpdate();
    EXPECT_EQ(rs.FieldString(QStringLiteral("name")), QStringLiteral("orig"));
    rs.AddNew();
    rs.SetField(QStringLiteral("name"), QStringLiteral("never"));
    rs.CancelUpdate();
    // The new row is gone from the set, and the current row is again the one the set stood on
    // before AddNew.
    EXPECT_EQ(rs.GetRecordCount(), 1);
    EXPECT_EQ(rs.FieldInt(QStringLiteral("id")), id);
    EXPECT_EQ(Count(), 1);
}

TEST_P(RecordsetWriteTest, MovingOffAnEditedRowSavesIt)
{
    AddItem(QStringLiteral("a"), 1.0);
    AddItem(QStringLiteral("b"), 2.0);
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.Open(QStringLiteral("select * from t_item order by id")), 1);
    rs.SetField(QStringLiteral("qty"), 5);
    // No Update is called: leaving the row is enough to write the pending edit. A caller that
    // wants to drop it has to call CancelUpdate before moving.
    rs.MoveNext();
    EXPECT_EQ(Scalar(QStringLiteral("select qty from t_item where name = 'a'")), QStringLiteral("5"));
}

TEST_P(RecordsetWriteTest, DeleteRemovesTheCurrentRowAndMoveNextGoesToTheFollowingOne)
{
    AddItem(QStringLiteral("a"), 1.0);
    AddItem(QStringLiteral("b"), 2.0);
    AddItem(QStringLiteral("c"), 3.0);
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.Open(QStringLiteral("select * from t_item order by id")), 1);
    rs.MoveNext();
    ASSERT_EQ(rs.Delete(AdoNS::adAffectCurrent), 1);
    EXPECT_EQ(rs.GetRecordCount(), 2);
    // After a deletion the set still stands at the place of the removed row. If it had slipped to
    // "c" by itself, this MoveNext would pass over it, and a loop that deletes and moves on would
    // skip rows.
    rs.MoveNext();
    EXPECT_EQ(rs.FieldString(QStringLiteral("name")), QStringLiteral("c"));
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from t_item where name = 'b'")), QStringLiteral("0"));

    ASSERT_EQ(rs.Filter(QStringLiteral("name = 'c'")), 1);
    // adAffectGroup takes every row that passes the current filter, here just "c". With "b"
    // already gone, "a" is the one left.
    ASSERT_EQ(rs.Delete(AdoNS::adAffectGroup), 1);
    EXPECT_EQ(Count(), 1);
}

TEST_P(RecordsetWriteTest, ARowChangedBehindTheSetsBackIsNotOverwritten)
{
    const int id = AddItem(QStringLiteral("a"), 1.0);
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.Open(QStringLiteral("select name, amount from t_item where id = ?"), {id}), 1);
    // The key is not among the columns: the row is found by its values.
    Run(QStringLiteral("update t_item set amount = 9 where id = ?"), {id});
    rs.SetField(QStringLiteral("name"), QStringLiteral("mine"));
    // The set read amount as 1 and the table now has 9, so a search by the values read finds no
    // row. Update throws instead of reporting success for a change that reached nothing.
    EXPECT_THROW(rs.Update(), CAdoError);
    EXPECT_EQ(Scalar(QStringLiteral("select name from t_item where id = ?"), {id}), QStringLiteral("a"));

    // With the key: a row deleted meanwhile cannot be updated.
    ASSERT_EQ(rs.Open(QStringLiteral("select * from t_item where id = ?"), {id}), 1);
    Run(QStringLiteral("delete from t_item where id = ?"), {id});
    rs.SetField(QStringLiteral("name"), QStringLiteral("gone"));
    EXPECT_THROW(rs.Update(), CAdoError);
    EXPECT_EQ(Count(), 0);
}

// A table without a key holding rows alike in every column: each change
// or deletion through the set reaches one of them, never all; rows that
// differ in a column the set did not read are not taken for alike.
TEST_P(RecordsetWriteTest, RowsAlikeInEveryColumnChangeOneAtATime)
{
    Run(QStringLiteral("create table t_plain (room varchar(10), fee float, zt int)"));
    Run(QStringLiteral("insert into t_plain (room, fee, zt) values (?, ?, 1), (?, ?, 1), (?, ?, 1)"),
        {QStringLiteral("101"), 2.5, QStringLiteral("101"), 2.5, QStringLiteral("101"), 2.5});
    // Asks the database afresh at each call, so the counts show how many table rows each single
    // Update reached.
    const auto marked = [&] { return Scalar(QStringLiteral("select count(*) from t_plain where zt = 0")); };

    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.Open(QStringLiteral("select * from t_plain where zt = 1")), 1);
    rs.SetField(QStringLiteral("zt"), 0);
    ASSERT_EQ(rs.Update(), 1);
    EXPECT_EQ(marked(), QStringLiteral("1"));
    // The changed row no longer fits "zt = 1" but stays in the set, since the statement is not run
    // again. MoveNext therefore reaches the second of the three rows read at the start.
    rs.MoveNext();
    rs.SetField(QStringLiteral("zt"), 0);
    ASSERT_EQ(rs.Update(), 1);
    EXPECT_EQ(marked(), QStringLiteral("2"));
    rs.MoveNext();
    ASSERT_EQ(rs.Delete(), 1);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from t_plain")), QStringLiteral("2"));

    // Not every column read: which row is meant cannot be told.
    CADORecordset part(&m_db);
    // Two rows are left, both with room 101 and fee 2.5. The set did not read zt, so they might
    // differ there, and Update refuses rather than pick one.
    ASSERT_EQ(part.Open(QStringLiteral("select room, fee from t_plain")), 1);
    part.SetField(QStringLiteral("fee"), 3.0);
    EXPECT_THROW(part.Update(), CAdoError);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from t_plain where fee = 3")), QStringLiteral("0"));
}

TEST_P(RecordsetWriteTest, SetterErrorsPassToTheCaller)
{
    AddItem(QStringLiteral("a"), 1.0);
    platform::MessageBoxScript boxes;
    CADORecordset rs(&m_db);
    // "more" is computed from qty and belongs to no column, so there is nothing to write it back
    // to.
    ASSERT_EQ(rs.Open(QStringLiteral("select t_item.*, qty + 1 as more from t_item")), 1);
    EXPECT_THROW(rs.SetField(QStringLiteral("nosuch"), 1), CAdoError);
    EXPECT_THROW(rs.SetField(QStringLiteral("more"), 1), CAdoError);
    // The table has one row, so this step leaves the set without a current row, and the setter
    // throws for that reason although the column exists.
    rs.MoveNext();
    EXPECT_THROW(rs.SetField(QStringLiteral("name"), QStringLiteral("x")), CAdoError);
    EXPECT_TRUE(boxes.Boxes().empty());

    // Setters on a set that is not open do nothing; AddNew and Update give 0.
    CADORecordset failed(&m_db);
    EXPECT_EQ(failed.Open(QStringLiteral("select * from no_table where id=NULL")), 0);
    EXPECT_EQ(failed.AddNew(), 0);
    failed.SetField(QStringLiteral("name"), QStringLiteral("x"));
    EXPECT_EQ(failed.Update(), 0);
    EXPECT_EQ(Count(), 1);
    // The one message comes from the failed Open; the three calls after it added none.
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_P(RecordsetWriteTest, DuplicateKeyOnUpdateReachesTheCaller)
{
    const int id = AddItem(QStringLiteral("a"), 1.0);
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.Open(QStringLiteral("select * from t_item where id=NULL")), 1);
    rs.AddNew();
    rs.SetField(QStringLiteral("id"), id);
    // SetField accepts the taken key without complaint, because the clash is found only when the
    // row is sent to the table.
    EXPECT_THROW(rs.Update(), CAdoError);
    // The refused row is still pending after the error and has to be dropped by hand.
    rs.CancelUpdate();
    EXPECT_EQ(Count(), 1);
}

TEST_P(RecordsetWriteTest, BinaryColumnsRoundTrip)
{
    const int id = AddItem(QStringLiteral("pic"), 0.0);
    // Since 7 and 256 share no factor, i * 7 runs through all 256 byte values before it repeats.
    // Zero bytes therefore occur inside the data, and handling it as text ended by a zero would
    // cut it short.
    QByteArray picture(3000, '\0');
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char(i * 7);
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.Open(QStringLiteral("select * from t_item where id = ?"), {id}), 1);
    QByteArray untouched("keep");
    rs.Fieldvar(QStringLiteral("pic"), &untouched);
    EXPECT_EQ(untouched, QByteArray("keep")); // NULL leaves the file as it was
    // A null pointer is ignored whatever size comes with it, and the column does not count as
    // changed.
    rs.SetField(QStringLiteral("pic"), static_cast<const void*>(nullptr), 10);
    EXPECT_EQ(rs.BeChange(), 0);
    rs.SetField(QStringLiteral("pic"), picture.constData(), int(picture.size()));
    ASSERT_EQ(rs.Update(), 1);

    ASSERT_EQ(rs.Open(QStringLiteral("select pic from t_item where id = ?"), {id}), 1);
    int size = 0;
    EXPECT_EQ(rs.Fieldvar(QStringLiteral("pic"), size).toByteArray(), picture);
    EXPECT_EQ(size, picture.size());
    QByteArray file;
    rs.Fieldvar(QStringLiteral("pic"), &file);
    EXPECT_EQ(file, picture);
    void* data = nullptr;
    long length = 0;
    rs.FieldBlob(QStringLiteral("pic"), &data, length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(QByteArray(static_cast<const char*>(data), length), picture);
    // FieldBlob hands over a buffer that belongs to the caller and has to be released with free,
    // not delete.
    std::free(data);
}

TEST_P(RecordsetWriteTest, ExecuteRunsOnTheDatabaseOnly)
{
    AddItem(QStringLiteral("a"), 1.0);
    CADORecordset rs(&m_db);
    ASSERT_EQ(rs.Open(QStringLiteral("select * from t_item")), 1);
    EXPECT_EQ(rs.Execute(QStringLiteral("update t_item set qty = ?"), {3}), 1);
    // To see the new qty the caller has to open the statement again.
    EXPECT_EQ(rs.FieldInt(QStringLiteral("qty")), 0); // the set keeps what it read
    EXPECT_EQ(Scalar(QStringLiteral("select qty from t_item")), QStringLiteral("3"));
    EXPECT_THROW(rs.Execute(QStringLiteral("update no_table set x = 1")), CAdoError);
    // A recordset built without a database gives 0 and runs nothing, so the row of the table is
    // still there afterwards.
    CADORecordset detached;
    EXPECT_EQ(detached.Execute(QStringLiteral("delete from t_item")), 0);
    EXPECT_EQ(Count(), 1);
}

TEST_P(RecordsetWriteTest, SavedFileReopensWithTheSameRows)
{
    AddItem(QStringLiteral("中文"), 123456.78);
    // The length is given for the bytes because the first one is zero; without it QByteArray would
    // take the literal for an empty string.
    Run(QStringLiteral("update t_item set dtwhen = ?, pic = ?"),
        {QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)), QByteArray("\x00\x01\xff", 3)});
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("items.rs"));
    CADORecordset rs(&m_db);
    EXPECT_EQ(rs.SaveFile(path), 0); // nothing open
    ASSERT_EQ(rs.Open(QStringLiteral("select * from t_item")), 1);
    ASSERT_EQ(rs.SaveFile(path), 1);

    CADORecordset reopened(&m_db);
    ASSERT_EQ(reopened.OpenFile(path), 1);
    EXPECT_EQ(reopened.GetRecordCount(), 1);
    EXPECT_EQ(reopened.FieldString(QStringLiteral("NAME")), QStringLiteral("中文"));
    EXPECT_EQ(reopened.FieldFloat(QStringLiteral("amount")), 123456.78);
    EXPECT_EQ(reopened.FieldODT(QStringLiteral("dtwhen")), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    int size = 0;
    EXPECT_EQ(reopened.Fieldvar(QStringLiteral("pic"), size).toByteArray(), QByteArray("\x00\x01\xff", 3));
    // Changes to rows read from a file stay in memory.
    reopened.SetField(QStringLiteral("name"), QStringLiteral("local"));
    // Update succeeds although nothing is sent to m_db, so its 1 is no proof that the table
    // changed; the next check shows the old name there.
    EXPECT_EQ(reopened.Update(), 1);
    EXPECT_EQ(Scalar(QStringLiteral("select name from t_item")), QStringLiteral("中文"));

    platform::MessageBoxScript boxes;
    QFile junk(folder.filePath(QStringLiteral("junk.rs")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a recordset");
    // Closing writes the buffered text out, so that OpenFile meets the wrong content and not an
    // empty file.
    junk.close();
    EXPECT_EQ(reopened.OpenFile(junk.fileName()), 0);
    EXPECT_EQ(reopened.OpenFile(folder.filePath(QStringLiteral("missing.rs"))), 0);
    EXPECT_EQ(boxes.Boxes().size(), 2u);
    // A failed OpenFile does not keep the earlier rows: the set that was open before is closed
    // afterwards. The junk file and the missing one each showed one message.
    EXPECT_EQ(reopened.IsOpen(), 0);
}

INSTANTIATE_ON_BOTH_ENGINES(RecordsetWriteTest);
