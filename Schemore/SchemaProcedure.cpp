#include <Schemore/SchemaDefinition.h>
#include <Schemore/SchemaProcedure.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Tablor/RowLock.h>

#include <platform/PasswordHash.h>
#include <platform/Profile.h>

#include <QRegularExpression>

#include <functional>
#include <memory>

namespace schemore {

namespace {

using tablor::Provider;
using Rows = std::unique_ptr<CADORecordset>;

// Everything that differs between SQLite and PostgreSQL: types, keys,
// defaults, catalogue look-ups and compaction.
class SchemaDialect {
public:
    explicit SchemaDialect(Provider provider)
        : m_provider(provider)
    {
    }

    Provider Kind() const { return m_provider; }
    bool IsSqlite() const { return m_provider == Provider::SQLite; }

    QString Type(const ColumnDefinition& column) const
    {
        switch (column.kind) {
        case ColumnKind::Int: return IsSqlite() ? QStringLiteral("int") : QStringLiteral("integer");
        case ColumnKind::Float: return IsSqlite() ? QStringLiteral("float") : QStringLiteral("double precision");
        case ColumnKind::Varchar: return QStringLiteral("varchar(%1)").arg(column.size);
        case ColumnKind::DateTime: return IsSqlite() ? QStringLiteral("datetime") : QStringLiteral("timestamp(0)");
        case ColumnKind::Image: return IsSqlite() ? QStringLiteral("image") : QStringLiteral("bytea");
        }
        return {};
    }

    static QString DefaultLiteral(DefaultKind value)
    {
        switch (value) {
        case DefaultKind::None: return {};
        case DefaultKind::Zero: return QStringLiteral("0");
        case DefaultKind::One: return QStringLiteral("1");
        case DefaultKind::EmptyText: return QStringLiteral("''");
        case DefaultKind::Now: return QStringLiteral("GetDate()");
        }
        return {};
    }

    QString CreateTable(const TableDefinition& table) const
    {
        QStringList parts;
        bool first = true;
        for (const ColumnDefinition& column : table.columns) {
            if (column.added)
                continue;
            if (first && table.keyKind != KeyKind::None) {
                parts << KeyColumn(table, column);
            } else {
                parts << column.name + QLatin1Char(' ') + Type(column) + QStringLiteral(" null");
            }
            first = false;
        }
        return QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, parts.join(QStringLiteral(", ")));
    }

    // The statements that add one column with its default. SQLite cannot
    // add a column whose default is an expression, so there the time
    // default is given by a trigger instead. Defaults use the engine's own
    // clock functions, so every client can insert (the sqlite3 shell knows
    // no GetDate()); writers that need the fixed test clock give the time.
    QStringList AddColumn(const TableDefinition& table, const ColumnDefinition& column) const
    {
        const QString head = QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(table.name, column.name, Type(column));
        if (column.defaultValue == DefaultKind::None)
            return {head};
        if (column.defaultValue == DefaultKind::Now && IsSqlite())
            return {head, NowDefaultTrigger(table, column)};
        return {head + QStringLiteral(" default ") + DefaultLiteral(column.defaultValue)};
    }

    static QString NowDefaultTriggerName(const TableDefinition& table, const ColumnDefinition& column)
    {
        return QStringLiteral("tr_%1_%2_default").arg(table.name, column.name);
    }

    static QString NowDefaultTrigger(const TableDefinition& table, const ColumnDefinition& column)
    {
        return QStringLiteral("CREATE TRIGGER IF NOT EXISTS %3 AFTER INSERT ON %1 FOR EACH ROW "
                              "WHEN NEW.%2 IS NULL BEGIN UPDATE %1 SET %2=datetime('now','localtime') "
                              "WHERE rowid=NEW.rowid; END")
            .arg(table.name, column.name, NowDefaultTriggerName(table, column));
    }

    bool TableExists(CADODatabase& database, const QString& table) const
    {
        const QString sql = IsSqlite()
            ? QStringLiteral("select count(*) as Cnt from sqlite_master where type='table' and lower(name)=lower(?)")
            : QStringLiteral("select count(*) as Cnt from information_schema.tables where "
                             "table_schema=current_schema() and lower(table_name)=lower(?)");
        return Count(database, sql, {table}) > 0;
    }

