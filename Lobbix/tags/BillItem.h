#pragma once
// One line of a bill while a checkout dialog has the bill open. The dialog's
// bill list owns the records (one per row, as the row's item data) and
// deletes them when its window is destroyed.

#include <QString>

// Values of CBillItem::m_nKind.
enum BillItemKind {
    // Computed at checkout (time charge, service fee, room charge); id 0.
    BillItemTimeCharge = 0,
    // Consumption that counts toward the minimum charge.
    BillItemMinimumGroup = 2,
    // Gift; never counted in any total.
    BillItemGift = 3,
    // Consumption outside the minimum charge, added after it.
    BillItemOutsideMinimum = 5,
};

class CBillItem {
public:
    // Id 0, empty texts, zero amounts and factor, kind 0: the loader sets
    // every field, the factor included, before the record is used.
    CBillItem() = default;
    ~CBillItem() = default;
    CBillItem(const CBillItem&) = delete;
    CBillItem& operator=(const CBillItem&) = delete;

    int m_nId = 0;             // nxfjlsy of tbl_jz_bkxfb; 0 when the line has no row yet
    QString m_strName;         // strxfxmname
    double m_fPrice = 0.0;     // unit price
    double m_fQuantity = 0.0;  // charged units
    double m_fDiscount = 0.0;  // the line's own factor: 1.0 full price
    int m_nNoDiscount = 0;     // 1: the bill's rate does not apply (see CheckoutTotals)
    int m_nKind = 0;           // BillItemKind
    QString m_strNumber;       // the number the line belongs to (computed lines only)
    QString m_strDept;         // department (computed lines only)
};
