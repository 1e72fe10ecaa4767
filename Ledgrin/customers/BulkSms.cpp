#include <customers/BulkSms.h>

#include <pages/DuanXinBase.h>

namespace customers {

namespace {

// Hands `batch` each run of at most `batchSize` non-empty numbers, joined by commas.
void ForEachBatch(const NumberSource& numbers, int batchSize, const std::function<void(const QString&)>& batch)
{
    QString current;
    int count = 0;
    numbers([&](const QString& number) {
        if (number.isEmpty())
            return;
        if (!current.isEmpty())
            current += QLatin1Char(',');
        current += number;
        if (++count == batchSize) {
            batch(current);
            current.clear();
            count = 0;
        }
    });
    if (!current.isEmpty())
        batch(current);
}

NumberSource FromList(const QStringList& numbers)
{
    return [&numbers](const std::function<void(const QString&)>& take) {
        for (const QString& number : numbers)
            take(number);
    };
}

} // namespace

std::vector<QString> SmsBatches(const QStringList& numbers, int batchSize)
{
    std::vector<QString> batches;
    ForEachBatch(FromList(numbers), batchSize, [&](const QString& batch) { batches.push_back(batch); });
    return batches;
}

bool SendSmsBatch(const QString& numbers, const QString& text, CADODatabase* memberDb)
{
    CDuanXinBase session(memberDb);
    session.Connect();
    QString messageId;
    const bool sent = session.SendSms(numbers, text, messageId);
    session.DisConnect();
    return sent;
}

int SendBulkSms(const QStringList& numbers, const QString& text, CADODatabase* memberDb)
{
    return SendBulkSms(FromList(numbers), text, memberDb);
}

int SendBulkSms(const NumberSource& numbers, const QString& text, CADODatabase* memberDb)
{
    int accepted = 0;
    ForEachBatch(numbers, kSmsBatchSize, [&](const QString& batch) {
        if (SendSmsBatch(batch, text, memberDb))
            ++accepted;
    });
    return accepted;
}

} // namespace customers