    bool IndexExists(CADODatabase& database, const QString& index) const
    {
        const QString sql = IsSqlite()
            ? QStringLiteral("select count(*) as Cnt from sqlite_master where type='index' and lower(name)=lower(?)")
            : QStringLiteral("select count(*) as Cnt from pg_indexes where "
                             "schemaname=current_schema() and lower(indexname)=lower(?)");
        return Count(database, sql, {index}) > 0;
    }

    bool ColumnExists(CADODatabase& database, const QString& table, const QString& column) const
    {
        const QString sql = IsSqlite()
            ? QStringLiteral("select count(*) as Cnt from pragma_table_info(?) where lower(name)=lower(?)")
            : QStringLiteral("select count(*) as Cnt from information_schema.columns where "
                             "table_schema=current_schema() and lower(table_name)=lower(?) and "
                             "lower(column_name)=lower(?)");
        return Count(database, sql, {table.toLower(), column}) > 0;
    }

    int TextSize(CADODatabase& database, const QString& table, const QString& column) const
    {
        if (IsSqlite()) {
            Rows rows(database.Query(QStringLiteral("select type from pragma_table_info(?) where lower(name)=lower(?)"),
                                     {table.toLower(), column}));
            if (!rows || rows->IsEOF())
                return 0;
            static const QRegularExpression size(QStringLiteral(R"(char\s*\(\s*(\d+))"),
                                                 QRegularExpression::CaseInsensitiveOption);
            const auto match = size.match(rows->FieldString(0));
            return match.hasMatch() ? match.captured(1).toInt() : 0;
        }
        Rows rows(database.Query(QStringLiteral("select coalesce(character_maximum_length, 0) as n from "
                                                "information_schema.columns where table_schema=current_schema() and "
                                                "lower(table_name)=lower(?) and lower(column_name)=lower(?)"),
                                 {table, column}));
        return rows && !rows->IsEOF() ? rows->FieldInt(0) : 0;
    }

    // Widens a text column. SQLite keeps the declared type in the table's
    // text only, so the table is rebuilt with the wider declaration.
    void WidenTextColumn(CADODatabase& database, const QString& table, const QString& column, int size) const
    {
        if (!IsSqlite()) {
            Exec(database, QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE varchar(%3)").arg(table, column).arg(size));
            return;
        }
        Rows info(database.Query(QStringLiteral("select name, type, \"notnull\", dflt_value, pk from "
                                                "pragma_table_info(?) order by cid"),
                                 {table.toLower()}));
        QStringList definitions, names;
        QStringList keys;
        for (; info && !info->IsEOF(); info->MoveNext()) {
            const QString name = info->FieldString(0);
            QString type = info->FieldString(1);
            if (name.compare(column, Qt::CaseInsensitive) == 0)
                type = QStringLiteral("varchar(%1)").arg(size);
            const bool key = info->FieldInt(4) > 0;
            QString definition = name + QLatin1Char(' ');
            if (key && type.compare(QLatin1String("integer"), Qt::CaseInsensitive) == 0) {
                definition += QStringLiteral("integer constraint PK_%1 primary key autoincrement").arg(table.toUpper());
            } else {
                definition += type;
                if (info->FieldInt(2))
                    definition += QStringLiteral(" not null");
                const QString defaultValue = info->FieldString(3);
                if (!defaultValue.isEmpty())
                    definition += QStringLiteral(" default ") + defaultValue;
                if (key)
                    keys << name;
            }
            definitions << definition;
            names << name;
        }
        if (!keys.isEmpty())
            definitions << QStringLiteral("constraint PK_%1 primary key (%2)").arg(table.toUpper(), keys.join(QLatin1Char(',')));
        const QString widened = table + QStringLiteral("_widened");
        const QString list = names.join(QLatin1Char(','));
        qlonglong sequence = 0;
        {
            Rows seq(database.Query(QStringLiteral("select coalesce(max(seq), 0) from sqlite_sequence where lower(name)=lower(?)"),
                                    {table}));
            if (seq && !seq->IsEOF())
                sequence = seq->FieldInt(0);
        }
        Exec(database, QStringLiteral("CREATE TABLE %1 (%2)").arg(widened, definitions.join(QStringLiteral(", "))));
        Exec(database, QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(widened, list, table));
        Exec(database, QStringLiteral("DROP TABLE %1").arg(table));
        Exec(database, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(widened, table));
        // The counter of handed-out ids survives, so deleted ids are not reused.
        Exec(database, QStringLiteral("UPDATE sqlite_sequence SET seq=? WHERE lower(name)=lower(?) AND seq<?"),
             {sequence, table, sequence});
    }

    QStringList CompactStatements() const
    {
        if (IsSqlite())
            return {QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), QStringLiteral("VACUUM")};
        return {QStringLiteral("VACUUM")};
    }

