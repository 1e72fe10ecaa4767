#include <customers/BulkSms.h>

#include <pages/DuanXinBase.h>

namespace customers {

std::vector<QString> SmsBatches(const QStringList& numbers, int batchSize)
{
    std::vector<QString> batches;
    QString current;
    int count = 0;
    for (const QString& number : numbers) {
        if (number.isEmpty())
            continue;
        if (!current.isEmpty())
            current += QLatin1Char(',');
        current += number;
        if (++count == batchSize) {
            batches.push_back(current);
            current.clear();
            count = 0;
        }
    }
    if (!current.isEmpty())
        batches.push_back(current);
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
    int accepted = 0;
    for (const QString& batch : SmsBatches(numbers))
        if (SendSmsBatch(batch, text, memberDb))
            ++accepted;
    return accepted;
}

} // namespace customers
