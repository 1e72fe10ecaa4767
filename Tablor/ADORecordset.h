#pragma once
// A result set on a borrowed connection. Open runs any statement; a SELECT's
// rows are fetched whole to the client, where they are walked, read by
// column name (without regard to case) or index, filtered, sorted and
// searched. Rows of a single-table SELECT can be added, changed and deleted
// through the set; the change is written to that table keyed by its
// primary key.
//
// Error contract:
// - Open, Query, OpenFile, every reader, Fieldvar, FieldBlob and Seek report
//   the provider's text (platform/Reporting.h; the programs show it in a
//   message box) and return their failure value.
// - Navigation, counts, ReQuery, Filter, Sort, Close, the setters, AddNew,
//   Update, CancelUpdate, Delete, BeChange, Execute and SaveFile let the
//   error (CAdoError) pass to the caller.
// Values reach SQL only as bound parameters: '?' in the statement text and
// the values beside it.

#include <Tablor/AdoError.h>
#include <Tablor/TablorExport.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

class CADODatabase;

namespace tablor {
class Connection;
struct RecordsetData;
} // namespace tablor

namespace AdoNS {
enum AffectEnum { adAffectCurrent = 1, adAffectGroup = 2, adAffectAll = 3 };
}

// Origin of Move.
enum RECORDPOS { posFirst = 0, posCurrent = 1, posLast = 2 };

class TABLOR_EXPORT CADORecordset {
public:
    // Failure values of the readers.
    static constexpr int kIntFailure = -99999999;
    static constexpr double kFloatFailure = -1.0e8;
    // The date a reader gives for NULL and on failure: 1800-01-01 00:00:01.
    static QDateTime DefaultDate();

    CADORecordset();
    explicit CADORecordset(CADODatabase* database);
    virtual ~CADORecordset();
    CADORecordset(const CADORecordset&) = delete;
    CADORecordset& operator=(const CADORecordset&) = delete;

    // Opening and state.
    int Open(const QString& sql);
    int Open(const QString& sql, const QVariantList& params);
    int Query(const QString& sql);
    int Query(const QString& sql, const QVariantList& params);
    // Reads a SELECT forward only, a batch of rows at a time, for a result
    // of any size: MoveNext past the rows held fetches the next batch and
    // lets the last one go. The readers work as on any set and ReQuery
    // runs the statement again; GetRecordCount gives -1. The statement
    // runs once, with the engine's plan for it, and gives its rows as of its
    // start, each once, whatever other connections write meanwhile; the
    // connection runs other statements and transactions between batches.
    // On PostgreSQL the read is a cursor on the same connection, planned as
    // the whole statement is, its rows taken a batch at a time: inside a
    // transaction it reads as that transaction does (in a read snapshot
    // asking for each next batch as it takes one in); outside one it reads
    // in a read-only transaction of its own, which ends with the read (its
    // last row, Close, or the set let go), or as soon as the connection
    // runs anything else, the server then keeping the rows left for it. The
    // batches' memory is kept from one to the next. What needs rows that are gone or not
    // read yet (MovePrev, MoveLast, MoveFirst past the first row, Move
    // backward or from either end, Filter, Sort, Seek, SaveFile) and every
    // change through the set fail with NotCapableText(). Failures to open
    // as for Open.
    //
    // ForwardRead::Alone: the caller runs nothing else on the connection
    // until the read ends (its last row, Close, or the set let go). On
    // PostgreSQL, outside a transaction or in a read snapshot, the
    // statement is then sent whole and its rows taken as the server sends
    // them (libpq's single-row mode), so the server plans it as any
    // statement, its parallel workers included, which a cursor never has;
    // the client still holds one batch. In a read snapshot it runs after a
    // savepoint. A read given up before its end is cancelled on the server
    // (in a snapshot back to its savepoint, the snapshot going on), and the
    // connection is usable at once. Should another statement run on the
    // connection meanwhile, the rows left are first taken in whole. In a
    // transaction that writes, and on SQLite, as AmongOthers.
    enum class ForwardRead { AmongOthers, Alone };
    int OpenForwardOnly(const QString& sql, const QVariantList& params = {},
                        ForwardRead read = ForwardRead::AmongOthers);
    int OpenFile(const QString& path);
    int SaveFile(const QString& path);
    void Close();
    int IsOpen() const;
    std::shared_ptr<tablor::RecordsetData> GetRecordset() const { return m_data; }