    // SQLite plans without statistics unless they are gathered, and then
    // takes an index on a column most rows share (an item's name) as readily
    // as the bill number's; a later index could turn a plan round. The
    // PostgreSQL server gathers its own as tables change.
    QStringList StatisticsStatements() const
    {
        if (IsSqlite())
            return {QStringLiteral("ANALYZE")};
        return {};
    }

    static int Count(CADODatabase& database, const QString& sql, const QVariantList& params)
    {
        Rows rows(database.Query(sql, params));
        return rows && !rows->IsEOF() ? rows->FieldInt(0) : 0;
    }

    static void Exec(CADODatabase& database, const QString& sql, const QVariantList& params = {})
    {
        Rows ignored(database.Query(sql, params));
    }

private:
    QString KeyColumn(const TableDefinition& table, const ColumnDefinition& column) const
    {
        const QString constraint = QStringLiteral(" constraint %1 primary key").arg(table.KeyConstraint());
        if (table.keyKind == KeyKind::Identity) {
            return column.name
                + (IsSqlite() ? QStringLiteral(" integer") + constraint + QStringLiteral(" autoincrement")
                              : QStringLiteral(" integer generated by default as identity") + constraint);
        }
        return column.name + QLatin1Char(' ') + Type(column) + QStringLiteral(" not null") + constraint;
    }

    Provider m_provider;
};

class UpgradeRun {
public:
    UpgradeRun(CADODatabase& database, const std::vector<TableDefinition>& tables, PrepareReport& report,
               const PrepareOptions& options)
        : m_database(database)
        , m_dialect(database.ProviderKind())
        , m_tables(tables)
        , m_report(report)
        , m_options(options)
    {
    }

    void Compact()
    {
        for (const QString& statement : m_dialect.CompactStatements()) {
            // Outside a transaction: VACUUM cannot run inside one.
            try {
                SchemaDialect::Exec(m_database, statement);
            } catch (const CAdoError& failure) {
                m_report.failures.push_back({QStringLiteral("compact: ") + statement, failure.Description()});
            }
        }
    }

    // Outside the steps' transactions and out of the report's changes: the
    // statistics follow the rows, so every run gathers them again.
    void GatherStatistics()
    {
        for (const QString& statement : m_dialect.StatisticsStatements()) {
            try {
                SchemaDialect::Exec(m_database, statement);
            } catch (const CAdoError& failure) {
                m_report.failures.push_back({QStringLiteral("statistics: ") + statement, failure.Description()});
            }
        }
    }

    void InstallFunctions()
    {
        QString error;
        if (!tablor::InstallServerFunctions(m_database, error))
            m_report.failures.push_back({QStringLiteral("install GetDate()"), error});
    }

    void RunList(const std::vector<UpgradeStep>& list)
    {
        for (const UpgradeStep& step : list) {
            switch (step.kind) {
            case StepKind::CreateTable: CreateTable(step.table); break;
            case StepKind::AddColumn: AddColumn(step.table, step.column); break;
            case StepKind::WidenPasswordColumn: WidenPasswordColumn(step.table, step.column); break;
            case StepKind::HashAccountPasswords: HashAccountPasswords(); break;
            case StepKind::HashMemberPasswords: HashMemberPasswords(); break;
            case StepKind::AdministratorSeed: AdministratorSeed(); break;
            case StepKind::Rights: SeedRights(); break;
            case StepKind::SmsSettingsSeed: SmsSettingsSeed(); break;
            case StepKind::CounterKey: CounterKey(step.table); break;
            case StepKind::UniqueKey: UniqueKey(step.table, step.column); break;
            case StepKind::UniqueKeyUnlessDuplicated: UniqueKeyUnlessDuplicated(step.table, step.column); break;
            case StepKind::Index: Index({step.table, step.columns, step.openRows, step.postgresOnly}); break;
            }
        }
    }

private:
    // Runs one step in its own transaction, so a step that fails half-way
    // (a column added but not filled, a migration cut short) leaves nothing
    // and is tried again on the next run. `work` returns whether it changed
    // anything. Once a step has waited out the database held by another
    // connection, the steps left would each wait as long again: they are
    // reported with the same refusal, not tried.
    void Step(const QString& name, const std::function<bool()>& work)
    {
        if (!m_busyRefusal.isEmpty()) {
            m_report.failures.push_back({name, m_busyRefusal});
            return;
        }
        try {
            m_database.BeginTrans();
            const bool changed = work();
            m_database.CommitTrans();
            if (changed)
                m_report.changes << name;
        } catch (const CAdoError& failure) {
            try {
                m_database.RollbackTrans();
            } catch (const CAdoError&) {
                // The connection is gone; the failure below says enough.
            }
            if (tablor::IsDatabaseBusy(failure))
                m_busyRefusal = failure.Description();
            m_report.failures.push_back({name, failure.Description()});
        }
    }

