/*
 * Words the results of two-database postings for the operator and turns failed ones into
 * exceptions. A shortfall reads the same from a single posting or from recovery, because FailureOf
 * and ResolveHalfDonePostings both go through ShortfallsText. No state is kept here, and the
 * recovery itself is left to TwoDatabasePosting.
 */
#include "MemberMoneyPosting.h"

#include <Tablor/AdoError.h>

#include <platform/Money.h>

#include <QStringList>

namespace lobbix {

QString ShortfallText(const PostingShortfall& shortfall)
{
    // Parts at zero or below are left out: storedValue 5 and uses 2 with zeros elsewhere give two
    // entries.
    QStringList missing;
    if (shortfall.storedValue > 0.0)
        missing << QStringLiteral("储值差%1").arg(money::Format(shortfall.storedValue));
    if (shortfall.points > 0.0)
        missing << QStringLiteral("积分差%1").arg(money::Format(shortfall.points));
    if (shortfall.virtualValue > 0.0)
        missing << QStringLiteral("虚拟储值差%1").arg(money::Format(shortfall.virtualValue));
    if (shortfall.uses > 0)
        missing << QStringLiteral("次数差%1").arg(shortfall.uses);
    // Both values go in with one arg call, so a %2 inside the member number is not taken for a
    // placeholder.
    return QStringLiteral("会员%1有一笔未完成的记账不能撤销（%2），已保留待处理。")
        .arg(shortfall.memberNumber, missing.join(QStringLiteral("，")));
}

QString ShortfallsText(const std::vector<PostingShortfall>& shortfalls)
{
    QStringList lines;
    for (const PostingShortfall& shortfall : shortfalls)
        lines << ShortfallText(shortfall);
    return lines.join(QLatin1Char('\n'));
}

QString PostingTakenOverText()
{
    return QStringLiteral("该操作已被另一台工作站撤销，没有记账，请重新操作");
}

QString MemberSidePendingText(const QString& again)
{
    return QStringLiteral("会员的扣款没有撤销，再次%1时将自动处理，不会重复扣款。").arg(again);
}

QString TellPending(const QString& text, bool pending, const QString& again)
{
    if (!pending)
        return text;
    return text.isEmpty() ? MemberSidePendingText(again) : text + QLatin1Char('\n') + MemberSidePendingText(again);
}

QString ConnectionLostPendingText()
{
    return QStringLiteral("与数据库的连接中断，这一步没有完成。请检查网络和数据库服务器。");
}

std::exception_ptr FailureOf(const PostingResult& result)
{
    // Any outcome but a shortfall hands on the stored exception unchanged, null included.
    if (result.outcome == PostingOutcome::UndoShortfall)
        return std::make_exception_ptr(CAdoError(ShortfallsText(result.shortfalls)));
    return result.failure;
}

QString ResolveHalfDonePostings(CADODatabase& main, CADODatabase& member)
{
    return ShortfallsText(TwoDatabasePosting(main, member).RecoverPending());
}

} // namespace lobbix