    // Navigation. IsEOF and IsBOF give -1 (true) or 0 on an open set; a set
    // that is not open is at its end (IsEOF 1, IsBOF 0).
    int IsEOF() const;
    int IsBOF() const;
    long Move(long count, RECORDPOS origin = posCurrent);
    long MoveFirst();
    long MoveLast();
    long MoveNext();
    long MovePrev();
    long ReQuery();
    // "col = 'x' AND (n > 3 OR name LIKE 'a*')"; an empty text shows every row.
    int Filter(const QString& criteria);
    // "col [ASC|DESC], ..."; an empty text restores the order of the query.
    int Sort(const QString& order);
    // Moves to the first row whose index column equals `key`: the first sort
    // column, else the first key column, else the first column. Not found:
    // the set is at its end. `option` is not used.
    int Seek(const QString& key, int option = 1);
    int GetRecordCount() const;
    // 1-based number of the current row; -1 empty, -2 before the first, -3 after the last.
    long GetRecordNo() const;

    // Reading.
    int FieldCount() const;
    QString FieldName(const QString& name);
    QString FieldName(int index);
    // Text with trailing blanks removed (by index: as stored, padding kept).
    QString FieldString(const QString& name);
    QString FieldString(int index);
    // Integers round to even (2.5 gives 2, 3.5 gives 4).
    int FieldInt(const QString& name);
    int FieldInt(int index);
    // Amounts keep the column's precision.
    double FieldFloat(const QString& name);
    double FieldFloat(int index);
    int FieldBool(const QString& name);
    int FieldBool(int index);
    QDateTime FieldODT(const QString& name);
    QDateTime FieldODT(int index);
    // The value as it was read, in its own type: qlonglong, double, bool,
    // QString, QDateTime, QByteArray, a tablor::ExactValue where an outside
    // server's value is finer than those (a decimal, a single-precision
    // number, a fraction of a second below the millisecond), or an invalid
    // QVariant for NULL and on failure.
    QVariant FieldValue(int index);
    // A binary column as a new buffer (malloc; the caller frees it with free).
    void FieldBlob(const QString& name, void** data, long& size);
    void FieldBlob(int index, void** data, long& size);
    // A binary column as bytes; `size` receives its length.
    QVariant Fieldvar(const QString& name, int& size);
    // The whole binary column into `file`; a NULL or empty column leaves it as it was.
    void Fieldvar(const QString& name, QByteArray* file);

    // Writing (the current row, or the row AddNew started).
    void SetField(const QString& name, const QString& value);
    void SetField(const QString& name, const char* value);
    void SetField(const QString& name, int value);
    void SetField(const QString& name, double value);
    void SetField(const QString& name, bool value);
    void SetField(const QString& name, const QDateTime& value);
    void SetField(const QString& name, const void* data, int size);
    void SetField(const QString& name, const QByteArray& bytes, int count);
    void SetField(const QString& name, const QVariant& value);
    void SetField(int index, const QString& value);
    void SetField(int index, int value);
    void SetField(int index, double value);
    void SetField(int index, bool value);
    void SetField(int index, const QDateTime& value);
    void SetField(int index, const void* data, int size);

    // Row changes.
    int AddNew();
    int Update();
    void CancelUpdate();
    int Delete(AdoNS::AffectEnum affect = AdoNS::adAffectCurrent);
    int BeChange();
    // Runs a statement on the database's connection; the set itself is not
    // changed. `recordsAffected`, when given, receives the number of rows an
    // INSERT, UPDATE or DELETE changed.
    int Execute(const QString& sql);
    int Execute(const QString& sql, const QVariantList& params, long* recordsAffected = nullptr);

private:
    friend class CADODatabase;
    enum class SetterKind { Typed, Binary };

    std::shared_ptr<tablor::Connection> Connection() const;
    // Runs the statement and takes its rows; throws on failure.
    void OpenOn(const std::shared_ptr<tablor::Connection>& connection, const QString& sql,
                const QVariantList& params);
    // Starts the statement's cursor and takes its first batch; throws on failure.
    void OpenForwardOn(const std::shared_ptr<tablor::Connection>& connection, const QString& sql,
                       const QVariantList& params, bool alone);
    // Moves on to the next batch of a forward-only set (none: the set is at its end).
    void FetchNextBatch();
    // Throws NotCapableText() on a forward-only set.
    void RefuseForwardOnly() const;
    int ReportedQuery(const QString& sql, const QVariantList& params);
    int Column(const QString& name) const;  // -1 when unknown
    int CurrentRowOrThrow() const;          // the current row; throws without one
    void Assign(int column, QVariant value, SetterKind kind);
    int ResolveOrThrow(const QString& name) const;

    template <class Result, class Read>
    Result ReadByName(const QString& name, Result failure, Read read);
    template <class Result, class Read>
    Result ReadByIndex(int index, Result failure, Read read);

    CADODatabase* m_pDatabase = nullptr;
    std::shared_ptr<tablor::RecordsetData> m_data;
    int m_fileFlag = 0;
};

namespace tablor {

// Runs one statement that returns no rows on `db` and gives the number of
// rows it changed. A failure throws as CADORecordset::Execute does, so
// inside a guarded transaction it stops the work and rolls it back.
TABLOR_EXPORT long Execute(CADODatabase& db, const QString& sql, const QVariantList& params = {});

} // namespace tablor