    const TableDefinition& Table(const QString& name) const
    {
        const TableDefinition* table = FindTable(m_tables, name);
        if (!table)
            throw CAdoError(QStringLiteral("Table %1 is not defined.").arg(name));
        return *table;
    }

    void Exec(const QString& sql, const QVariantList& params = {}) { SchemaDialect::Exec(m_database, sql, params); }

    // Two workstations starting a new day's counter at once must not both
    // insert a row: the second insert fails on this key and retries. An old
    // database may already hold two rows of one day and venue kind (the old
    // program's counters were not guarded): they become one, the oldest row
    // with the highest number either had handed out, so no number is given
    // twice and the key can be made.
    void CounterKey(const QString& table)
    {
        const QString index = QStringLiteral("UQ_") + table.toUpper();
        Step(QStringLiteral("unique key ") + index, [&] {
            if (m_dialect.IndexExists(m_database, index))
                return false;
            const QString key = Table(table).columns.front().name;
            const QString same = QStringLiteral("from %1 o where o.dtrq=%1.dtrq and o.nxt=%1.nxt").arg(table);
            Exec(QStringLiteral("update %1 set nxh=(select max(o.nxh) %2) where %3=(select min(o.%3) %2) and "
                                "exists (select 1 %2 and o.%3<>%1.%3)")
                     .arg(table, same, key));
            Exec(QStringLiteral("delete from %1 where %3>(select min(o.%3) %2)").arg(table, same, key));
            Exec(QStringLiteral("create unique index %1 on %2 (dtrq, nxt)").arg(index, table));
            return true;
        });
    }

    // A key that lets only one row hold each value of `column`, so that of
    // two workstations writing the same value at once one is refused.
    void UniqueKey(const QString& table, const QString& column)
    {
        const QString index = QStringLiteral("UQ_") + table.toUpper();
        Step(QStringLiteral("unique key ") + index, [&] {
            if (m_dialect.IndexExists(m_database, index))
                return false;
            Exec(QStringLiteral("create unique index %1 on %2 (%3)").arg(index, table, column));
            return true;
        });
    }

    // A unique key made only while no two rows share a value: an old
    // database that already holds duplicates keeps working without it, and
    // meanwhile gets a plain index, so look-ups by the value still search.
    // The plain index goes once the key is made.
    void UniqueKeyUnlessDuplicated(const QString& table, const QString& column)
    {
        const QString index = QStringLiteral("UQ_") + table.toUpper();
        const QString plain = IndexName(table, {column});
        Step(QStringLiteral("unique key ") + index, [&] {
            if (!m_dialect.TableExists(m_database, table) || m_dialect.IndexExists(m_database, index))
                return false;
            const int shared = SchemaDialect::Count(
                m_database,
                QStringLiteral("select count(*) as Cnt from (select %1 from %2 where %1 is not null group by %1 "
                               "having count(*)>1) shared").arg(column, table),
                {});
            if (shared > 0)
                return false;
            Exec(QStringLiteral("create unique index %1 on %2 (%3)").arg(index, table, column));
            if (m_dialect.IndexExists(m_database, plain))
                Exec(QStringLiteral("drop index %1").arg(plain));
            return true;
        });
        Step(QStringLiteral("index ") + plain, [&] {
            if (!m_dialect.TableExists(m_database, table) || m_dialect.IndexExists(m_database, index)
                || m_dialect.IndexExists(m_database, plain))
                return false;
            Exec(QStringLiteral("create index %1 on %2 (%3)").arg(plain, table, column));
            return true;
        });
    }

