/*
 * Writes consumption lines onto open bills, either one typed line with an optional kitchen job or
 * a copy of one number's lines onto another number. Both hand a body to PostMainOnly together with
 * the press's key. Inside the body the open number is looked up first, a refusal leaves through
 * lobbix::Refuse, and rows are written last. The content and stands builders describe a press and
 * its result, and are needed before the posting is called.
 */
#include "OtherConsumption.h"

#include <consumption/KitchenPrintJobs.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>

#include <platform/Money.h>

#include <functional>
#include <vector>

namespace consumption {

ConsumptionResult PostOtherLine(CADODatabase& db, const OtherLineInput& input)
{
    const QString refusal = NewLineRefusal(input.quantity, input.price);
    // The amounts are checked before PostMainOnly is called, so a refused line uses no key and
    // touches no table.
    if (!refusal.isEmpty())
        return {ConsumptionOutcome::InvalidAmount, refusal};
    const lobbix::MoneyPostingResult posted = PostMainOnly(db, input.key, input.stands, [&] {
        const PostingContext context = WithLogin(db, input.context);
        OpenNumber open;
        const ConsumptionOutcome found = HoldOpenNumber(db, input.number, context.venueKind, open);
        if (found != ConsumptionOutcome::Posted)
            lobbix::Refuse(found);
        RequireHeld(open);
        CADORecordset rs(&db);
        // A comparison with NULL matches no row in SQL, so this opens an empty recordset that
        // serves to take the new row.
        rs.Open(QStringLiteral("select * from tbl_jz_bkxfb where nxfjlsy=NULL"));
        rs.AddNew();
        rs.SetField(QStringLiteral("nlxbh"), 0);
        rs.SetField(QStringLiteral("strbhname"), input.number);
        rs.SetField(QStringLiteral("strkdh"), open.billNo);
        rs.SetField(QStringLiteral("nbhIndex"), open.numberId);
        // A typed line has no item and no technician behind it, so both ids are 0 and the name
        // comes from the input.
        rs.SetField(QStringLiteral("nxfxmIndex"), 0);
        rs.SetField(QStringLiteral("strxfxmname"), input.name);
        rs.SetField(QStringLiteral("njsIndex"), 0);
        rs.SetField(QStringLiteral("strjsbh"), QString());
        rs.SetField(QStringLiteral("fjg"), input.price);
        rs.SetField(QStringLiteral("fsm"), input.quantity);
        rs.SetField(QStringLiteral("dtjlsj"), context.now);
        rs.SetField(QStringLiteral("nzs"), input.kind);
        rs.SetField(QStringLiteral("nzhindex"), context.account);
        rs.SetField(QStringLiteral("strdlzh"), context.login);
        rs.SetField(QStringLiteral("strbz"), QString());
        rs.SetField(QStringLiteral("nxtlbIndex"), context.venueKind);
        rs.SetField(QStringLiteral("strbmmc"), input.department);
        rs.SetField(QStringLiteral("nybdz"), input.noDiscount);
        rs.SetField(QStringLiteral("strxsbh"), QString());
        rs.SetField(QStringLiteral("fxstcje"), 0.0);
        rs.SetField(QStringLiteral("fxfzkl"), 1.0);
        rs.SetField(QStringLiteral("nxfIndex"), input.typeId);
        rs.SetField(QStringLiteral("nbjrzdxf"), input.noMinimum);
        rs.Update();
        // The line's identity is read after Update has stored the row; the dispatch row below
        // carries it to point back to this line.
        const int lineId = rs.FieldInt(QStringLiteral("nxfjlsy"));
        if (input.printer > 0) {
            // The same key goes into the dispatch row and the job, which ties the two together.
            const QString key = kitchen::NewJobKey();
            kitchen::WriteDispatchRow(db, {context.venueKind, input.number, lineId, input.name, input.quantity,
                                           context.now, 0, input.printer, open.billNo, key});
            kitchen::WriteJob(db, {key, open.billNo, input.number, input.remark, PrintJobKind::NewOrder,
                                   context.login});
        }
    });
    return ResultOf(posted);
}

PressContent OtherLineContent(const OtherLineInput& input)
{
    // The context's time and operator are left out, so pressing again with the same values gives
    // the same content.
    return PressContent()
        .Text("press", QStringLiteral("other"))
        .Text("number", input.number)
        .Text("name", input.name)
        .Amount("price", input.price)
        .Amount("quantity", input.quantity)
        .Count("kind", input.kind)
        .Count("noDiscount", input.noDiscount)
        .Count("type", input.typeId)
        .Text("department", input.department)
        .Count("noMinimum", input.noMinimum)
        .Count("printer", input.printer)
        .Text("remark", input.remark);
}

PostingThatStands OtherLineThatStands(const OtherLineInput& input)
{
    // A kind other than 0 costs the guest nothing: 12.50 x 2 gives 25.00 for kind 0 and 0.0 for a
    // gift.
    const double amount = input.kind == 0 ? money::RoundCents(input.price * input.quantity) : 0.0;
    PostingThatStands stands{input.name, QStringLiteral("记账"), amount, QString()};
    stands.whose = input.number;
    return stands;
}

CopyResult CopyConsumption(CADODatabase& db, const QString& source, const QString& target,
                           const PostingContext& given, const QString& postingKey,
                           const PostingThatStands& stands)
{
    // The columns a copy takes over unchanged.
    static const char* const kCopied[] = {"nlxbh",  "nxfxmIndex", "strxfxmname", "njsIndex", "strjsbh", "fjg",
                                          "fsm",    "nzs",        "strbz",       "strbmmc",  "nybdz",   "strxsbh",
                                          "fxstcje", "fxfzkl",    "nxfIndex",    "nbjrzdxf", "nDz"};
    CopyResult result{CopyOutcome::Copied, 0, QString()};
    const lobbix::MoneyPostingResult posted = PostMainOnly(db, postingKey, stands, [&] {
        result.copied = 0;
        const PostingContext context = WithLogin(db, given);
        OpenNumber from;
        if (FindOpenNumber(db, source, context.venueKind, from) == ConsumptionOutcome::NotOccupied)
            lobbix::Refuse(CopyOutcome::SourceUnusable);
        OpenNumber to;
        if (HoldOpenNumber(db, target, context.venueKind, to) != ConsumptionOutcome::Posted)
            lobbix::Refuse(CopyOutcome::TargetUnusable);
        // The source lines are read into memory, and their recordset closes with the block below,
        // before the first insert. Copying a number onto itself therefore adds its lines once, as
        // the new rows cannot turn up in the read.
        std::vector<std::vector<QVariant>> rows;
        {
            CADORecordset lines(&db);
            lines.Open(QStringLiteral("SELECT * FROM tbl_jz_bkxfb where nxtlbIndex=? and strbhname=? and nbhIndex=? "
                                      "and strkdh=? order by nxfjlsy"),
                       {context.venueKind, source, from.numberId, from.billNo});
            for (; !lines.IsEOF(); lines.MoveNext()) {
                std::vector<QVariant> values;
                for (const char* column : kCopied) {
                    const QString name = QString::fromLatin1(column);
                    // The column's prefix picks the reader: f for a decimal (fjg), str for text
                    // (strbz), anything else for an integer (nDz). A column added to kCopied must
                    // fit this rule; one starting with dt would be read as an integer.
                    if (name.startsWith(u'f'))
                        values.emplace_back(lines.FieldFloat(name));
                    else if (name.startsWith(QLatin1String("str")))
                        values.emplace_back(lines.FieldString(name));
                    else
                        values.emplace_back(lines.FieldInt(name));
                }
                rows.push_back(std::move(values));
            }
        }
        RequireHeld(to);
        for (const std::vector<QVariant>& values : rows) {
            CADORecordset copy(&db);
            copy.Open(QStringLiteral("SELECT * FROM tbl_jz_bkxfb where nxfjlsy=NULL"));
            copy.AddNew();
            copy.SetField(QStringLiteral("strbhname"), target);
            copy.SetField(QStringLiteral("strkdh"), to.billNo);
            copy.SetField(QStringLiteral("nbhIndex"), to.numberId);
            copy.SetField(QStringLiteral("dtjlsj"), context.now);
            copy.SetField(QStringLiteral("nzhindex"), context.account);
            copy.SetField(QStringLiteral("strdlzh"), context.login);
            copy.SetField(QStringLiteral("nxtlbIndex"), context.venueKind);
            // The values were read in the order of kCopied, so index i means the same column in
            // both.
            for (size_t i = 0; i < values.size(); ++i)
                copy.SetField(QString::fromLatin1(kCopied[i]), values[i]);
            copy.Update();
            ++result.copied;
        }
    });
    result.press = lobbix::EndOf(posted);
    result.message = posted.message;
    switch (posted.end) {
    // A source bill without lines also ends here, as Copied with a count of 0.
    case lobbix::MoneyEnd::Posted: result.outcome = CopyOutcome::Copied; return result;
    case lobbix::MoneyEnd::AlreadyPosted: result.outcome = CopyOutcome::AlreadyPosted; break;
    // The body refuses with CopyOutcome values, and the posting hands the refusal back untyped, so
    // it is cast back here.
    case lobbix::MoneyEnd::Refused: result.outcome = static_cast<CopyOutcome>(posted.refusal); break;
    default: result.outcome = CopyOutcome::Failed; break;
    }
    // The body may have counted rows before it failed: two copies written and then an error still
    // return 0.
    result.copied = 0;
    return result;
}

PressContent CopyContent(const QString& source, const QString& target)
{
    // Source and target alone make the content, so the same pair gives the same content even if
    // the source gained lines in between.
    return PressContent().Text("press", QStringLiteral("copy")).Text("source", source).Text("target", target);
}

PostingThatStands CopyThatStands(const QString& source, const QString& target)
{
    PostingThatStands stands{QStringLiteral("消费复制"), QStringLiteral("办理"), 0.0, QString()};
    stands.what = QStringLiteral("%1的消费复制到%2").arg(source, target);
    return stands;
}

} // namespace consumption
