#pragma once
// One line of the consumption entry's order: a line picked and not yet
// posted (m_nLineId 0) or a line loaded from the bill (its nxfjlsy).

#include <QString>
#include <QStringList>

class COrderItem {
public:
    virtual ~COrderItem() = default;

    bool IsPosted() const { return m_nLineId > 0; }

    int m_nLineId = 0;          // nxfjlsy
    int m_nItemId = 0;          // nxfxmIndex
    QString m_strName;          // strxfxmname
    int m_nTechId = 0;          // njsIndex
    QString m_strTechNo;        // strjsbh
    double m_fPrice = 0.0;      // fjg
    double m_fQuantity = 0.0;   // fsm
    int m_nKind = 0;            // nzs: LineKind
    QString m_strDept;          // strbmmc
    int m_nNoDiscount = 0;      // nybdz
    QString m_strSalesNo;       // strxsbh
    double m_fCommission = 0.0; // fxstcje
    int m_nPrinter = 0;         // ndyjbh of the item; 0 for lines loaded from the bill
    QStringList m_arTastes;     // tbl_dy_ddkwb
    double m_fDiscount = 1.0;   // fxfzkl
    int m_nTypeId = 0;          // nxfIndex
    int m_nNoMinimum = 0;       // nbjrzdxf
    int m_nCallKind = 0;        // nDz: 0 轮钟, 1 点钟
    // The entry's own number of a picked line, telling it from the lines
    // picked before or after it; 0 for lines loaded from the bill.
    int m_nEntry = 0;
};
