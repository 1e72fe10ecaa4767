#include <Varnik/OpeningRead.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

namespace varnik {

OpeningResult::OpeningResult(CGlobal* global, Read read)
    : QueryResult(global, std::move(read), CGlobal::ReadSize::Small)
{
}

QString OpeningResult::FailureText() const
{
    // Empty for a read that did not fail (or was cancelled).
    if (QueryResult::FailureText().isEmpty())
        return {};
    const std::optional<CAdoError> failure = Failure();
    return failure ? ReadFailureBoxText(QStringLiteral("读取"), *failure) : QString();
}

void OpenOrFail(CADORecordset& rs, const QString& sql, const QVariantList& params)
{
    if (!rs.Open(sql, params))
        throw CAdoError(QStringLiteral("数据读取失败。"));
}

std::vector<platform::TextRow> ReadRows(CADODatabase& db, const QString& sql, const QVariantList& params,
                                        const QStringList& columns, const QString& keyColumn)
{
    std::vector<platform::TextRow> rows;
    CADORecordset rs(&db);
    OpenOrFail(rs, sql, params);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        platform::TextRow row;
        for (const QString& column : columns)
            row.cells << rs.FieldString(column);
        if (!keyColumn.isEmpty())
            row.key = rs.FieldInt(keyColumn);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::shared_ptr<platform::RowResult> OpeningRows(CGlobal* global, const QString& sql, const QVariantList& params,
                                                 const QStringList& columns, const QString& keyColumn)
{
    if (!global)
        return nullptr;
    return std::make_shared<OpeningResult>(global, [sql, params, columns, keyColumn](CADODatabase& db,
                                                                                     ResultRows& rows) {
        for (platform::TextRow& row : ReadRows(db, sql, params, columns, keyColumn))
            rows.Add(std::move(row));
    });
}

} // namespace varnik