    // An index for the statements that filter, join or sort on its columns
    // (over the open rows only, where it says so); one of PostgreSQL only is
    // dropped from an SQLite database that has it. A table that is missing
    // (its step failed) is left for the next run.
    void Index(const IndexDefinition& index)
    {
        const QString name = IndexName(index);
        if (index.postgresOnly && m_dialect.IsSqlite()) {
            // No statement reads through it here: each write of its table
            // would keep it up to date for nothing.
            Step(QStringLiteral("drop index ") + name, [&] {
                if (!m_dialect.TableExists(m_database, index.table) || !m_dialect.IndexExists(m_database, name))
                    return false;
                Exec(QStringLiteral("drop index %1").arg(name));
                return true;
            });
            return;
        }
        Step(QStringLiteral("index ") + name, [&] {
            if (!m_dialect.TableExists(m_database, index.table) || m_dialect.IndexExists(m_database, name))
                return false;
            QString sql = QStringLiteral("create index %1 on %2 (%3)")
                              .arg(name, index.table, index.columns.join(QLatin1Char(',')));
            if (!index.openRows.isEmpty())
                sql += QStringLiteral(" where ") + index.openRows;
            Exec(sql);
            return true;
        });
    }

    void CreateTable(const QString& name)
    {
        Step(QStringLiteral("create table ") + name, [&] {
            if (m_dialect.TableExists(m_database, name))
                return false;
            Exec(m_dialect.CreateTable(Table(name)));
            return true;
        });
    }

    void AddColumn(const QString& tableName, const QString& columnName)
    {
        Step(QStringLiteral("add column %1.%2").arg(tableName, columnName), [&] {
            if (m_dialect.ColumnExists(m_database, tableName, columnName))
                return false;
            const TableDefinition& table = Table(tableName);
            const ColumnDefinition* column = table.Column(columnName);
            if (!column || !column->added)
                throw CAdoError(QStringLiteral("Column %1.%2 is not defined.").arg(tableName, columnName));
            for (const QString& statement : m_dialect.AddColumn(table, *column))
                Exec(statement);
            FillAddedColumn(table, *column);
            return true;
        });
        const TableDefinition* table = FindTable(m_tables, tableName);
        const ColumnDefinition* column = table ? table->Column(columnName) : nullptr;
        if (m_dialect.IsSqlite() && column && column->added && column->defaultValue == DefaultKind::Now)
            TimeDefaultTrigger(*table, *column);
    }

    // A SQLite time default made by an earlier version called GetDate(),
    // which only this program's connections know: it is made again with
    // the engine's own clock (and made when missing). A current one is only
    // looked at, so an up-to-date database runs no step for it.
    void TimeDefaultTrigger(const TableDefinition& table, const ColumnDefinition& column)
    {
        const QString step = QStringLiteral("time default %1.%2").arg(table.name, column.name);
        const QString name = SchemaDialect::NowDefaultTriggerName(table, column);
        bool present = false;
        try {
            // Left alone while its column is missing (the step that adds it failed).
            if (!m_dialect.ColumnExists(m_database, table.name, column.name))
                return;
            Rows existing(m_database.Query(
                QStringLiteral("select sql from sqlite_master where type='trigger' and lower(name)=lower(?)"), {name}));
            present = existing && !existing->IsEOF();
            if (present && !existing->FieldString(0).contains(QLatin1String("GetDate"), Qt::CaseInsensitive))
                return;
        } catch (const CAdoError& failure) {
            m_report.failures.push_back({step, failure.Description()});
            return;
        }
        Step(step, [&] {
            if (present)
                Exec(QStringLiteral("DROP TRIGGER %1").arg(name));
            Exec(SchemaDialect::NowDefaultTrigger(table, column));
            return true;
        });
    }

