/*
 * Builds two receipts as lists of text lines from data the caller has already gathered.
 * ReprintLines and OnAccountVoucherLines each drive one local ReceiptBuilder from head to foot, so
 * the order of their calls is the order on paper. OfKind sorts the bill's lines into blocks, whose
 * rows get their columns from Cells and ReceiptRow. Subtotals are added in whole cents, and the
 * builder's line width decides where a pair or a row breaks in two.
 */
#include "BillReceipts.h"

#include <tags/BillItem.h>

#include <common/PaymentCheck.h>

#include <platform/Gbk.h>
#include <platform/Money.h>

#include <algorithm>

namespace bills {

namespace {

QString Amount(double value)
{
    return money::Format(value);
}

// Rounds per line, so a subtotal adds exactly what the rows show. Price 38.00, quantity 2 and
// factor 0.9 give 68.40 with the factor and 76.00 without it.
double LineAmount(const CBillItem& line, bool withFactor)
{
    return money::RoundCents(line.m_fPrice * line.m_fQuantity * (withFactor ? line.m_fDiscount : 1.0));
}

// The table blocks and labelled lines both receipts share.
class ReceiptBuilder {
public:
    explicit ReceiptBuilder(int printType)
        : m_narrow(printType == 1)
        , m_width(ReceiptLineWidth(printType))
    {
    }

    bool Narrow() const { return m_narrow; }
    QStringList& Lines() { return m_lines; }

    void Line(const QString& text) { m_lines << text; }
    // The dashes stay short of the full line: 31 of 34 bytes narrow, 45 of 52 wide.
    void Separator() { m_lines << QString(m_narrow ? 31 : 45, QLatin1Char('-')); }

    // Two labelled values on one line, or on two when they would not fit.
    void Pair(const QString& first, const QString& gap, const QString& second)
    {
        // Lengths are GBK bytes, two per Chinese character. In the narrow layout 最低消费:1200.00
        // takes 16 bytes, the gap 4 and 最低消费调整:0.00 takes 17, in all 37, so the pair splits and
        // the gap is dropped; the 52-byte layout keeps it on one line.
        if (platform::GbkLength(first + gap + second) <= m_width)
            m_lines << first + gap + second;
        else
            m_lines << first << second;
    }

    void Row(const std::vector<ReceiptCell>& cells) { m_lines += ReceiptRow(cells, m_width); }

    std::vector<ReceiptCell> Cells(const QString& name, const QStringList& values, bool amounts) const
    {
        // A name and four values fill the line exactly: 10 + 4 x 6 = 34 narrow, 20 + 4 x 8 = 52
        // wide. A wider column or a fifth value would push full rows past ReceiptLineWidth.
        std::vector<ReceiptCell> cells{{name, m_narrow ? 10 : 20, false}};
        for (const QString& value : values)
            cells.push_back({value, m_narrow ? 6 : 8, amounts});
        return cells;
    }

    // A block of bought lines: title, heading, separator, one row per line
    // (小计 with the line's own factor), subtotal, separator.
    void BoughtBlock(const QString& title, const std::vector<const CBillItem*>& lines)
    {
        Line(title);
        Row(Cells(QStringLiteral("项目"),
                  {QStringLiteral("小计"), QStringLiteral("单价"), QStringLiteral("数量"), QStringLiteral("折扣率")},
                  false));
        Separator();
        qint64 cents = 0;
        for (const CBillItem* line : lines) {
            const double amount = LineAmount(*line, true);
            // Adds the rounded amounts: three lines of 1.98 at factor 0.88 print 1.74 each and
            // total 5.22, where rounding the sum once would give 5.23.
            cents += money::ToCents(amount);
            Row(Cells(line->m_strName,
                      {Amount(amount), Amount(line->m_fPrice), Amount(line->m_fQuantity), Amount(line->m_fDiscount)},
                      true));
        }
        Subtotal(money::FromCents(cents));
        Separator();
    }

