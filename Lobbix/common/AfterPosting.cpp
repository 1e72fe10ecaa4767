/*
 * Builds the messages shown when a posting was kept but its receipt went wrong. The two longer
 * receipt texts start from PostingStandsText and add a line with what did not happen, while
 * StepFailureReason turns a data error into the cause in brackets.
 */
#include "AfterPosting.h"

#include <Tablor/AdoError.h>
#include <Tablor/RowLock.h>

#include <platform/Money.h>

namespace lobbix {

QString StepFailureReason(const CAdoError& error)
{
    if (tablor::IsConnectionLost(error))
        return QStringLiteral("与数据库的连接中断");
    // The busy state is also recognised by its text, so an error that carries DatabaseBusyText
    // without the lock mark is still told as busy.
    if (tablor::IsLockNotAvailable(error) || error.Description() == tablor::DatabaseBusyText())
        return QStringLiteral("数据库正忙");
    return error.Description();
}

QString ReceiptPrinterFailedText(const PostingThatStands& posting)
{
    return PostingStandsText(posting) + QStringLiteral("\n凭证没有打印出来，请检查打印机");
}

QString EarlierPressNotPrintedText(const QString& document, const PostingThatStands& posting)
{
    return QStringLiteral("%1没有打印：%2是上次%3的。").arg(document, posting.kind, posting.verb);
}

QString ReceiptNotPrintedText(const PostingThatStands& posting, ReceiptNotPrinted why, const CAdoError& error,
                              const QString& value)
{
    const QString stands = PostingStandsText(posting);
    QString missed;
    switch (why) {
    case ReceiptNotPrinted::ValueNotRead:
        missed = QStringLiteral("凭证没有打印：%1没有读出来（%2）。").arg(value, StepFailureReason(error));
        break;
    case ReceiptNotPrinted::NotCounted:
        missed = QStringLiteral("凭证没有打印：打印次数没有记下（%1）。").arg(StepFailureReason(error));
        break;
    // `error` is not used here: the lost connection is already in the wording.
    case ReceiptNotPrinted::CountUnknown:
        missed = QStringLiteral("凭证没有打印：与数据库的连接中断，不能确定打印次数是否已经记下"
                                "（编号可能空出一个，不会重复）。");
        break;
    }
    return stands + QLatin1Char('\n') + missed;
}

} // namespace lobbix
