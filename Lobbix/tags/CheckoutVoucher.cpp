/*
 * Turns ready voucher data into the text lines of a checkout voucher. VoucherLines makes a
 * VoucherBuilder for one call; the print type picks the layout in its constructor, and Build runs
 * BuildPlain or BuildReceipt, which append to one shared line list in print order. Both go through
 * the same item sections, total line, payment lines and closing, and differ in head, signature
 * block and cashier line. The section subtotals are added up here, while the other amounts come in
 * computed by the caller. Table columns are kept in step by VoucherRow, which counts in GBK bytes.
 */
#include "CheckoutVoucher.h"

#include <tags/BillItem.h>
#include <tags/CheckoutSettlement.h>
#include <tags/CheckoutTotals.h>

#include <common/PaymentCheck.h>

#include <platform/Gbk.h>
#include <platform/Money.h>

#include <functional>

namespace checkout {

namespace {

QString Amount(double value)
{
    return money::Format(value);
}

bool NonZero(double value)
{
    return !money::IsZero(value);
}

// Keeps a reference to the caller's data, so that data must live as long as the builder. The lines
// are only appended to, so a second Build on the same object would return the voucher twice over.
class VoucherBuilder {
public:
    // The widths and the separator read m_narrow, so m_narrow must stay declared before them:
    // members are initialised in declaration order. A five-cell item row takes 10 + 4 × 6 = 34
    // bytes in the narrow layout and 20 + 4 × 8 = 52 in the other two, the blanks of the last cell
    // included.
    explicit VoucherBuilder(const CheckoutVoucherData& data)
        : m_data(data)
        , m_narrow(data.printType == 1)
        , m_plain(data.printType != 1 && data.printType != 2)
        , m_separator(QString(m_narrow ? 31 : 45, QLatin1Char('-')))
        , m_nameWidth(m_narrow ? 10 : 20)
        , m_cellWidth(m_narrow ? 6 : 8)
    {
    }

    QStringList Build()
    {
        if (m_plain)
            BuildPlain();
        else
            BuildReceipt();
        return m_lines;
    }

private:
    bool Settle() const { return m_data.kind == CheckoutSettle; }

    // Used by BuildReceipt alone. The blanks in front of the wide 挂账 title are part of the text
    // and shift it on the paper. The default covers the void bill and any kind not named above it.
    QString Title() const
    {
        switch (m_data.kind) {
        case CheckoutSettle: return QStringLiteral("前台收款凭证");
        case CheckoutOnAccount:
            return m_data.printType == 2 ? QStringLiteral("             前台挂账凭证") : QStringLiteral("前台挂账凭证");
        case CheckoutFree: return QStringLiteral("前台免费凭证");
        default: return QStringLiteral("前台退单凭证");
        }
    }

    void Add(const QString& line) { m_lines << line; }

    // The narrow layout writes label and amount as running text. The others put the amount in the
    // second column, under 小计 or, for gifts, under 数量.
    void Subtotal(double amount)
    {
        if (m_narrow)
            Add(QStringLiteral("单项小计:") + Amount(amount));
        else
            Add(VoucherRow({{QStringLiteral("单项小计"), m_nameWidth}, {Amount(amount), m_cellWidth}}));
    }

