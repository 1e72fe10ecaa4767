#pragma once
// The tables of the main and the member database, their upgrade lists and
// the rights dictionary, as data. Engine-neutral: types are the suite's
// (int, float, varchar(n), datetime, image); SchemaDialect turns them into
// each engine's DDL.

#include <QString>
#include <QStringList>

#include <vector>

namespace schemore {

enum class ColumnKind { Int, Float, Varchar, DateTime, Image };

// What a default value stands for; None leaves the column NULL.
enum class DefaultKind { None, Zero, One, EmptyText, Now };

struct ColumnDefinition {
    QString name;
    ColumnKind kind = ColumnKind::Int;
    int size = 0;                        // varchar(size)
    bool added = false;                  // added by the upgrade list, not part of CREATE
    DefaultKind defaultValue = DefaultKind::None;
};

enum class KeyKind {
    Identity,   // int identity column under the primary key
    IntNotNull, // int key assigned by the writer
    TextNotNull,// varchar key assigned by the writer
    None,       // no key at all
};

struct TableDefinition {
    QString name;
    KeyKind keyKind = KeyKind::Identity;
    // Every column in physical order: the key and CREATE columns first, then
    // the added ones in the order the upgrade list adds them.
    std::vector<ColumnDefinition> columns;

    // Name of the primary-key constraint ("PK_" + the name in capitals).
    QString KeyConstraint() const { return QStringLiteral("PK_") + name.toUpper(); }
    const ColumnDefinition* Column(const QString& column) const;
};

enum class StepKind {
    CreateTable,
    AddColumn,
    WidenPasswordColumn, // widens `table`.`column` to hold a password hash
    HashAccountPasswords,// replaces plain account passwords by their hashes
    HashMemberPasswords, // replaces plain member card passwords by their hashes
    AdministratorSeed,
    Rights,
    SmsSettingsSeed,
    CounterKey,          // one counter row per day (or year) and venue kind
    UniqueKey,           // one row per value of `column` (UQ_<TABLE>)
    UniqueKeyUnlessDuplicated, // as UniqueKey, left out while rows already share a value
    Index,               // an index on `columns` of `table` (IndexName)
};

struct UpgradeStep {
    StepKind kind;
    QString table;
    QString column;
    QStringList columns = {}; // Index: the indexed columns, in order
    QString openRows = {};    // Index: the condition of the rows it holds (IndexDefinition)
    bool postgresOnly = false; // Index: as IndexDefinition
};

// An index on what the suite's statements filter, join or sort on in a
// table that grows with the venue's age, so a per-day or per-bill statement
// searches instead of reading the history.
struct IndexDefinition {
    QString table;
    QStringList columns;
    // Empty: every row. Otherwise the condition of the rows still open (a
    // stay in use): the index holds those rows only, so it stays as small
    // as the venue whatever its age, and a statement with the same
    // condition reads the open rows without touching the history.
    QString openRows = {};
    // Made on PostgreSQL only, whose planner reads through it where SQLite's
    // takes another index: the upgrade drops it from an SQLite database that
    // an earlier version gave it.
    bool postgresOnly = false;
};

// "IX_<table>_<columns joined by _>", as the index is named in the database.
QString IndexName(const QString& table, const QStringList& columns);
// The same, with "_open" after it for an index of open rows.
QString IndexName(const IndexDefinition& index);

struct RightDefinition {
    int number;
    QString name;
    int parent;
};

// All tables of one database, in the order the upgrade list creates them.
const std::vector<TableDefinition>& MainTables();
const std::vector<TableDefinition>& MemberTables();
// Null when the table is not part of that database.
const TableDefinition* FindTable(const std::vector<TableDefinition>& tables, const QString& name);

// The upgrade lists, step by step.
const std::vector<UpgradeStep>& MainUpgradeList();
const std::vector<UpgradeStep>& MemberUpgradeList();

// The indexes each upgrade list ends with, in that order.
const std::vector<IndexDefinition>& MainIndexes();
const std::vector<IndexDefinition>& MemberIndexes();

// The 92 rights in number order, with the parent each is seeded under.
const std::vector<RightDefinition>& Rights();
// The rights moved under right 85 when 85 is inserted, in that order.
const std::vector<int>& StockRightsMovedUnder85();

// The administrator seed row.
inline constexpr const char* kAdministratorLogin = "admin";
inline constexpr const char* kAdministratorName = "管理员";
inline constexpr int kAdministratorRightCount = 80;
// Declared size of tbl_system_zhm.strdlkl and tbl_Member_Manage.strMemberPassword:
// an Argon2id hash text fits.
inline constexpr int kPasswordHashColumnSize = 128;

} // namespace schemore