    // Gives the rows that existed before the column its value.
    void FillAddedColumn(const TableDefinition& table, const ColumnDefinition& column)
    {
        if (table.name == QLatin1String("tbl_base_bhsz") && column.name == QLatin1String("strXmmc")) {
            Exec(QStringLiteral("update tbl_base_bhsz set strXmmc=?"), {QStringLiteral("包间费")});
            return;
        }
        if (table.name == QLatin1String("tbl_kc_bdb") && column.name == QLatin1String("nczlxi")) {
            // Old rows: stock-in stays kind 0; stock-out, scrap and sales
            // become kind 1 with a positive quantity; other texts stay NULL
            // (the engines fill the default into old rows, so take it back).
            Exec(QStringLiteral("update tbl_kc_bdb set nczlxi=NULL"));
            Exec(QStringLiteral("update tbl_kc_bdb set nczlxi=0 where nczlx=?"), {QStringLiteral("商品入库")});
            for (const char* outgoing : {"商品出库", "商品报废", "销售"})
                Exec(QStringLiteral("update tbl_kc_bdb set nczlxi=1,fsl=-fsl where nczlx=?"), {QString::fromUtf8(outgoing)});
            return;
        }
        if (column.defaultValue == DefaultKind::None)
            return;
        Exec(QStringLiteral("update %1 set %2=%3")
                 .arg(table.name, column.name, SchemaDialect::DefaultLiteral(column.defaultValue)));
    }

    void WidenPasswordColumn(const QString& table, const QString& column)
    {
        Step(QStringLiteral("widen %1.%2").arg(table, column), [&] {
            if (!m_dialect.TableExists(m_database, table) || !m_dialect.ColumnExists(m_database, table, column))
                return false;
            const int size = m_dialect.TextSize(m_database, table, column);
            if (size == 0 || size >= kPasswordHashColumnSize)
                return false;
            m_dialect.WidenTextColumn(m_database, table, column, kPasswordHashColumnSize);
            return true;
        });
    }

    // Member card passwords typed before they were hashed: each plain one
    // becomes its hash; an empty one stays empty (a card without a password).
    void HashMemberPasswords()
    {
        const QString table = QStringLiteral("tbl_Member_Manage");
        const QString column = QStringLiteral("strMemberPassword");
        Step(QStringLiteral("hash member passwords"), [&] {
            if (!m_dialect.TableExists(m_database, table) || !m_dialect.ColumnExists(m_database, table, column))
                return false;
            Rows members(m_database.Query(QStringLiteral("select nMemberID, strMemberPassword from tbl_Member_Manage "
                                                         "where strMemberPassword is not null order by nMemberID")));
            std::vector<std::pair<int, QString>> plain;
            for (; members && !members->IsEOF(); members->MoveNext()) {
                // Read as stored: a password may end in blanks.
                const QString stored = members->FieldString(1);
                if (!stored.isEmpty() && !platform::IsPasswordHash(stored))
                    plain.emplace_back(members->FieldInt(0), stored);
            }
            if (plain.empty())
                return false;
            const int size = m_dialect.TextSize(m_database, table, column);
            if (size > 0 && size < kPasswordHashColumnSize)
                throw CAdoError(QStringLiteral("tbl_Member_Manage.strMemberPassword is too narrow for a password hash."));
            for (const auto& [member, password] : plain) {
                const QString hash = platform::HashPassword(password);
                if (hash.isEmpty())
                    throw CAdoError(QStringLiteral("The password of member %1 could not be hashed.").arg(member));
                Exec(QStringLiteral("update tbl_Member_Manage set strMemberPassword=? where nMemberID=?"),
                     {hash, member});
            }
            return true;
        });
    }

    void HashAccountPasswords()
    {
        Step(QStringLiteral("hash account passwords"), [&] {
            if (!m_dialect.TableExists(m_database, QStringLiteral("tbl_system_zhm")))
                return false;
            Rows accounts(m_database.Query(QStringLiteral("select nzhindex, strdlkl from tbl_system_zhm "
                                                          "where strdlkl is not null order by nzhindex")));
            std::vector<std::pair<int, QString>> plain;
            for (; accounts && !accounts->IsEOF(); accounts->MoveNext()) {
                const QString stored = accounts->FieldString(1);
                if (!platform::IsPasswordHash(stored))
                    plain.emplace_back(accounts->FieldInt(0), stored);
            }
            if (plain.empty())
                return false;
            const int size = m_dialect.TextSize(m_database, QStringLiteral("tbl_system_zhm"), QStringLiteral("strdlkl"));
            if (size > 0 && size < kPasswordHashColumnSize)
                throw CAdoError(QStringLiteral("tbl_system_zhm.strdlkl is too narrow for a password hash."));
            for (const auto& [account, password] : plain) {
                const QString hash = platform::HashPassword(password);
                if (hash.isEmpty())
                    throw CAdoError(QStringLiteral("The password of account %1 could not be hashed.").arg(account));
                Exec(QStringLiteral("update tbl_system_zhm set strdlkl=? where nzhindex=?"), {hash, account});
            }
            return true;
        });
    }