    // One section: title, heading and separator, the lines of `kinds`, the
    // subtotal and a separator. A section that is not always printed
    // appears only with its first line.
    void Section(const QString& title, bool gifts, const std::function<bool(int)>& kinds, bool always)
    {
        // Tells whether the title has been written. It decides as well whether a subtotal follows,
        // so a section without lines that is not forced leaves no trace on the voucher.
        bool started = false;
        double subtotal = 0.0;
        auto start = [&] {
            started = true;
            Add(title);
            if (gifts)
                Add(VoucherRow({{QStringLiteral("项目"), m_nameWidth}, {QStringLiteral("数量"), m_cellWidth}}));
            else
                Add(VoucherRow({{QStringLiteral("项目"), m_nameWidth},
                                {QStringLiteral("小计"), m_cellWidth},
                                {QStringLiteral("单价"), m_cellWidth},
                                {QStringLiteral("数量"), m_cellWidth},
                                {QStringLiteral("折扣率"), m_cellWidth}}));
            Add(m_separator);
        };
        if (always)
            start();
        for (const CBillItem* item : m_data.lines) {
            // Null entries and kinds that belong to another section are passed over before the
            // title is started, so they cannot open an empty section.
            if (!item || !kinds(item->m_nKind))
                continue;
            if (!started)
                start();
            if (gifts) {
                // A gift is valued with factor 1.0 in place of its own discount. Its row shows
                // just name and quantity, and the value appears in the section's subtotal.
                const double amount = CheckoutTotals::LineAmount(*item, 1.0);
                subtotal = money::RoundCents(subtotal + amount);
                Add(VoucherRow({{item->m_strName, m_nameWidth}, {Amount(item->m_fQuantity), m_cellWidth}}));
            } else {
                // The factor is the line's own discount. The bill's rate does not enter the
                // subtotals; TotalLine prints it beside the total.
                const double amount = CheckoutTotals::LineAmount(*item, item->m_fDiscount);
                subtotal = money::RoundCents(subtotal + amount);
                Add(VoucherRow({{item->m_strName, m_nameWidth},
                                {Amount(amount), m_cellWidth},
                                {Amount(item->m_fPrice), m_cellWidth},
                                {Amount(item->m_fQuantity), m_cellWidth},
                                {Amount(item->m_fDiscount), m_cellWidth}}));
            }
        }
        if (started) {
            Subtotal(subtotal);
            Add(m_separator);
        }
    }

    // Sorts the bill's lines into sections by kind; a line of none of the four kinds tested here
    // is not printed. The first section appears even on a bill without lines, then with a zero
    // subtotal. Consumption outside the minimum gets a second section under the same title, so its
    // subtotal stays apart.
    void Sections(bool giftsAlways)
    {
        const QString consumption = m_narrow ? QStringLiteral("消费清单") : QStringLiteral("消费项目");
        Section(consumption, false, [](int kind) { return kind == BillItemTimeCharge || kind == BillItemMinimumGroup; },
                true);
        Section(consumption, false, [](int kind) { return kind == BillItemOutsideMinimum; }, false);
        Section(QStringLiteral("赠送项目"), true, [](int kind) { return kind == BillItemGift; }, giftsAlways);
    }

    // The second label reads 折扣率 on a settled bill in the wide and plain layouts, and 折扣 in every
    // other case; the number printed is the same.
    void TotalLine()
    {
        const bool rateLabel = Settle() && m_data.printType != 1;
        Add(QStringLiteral("合计:%1    %2:%3")
                .arg(Amount(m_data.total), rateLabel ? QStringLiteral("折扣率") : QStringLiteral("折扣"),
                     Amount(m_data.discountRate)));
    }

    void PaymentLines()
    {
        if (!Settle()) {
            Add(QStringLiteral("应付:") + Amount(m_data.toSettle));
            // A free or void bill gives its stored value back, that of a
            // member who is gone in cash.
            if (NonZero(m_data.storedValueBack))
                Add(lobbix::StoredValueBackLine(m_data.storedValueBack, m_data.storedValueMember));
            // An on-account bill may carry a change amount, since the dialog computes one for it,
            // but its voucher leaves the line out.
            if (m_data.kind != CheckoutOnAccount && NonZero(m_data.change))
                Add(QStringLiteral("找零:") + Amount(m_data.change));
            return;
        }
        const CheckoutVoucherData& d = m_data;
        // A pair is printed when at least one of its amounts is not zero, so the other half can
        // show as zero: cash 50 without a voucher still prints both labels.
        auto pair = [&](const QString& format, double first, double second) {
            if (NonZero(first) || NonZero(second))
                Add(format.arg(Amount(first), Amount(second)));
        };
        pair(QStringLiteral("最低消费:%1    最低消费调整:%2"), d.minCharge, d.minAdjust);
        // The reduction is derived here: a total of 120 with 100 due prints 20 as 优惠 and 100 as
        // 实收.
        pair(QStringLiteral("优惠:%1    实收:%2"), d.total - d.toSettle, d.toSettle);
        // The same four amounts, paired differently: the plain layout puts stored value beside
        // cash, the receipt layouts put the voucher there.
        if (m_plain) {
            pair(QStringLiteral("现金:%1    储值卡:%2"), d.cash, d.storedValue);
            pair(QStringLiteral("信用卡:%1  代金券:%2"), d.creditCard, d.voucher);
        } else {
            pair(QStringLiteral("现金:%1    代金券:%2"), d.cash, d.voucher);
            pair(QStringLiteral("信用卡:%1  储值卡:%2"), d.creditCard, d.storedValue);
        }
        pair(QStringLiteral("折让:%1    找零:%2"), d.allowance, d.change);
        if (NonZero(d.storedValueBack))
            Add(lobbix::StoredValueBackLine(d.storedValueBack, d.storedValueMember));
        if (d.hasMember) {
            Add(m_separator);
            Add(QStringLiteral("持卡人:") + d.memberName);
            Add(QStringLiteral("积分:%1   剩余金额:%2").arg(Amount(d.memberPoints), Amount(d.memberRemain)));
        }
    }