    // The gift block: the narrow layout sums price x quantity, the wide one
    // with the line's factor.
    void GiftBlock(const std::vector<const CBillItem*>& gifts)
    {
        Line(QStringLiteral("赠送项目"));
        Row(Cells(QStringLiteral("项目"), {QStringLiteral("数量")}, false));
        Separator();
        qint64 cents = 0;
        for (const CBillItem* line : gifts) {
            cents += money::ToCents(LineAmount(*line, !m_narrow));
            Row(Cells(line->m_strName, {Amount(line->m_fQuantity)}, true));
        }
        Subtotal(money::FromCents(cents));
        Separator();
    }

private:
    void Subtotal(double sum)
    {
        // The wide layout puts the sum in the first value column, under the heading 小计 or 数量; the
        // narrow one writes a labelled line without columns.
        if (m_narrow)
            Line(QStringLiteral("单项小计:%1").arg(Amount(sum)));
        else
            Row(Cells(QStringLiteral("单项小计"), {Amount(sum)}, true));
    }

    bool m_narrow;
    int m_width;
    QStringList m_lines;
};

std::vector<const CBillItem*> OfKind(const std::vector<const CBillItem*>& lines, int kind)
{
    std::vector<const CBillItem*> result;
    // Null entries are dropped here, so the blocks can dereference what they get. List order is
    // kept, and the pointers are borrowed: the items must outlive the call.
    for (const CBillItem* line : lines)
        if (line && line->m_nKind == kind)
            result.push_back(line);
    return result;
}

} // namespace

int ReceiptPrinterMode(int printType)
{
    return printType;
}

int ReceiptLineWidth(int printType)
{
    return printType == 1 ? 34 : 52;
}

QStringList ReceiptRow(const std::vector<ReceiptCell>& cells, int lineWidth)
{
    QString row;
    bool overflow = false;
    for (const ReceiptCell& cell : cells) {
        QString text = cell.amount ? cell.text : platform::CutGbk(cell.text, cell.width);
        int length = platform::GbkLength(text);
        // A length equal to the width counts too: 123.45 in a 6-byte column would otherwise touch
        // the next number. The last cell has no neighbour to keep apart from.
        if (cell.amount && length >= cell.width && &cell != &cells.back()) {
            // An amount that fills its column keeps a blank before the next one.
            text += QLatin1Char(' ');
            ++length;
            overflow = true;
        }
        row += text + QString(std::max(0, cell.width - length), QLatin1Char(' '));
    }
    // Trailing blanks go before the row is measured, so padding alone cannot force a second line.
    while (row.endsWith(QLatin1Char(' ')))
        row.chop(1);
    // In the narrow table 12345.50, 88.00, 3.00 and 1.00 after the name take 10 + 9 + 6 + 6 + 4 =
    // 35 bytes, one over 34, so the amounts move to their own line.
    if (!overflow || platform::GbkLength(row) <= lineWidth || cells.empty())
        return {row};
    // The name alone, then the amounts one blank apart.
    QStringList amounts;
    for (size_t i = 1; i < cells.size(); ++i)
        amounts << cells[i].text;
    return {platform::CutGbk(cells.front().text, cells.front().width), amounts.join(QLatin1Char(' '))};
}

QStringList ReprintLines(const ReprintData& data)
{
    ReceiptBuilder out(data.printType);
    // Type 1 is narrow, type 2 wide, and any other type wide but plain, with a one-line head and
    // no signature part.
    const bool plain = data.printType != 1 && data.printType != 2;
    const QString tableTitle = out.Narrow() ? QStringLiteral("消费清单") : QStringLiteral("消费项目");
    if (plain) {
        out.Line(QStringLiteral("账单号:%1   台号:%2").arg(data.billNo, data.numberList));
    } else {
        out.Line(QStringLiteral("前台收款凭证"));
        out.Line(QStringLiteral("账单号:%1").arg(data.billNo));
        out.Line(QStringLiteral("台号:%1").arg(data.numberList));
    }
    out.Separator();
    out.BoughtBlock(tableTitle, OfKind(data.lines, BillItemMinimumGroup));
    const std::vector<const CBillItem*> outside = OfKind(data.lines, BillItemOutsideMinimum);
    if (!outside.empty())
        out.BoughtBlock(tableTitle, outside);
    const std::vector<const CBillItem*> gifts = OfKind(data.lines, BillItemGift);
    // Types 1 and 2 print the gift block even without gifts, with a zero subtotal; the plain form
    // then leaves it out.
    if (!plain || !gifts.empty())
        out.GiftBlock(gifts);
    out.Pair(QStringLiteral("付款:%1").arg(Amount(data.paid)), QStringLiteral("    "),
             QStringLiteral("折让:%1").arg(Amount(data.allowance)));
    out.Pair(QStringLiteral("现金:%1").arg(Amount(data.cash)), QStringLiteral("    "),
             QStringLiteral("代金券:%1").arg(Amount(data.voucher)));
    out.Pair(QStringLiteral("信用卡:%1").arg(Amount(data.bankCard)), QStringLiteral("  "),
             QStringLiteral("储值卡:%1").arg(Amount(data.storedValue)));
    out.Separator();
    if (!plain) {
        out.Line(QStringLiteral("请当面核对金额"));
        out.Line(QStringLiteral("客人签署 GUEST'S SIGNATURE："));
        out.Separator();
    }
    out.Line(QStringLiteral("收银员：%1").arg(data.cashier));
    if (!data.remark.isEmpty())
        out.Line(data.remark);
    out.Line(QStringLiteral("开单时间:%1").arg(data.openTime));
    out.Line(QStringLiteral("打印时间:%1").arg(data.printTime));
    return out.Lines();
}

QStringList OnAccountVoucherLines(const OnAccountVoucherData& data)
{
    ReceiptBuilder out(data.printType);
    const QString tableTitle = out.Narrow() ? QStringLiteral("消费清单") : QStringLiteral("消费项目");
    // There is no plain form here: a type other than 1 gets the wide layout with the same
    // signature part.
    out.Line(out.Narrow() ? QStringLiteral("前台挂账账单结账凭证") : QStringLiteral("前台收款凭证"));
    out.Line(QStringLiteral("账单号:%1").arg(data.billNo));
    out.Line(QStringLiteral("台号:%1").arg(data.numberList));
    out.Separator();
    out.BoughtBlock(tableTitle, OfKind(data.lines, BillItemMinimumGroup));
    const std::vector<const CBillItem*> outside = OfKind(data.lines, BillItemOutsideMinimum);
    if (!outside.empty())
        out.BoughtBlock(tableTitle, outside);
    out.GiftBlock(OfKind(data.lines, BillItemGift));
    out.Pair(QStringLiteral("合计:%1").arg(Amount(data.listTotal)), QStringLiteral("    "),
             (out.Narrow() ? QStringLiteral("折扣:%1") : QStringLiteral("折扣率:%1")).arg(Amount(data.rate)));
    out.Pair(QStringLiteral("最低消费:%1").arg(Amount(data.minCharge)), QStringLiteral("    "),
             QStringLiteral("最低消费调整:%1").arg(Amount(data.minAdjust)));
    // The reduction is derived, not passed in: a list total of 500.00 with 450.00 due prints
    // 优惠:50.00.
    out.Pair(QStringLiteral("优惠:%1").arg(Amount(data.listTotal - data.amountDue)), QStringLiteral("    "),
             QStringLiteral("实收:%1").arg(Amount(data.amountDue)));
    out.Pair(QStringLiteral("现金:%1").arg(Amount(data.cash)), QStringLiteral("    "),
             QStringLiteral("代金券:%1").arg(Amount(data.voucher)));
    out.Pair(QStringLiteral("信用卡:%1").arg(Amount(data.bankCard)), QStringLiteral("  "),
             QStringLiteral("储值卡:%1").arg(Amount(data.storedValue)));
    out.Pair(QStringLiteral("折让:%1").arg(Amount(data.allowance)), QStringLiteral("    "),
             QStringLiteral("找零:%1").arg(Amount(data.change)));
    if (!money::IsZero(data.storedValueBack))
        out.Line(lobbix::StoredValueBackLine(data.storedValueBack, data.storedValueMember));
    if (data.hasMember) {
        out.Separator();
        out.Line(QStringLiteral("持卡人:%1").arg(data.memberName));
        out.Pair(QStringLiteral("积分:%1").arg(Amount(data.memberPoints)), QStringLiteral("   "),
                 QStringLiteral("储值金额:%1").arg(Amount(data.memberRemain)));
    }
    out.Separator();
    out.Line(QStringLiteral("请当面核对金额"));
    out.Line(QStringLiteral("客人签署 GUEST'S SIGNATURE："));
    out.Separator();
    out.Line(QStringLiteral("收银员：%1").arg(data.cashier));
    out.Line(QStringLiteral("打印时间:%1").arg(data.printTime));
    return out.Lines();
}

} // namespace bills