    void AdministratorSeed()
    {
        Step(QStringLiteral("seed administrator"), [&] {
            Rows accounts(m_database.Query(QStringLiteral("select * from tbl_system_zhm")));
            if (accounts && !accounts->IsEOF())
                return false;
            const QString hash = platform::HashPassword(m_options.adminPassword);
            if (hash.isEmpty())
                throw CAdoError(QStringLiteral("The administrator password could not be hashed."));
            Exec(QStringLiteral("insert into tbl_system_zhm (strdlzh,strdlkl,strName,strsj,strphon,strqx) "
                                "values (?,?,?,?,?,?)"),
                 {QString::fromUtf8(kAdministratorLogin), hash, QString::fromUtf8(kAdministratorName), QString(),
                  QString(), QString(kAdministratorRightCount, QLatin1Char('1'))});
            return true;
        });
    }

    bool RightExists(int number)
    {
        return SchemaDialect::Count(m_database, QStringLiteral("select count(*) as Cnt from tbl_dic_qx where nqxindex=?"),
                                    {number}) > 0;
    }

    void SeedRights()
    {
        for (const RightDefinition& right : Rights()) {
            Step(QStringLiteral("right %1").arg(right.number), [&] {
                if (RightExists(right.number))
                    return false;
                Exec(QStringLiteral("insert into tbl_dic_qx (nqxindex,strqx,nparqxindex) values (?,?,?)"),
                     {right.number, right.name, right.parent});
                // Only the run that brings the stock group moves the stock rights under it.
                if (right.number == 85)
                    for (int moved : StockRightsMovedUnder85())
                        Exec(QStringLiteral("update tbl_dic_qx set nparqxindex=85 where nqxindex=?"), {moved});
                return true;
            });
            if (right.number == 66) {
                Step(QStringLiteral("re-parent right 66"), [&] {
                    long changed = 0;
                    CADORecordset runner(&m_database);
                    runner.Execute(QStringLiteral("update tbl_dic_qx set nparqxindex=1 where nqxindex=66 and "
                                                  "(nparqxindex is null or nparqxindex<>1)"),
                                   {}, &changed);
                    return changed > 0;
                });
            }
        }
    }

    void SmsSettingsSeed()
    {
        Step(QStringLiteral("seed SMS settings"), [&] {
            Rows settings(m_database.Query(QStringLiteral("select * from tbl_MemberGrade_dxzhsz")));
            if (settings && !settings->IsEOF())
                return false;
            Exec(QStringLiteral("insert into tbl_MemberGrade_dxzhsz (strfwqip,ndk,strzh,strkl) values (?,?,?,?)"),
                 {QString(), 0, QString(), QString()});
            return true;
        });
    }

    CADODatabase& m_database;
    SchemaDialect m_dialect;
    const std::vector<TableDefinition>& m_tables;
    PrepareReport& m_report;
    const PrepareOptions& m_options;
    QString m_busyRefusal; // why the database was refused as busy; empty while it was not
};

bool Prepare(const QString& connectionString, const std::vector<TableDefinition>& tables,
             const std::vector<UpgradeStep>& list, PrepareReport& report, const PrepareOptions& options)
{
    report = PrepareReport();
    // Make the database when it is missing; an existing one is taken only
    // when it is the suite's (an SQLite file the user's own, by the rule).
    QString error;
    if (!tablor::CreateDatabase(connectionString, error))
        report.failures.push_back({QStringLiteral("create database"), error});
    CADODatabase database;
    if (!database.Open(connectionString)) {
        // Why, as the open tells it: a refusal in the rule's words (the
        // folder may have changed since it was made).
        if (report.failures.empty())
            report.failures.push_back({QStringLiteral("open database"), database.LastOpenFailureText()});
        return false;
    }
    report.connected = true;
    UpgradeRun run(database, tables, report, options);
    run.InstallFunctions();
    if (options.compact)
        run.Compact();
    run.RunList(list);
    if (options.statistics)
        run.GatherStatistics();
    database.Close();
    return report.Succeeded();
}

} // namespace