    void Closing()
    {
        if (!m_data.remark.isEmpty())
            Add(m_data.remark);
        Add(QStringLiteral("开单时间:") + m_data.openTime);
        Add(QStringLiteral("打印时间:") + m_data.printTime);
    }

    // The wide and narrow layouts share this order. Every kind except a settled bill shows the
    // gift heading even without gifts, hence the negated Settle.
    void BuildReceipt()
    {
        Add(Title());
        Add(QStringLiteral("账单号:") + m_data.billNo);
        Add(QStringLiteral("台号:") + m_data.numberList);
        Add(m_separator);
        Sections(!Settle());
        TotalLine();
        PaymentLines();
        Add(m_separator);
        Add(QStringLiteral("请当面核对金额"));
        Add(QStringLiteral("客人签署 GUEST'S SIGNATURE："));
        Add(m_separator);
        Add(QStringLiteral("收银员：") + m_data.cashier);
        Add(QStringLiteral("打印次数：%1").arg(m_data.printNumber));
        Closing();
    }

    // The plain layout prints a title only for a free bill and the signature block only for a void
    // one. Gifts appear only when there are some, whatever the kind.
    void BuildPlain()
    {
        if (m_data.kind == CheckoutFree)
            Add(QStringLiteral("前台免费凭证"));
        Add(QStringLiteral("账单号:%1   台号:%2").arg(m_data.billNo, m_data.numberList));
        Add(m_separator);
        Sections(false);
        TotalLine();
        PaymentLines();
        Add(m_separator);
        if (m_data.kind == CheckoutVoid) {
            Add(QStringLiteral("请当面核对金额"));
            Add(QStringLiteral("客人签署 GUEST'S SIGNATURE："));
            Add(m_separator);
        }
        if (m_data.kind == CheckoutOnAccount)
            Add(QStringLiteral("收银员：") + m_data.cashier + QStringLiteral("   ") + QString::number(m_data.printNumber));
        else
            Add(QStringLiteral("收银员：") + m_data.cashier + QStringLiteral("    打印次数:")
                + QString::number(m_data.printNumber));
        Closing();
    }

    const CheckoutVoucherData& m_data;
    const bool m_narrow;
    const bool m_plain;
    const QString m_separator;
    const int m_nameWidth;
    const int m_cellWidth;
    QStringList m_lines;
};

} // namespace

int VoucherPrinterMode(int printType)
{
    return printType;
}

// The blanks are counted after the cut, because a two-byte character that would cross the edge is
// dropped whole. Three Chinese characters in a cell of 5 bytes are cut to 4 and get 1 blank, so
// the next cell still starts at byte 5.
QString VoucherRow(const std::vector<VoucherCell>& cells)
{
    QString row;
    for (const VoucherCell& cell : cells) {
        const QString cut = platform::CutGbk(cell.text, cell.width);
        row += cut + QString(cell.width - platform::GbkLength(cut), QLatin1Char(' '));
    }
    return row;
}

QStringList VoucherLines(const CheckoutVoucherData& data)
{
    return VoucherBuilder(data).Build();
}

} // namespace checkout