bool PrepareMainDatabase(const QString& connectionString, PrepareReport& report, const PrepareOptions& options)
{
    return Prepare(connectionString, MainTables(), MainUpgradeList(), report, options);
}

bool PrepareMemberDatabase(const QString& connectionString, PrepareReport& report, const PrepareOptions& options)
{
    return Prepare(connectionString, MemberTables(), MemberUpgradeList(), report, options);
}

QString BuildConnectionString(const QString& provider, const QString& server, const QString& database,
                              const QString& user, const QString& password)
{
    return tablor::ConnectionString::Build(provider, server, database, user, password);
}

QString AdminPasswordSetting(const QString& settingsFile)
{
    return GetPrivateProfileString(QStringLiteral("Install"), QStringLiteral("AdminPassword"),
                                   QString::fromUtf8(kDefaultAdminPassword), settingsFile);
}

std::vector<CatalogueTable> ReadCatalogue(CADODatabase& database)
{
    std::vector<CatalogueTable> tables;
    const bool sqlite = database.ProviderKind() == Provider::SQLite;
    try {
        Rows names(database.Query(
            sqlite ? QStringLiteral("select name from sqlite_master where type='table' and name not like 'sqlite_%' "
                                    "order by lower(name)")
                   : QStringLiteral("select table_name from information_schema.tables where "
                                    "table_schema=current_schema() and table_type='BASE TABLE' order by table_name")));
        for (; names && !names->IsEOF(); names->MoveNext())
            tables.push_back({names->FieldString(0).toLower(), {}, {}});
        for (CatalogueTable& table : tables) {
            if (sqlite) {
                Rows columns(database.Query(QStringLiteral("select name, lower(type), coalesce(dflt_value, ''), \"notnull\", pk "
                                                           "from pragma_table_info(?) order by cid"),
                                            {table.name}));
                std::vector<std::pair<int, QString>> keys;
                for (; columns && !columns->IsEOF(); columns->MoveNext()) {
                    table.columns.push_back({columns->FieldString(0), columns->FieldString(1), columns->FieldString(2),
                                             columns->FieldInt(3) != 0});
                    if (columns->FieldInt(4) > 0)
                        keys.emplace_back(columns->FieldInt(4), columns->FieldString(0));
                }
                std::sort(keys.begin(), keys.end());
                for (const auto& key : keys)
                    table.keyColumns << key.second;
            } else {
                Rows columns(database.Query(
                    QStringLiteral("select column_name, data_type || coalesce('(' || character_maximum_length || ')', '') || "
                                   "case when data_type like 'timestamp%' then '(' || datetime_precision || ')' else '' end, "
                                   "coalesce(column_default, ''), is_nullable from information_schema.columns "
                                   "where table_schema=current_schema() and table_name=? order by ordinal_position"),
                    {table.name}));
                for (; columns && !columns->IsEOF(); columns->MoveNext())
                    table.columns.push_back({columns->FieldString(0), columns->FieldString(1), columns->FieldString(2),
                                             columns->FieldString(3) == QLatin1String("NO")});
                Rows keys(database.Query(
                    QStringLiteral("select k.column_name from information_schema.table_constraints c join "
                                   "information_schema.key_column_usage k on k.constraint_name=c.constraint_name and "
                                   "k.table_schema=c.table_schema where c.table_schema=current_schema() and "
                                   "c.table_name=? and c.constraint_type='PRIMARY KEY' order by k.ordinal_position"),
                    {table.name}));
                for (; keys && !keys->IsEOF(); keys->MoveNext())
                    table.keyColumns << keys->FieldString(0);
            }
        }
    } catch (const CAdoError&) {
        return {};
    }
    return tables;
}

int DeclaredTextSize(CADODatabase& database, const QString& table, const QString& column)
{
    try {
        return SchemaDialect(database.ProviderKind()).TextSize(database, table, column);
    } catch (const CAdoError&) {
        return 0;
    }
}

} // namespace schemore
