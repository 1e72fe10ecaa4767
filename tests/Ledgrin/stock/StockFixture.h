#pragma once
// A back office with a small stock: two venue kinds, three consumption
// types, four items with their stock and settlement prices, and helpers
// that post stock moves at a chosen time and read the rows back.
//
// - venue kinds 1 客房 and 2 洗浴;
// - types 1 酒水 and 2 小吃 (kind 1), 3 用品 (kind 2);
// - items 1 啤酒 (酒水, stock 10, settlement 3.00), 2 可乐 (酒水, 20, 5.50),
//   3 花生 (小吃, 0, 4.00), 4 毛巾 (用品, 100, 1.50).

#include "../BackOfficeFixture.h"

#include <stock/StockMoves.h>

#include <reports/ReportContext.h>
#include <reports/ReportPage.h>

#include <platform/DateTime.h>

#include <QFile>

#include <gtest/gtest.h>

namespace stocktest {

using testsupport::At;
using testsupport::Choose;
using testsupport::Engine;
using testsupport::Joined;

// The fixture's period: one business day.
inline QDateTime PeriodBegin() { return At("2026-05-10 09:00:00"); }
inline QDateTime PeriodEnd() { return At("2026-05-11 09:00:00"); }

class StockOffice : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_office.Available())
            GTEST_SKIP() << "no database for this engine";
        for (const char* table : {"tbl_dic_xtlb", "tbl_base_xflx", "tbl_base_xfxm", "tbl_kc_bdb"})
            Run(QStringLiteral("delete from %1").arg(QString::fromLatin1(table)));
        Run(QStringLiteral("insert into tbl_dic_xtlb (nxtlbIndex, strxtlbname) values (1, '客房'), (2, '洗浴')"));
        Run(QStringLiteral("insert into tbl_base_xflx (nxfIndex, strxflxName, nxtlbIndex) values (1, '酒水', 1), "
                           "(2, '小吃', 1), (3, '用品', 2)"));
        AddItem(1, "啤酒", "pj", "01", 1, 1, 8.0, 10.0, 3.0);
        AddItem(2, "可乐", "kl", "02", 1, 1, 6.0, 20.0, 5.5);
        AddItem(3, "花生", "hs", "03", 2, 1, 10.0, 0.0, 4.0);
        AddItem(4, "毛巾", "mj", "04", 3, 2, 5.0, 100.0, 1.5);
        m_context.mainGlobal = &g_mainGlobal;
        m_context.shiftStart = QStringLiteral("09:00:00");
        m_context.programFolder = m_office.Installation().Folder();
        m_context.workstationNow = [] { return At("2026-05-11 08:30:00"); };
    }

    CADODatabase& Db() { return *g_mainGlobal.GetConnection(); }

    void Run(const QString& sql, const QVariantList& params = {})
    {
        CADORecordset rs(&Db());
        EXPECT_EQ(rs.Open(sql, params), 1) << sql.toStdString();
    }

    void AddItem(int id, const char* name, const char* jp, const char* code, int type, int venueKind, double price,
                 double stock, double settlement)
    {
        Run(QStringLiteral("insert into tbl_base_xfxm (nxfxmIndex, strxfxmname, strxmjp, strxmbh, nxfIndex, "
                           "strxflxName, nxtlbIndex, nxyjs, fjg, nsfkc, fkcsl, fcgjg) values (?, ?, ?, ?, ?, '', ?, 0, "
                           "?, 1, ?, ?)"),
            {id, QString::fromUtf8(name), QString::fromLatin1(jp), QString::fromLatin1(code), type, venueKind, price,
             stock, settlement});
    }

    // Posts a move at `time` as account 1.
    stock::StockMoveResult Post(int item, stock::StockOperation operation, double quantity, double price,
                                const char* time)
    {
        stock::StockMoveDesk desk{1, QStringLiteral("admin"), At(time)};
        const stock::StockMoveResult result = stock::PostStockMove(Db(), {item, operation, quantity, price}, desk);
        EXPECT_EQ(result.outcome, stock::StockMoveOutcome::Done) << result.error.toStdString();
        return result;
    }

    // A row another writer (the front desk) stored.
    void AddForeignMove(int item, const char* name, int type, int venueKind, int moveClass, const char* text,
                        double quantity, const char* time)
    {
        Run(QStringLiteral("insert into tbl_kc_bdb (nxfxmIndex, strxfxmname, nxfIndex, nxtlbIndex, nczlx, fsl, fsysl, "
                           "dtsj, nUserid, nczlxi, fcgjg, strdlzh) values (?, ?, ?, ?, ?, ?, 0, ?, 1, ?, 0, 'front')"),
            {item, QString::fromUtf8(name), type, venueKind, QString::fromUtf8(text), quantity, At(time), moveClass});
    }

    // The moves every report test reads (see StockReportsTest.cpp).
    void LoadMoves()
    {
        using Op = stock::StockOperation;
        Post(1, Op::PurchaseIn, 10, 3.0, "2026-05-10 10:00:00");
        Post(1, Op::PurchaseReturn, 2, 3.0, "2026-05-10 11:00:00");
        Post(1, Op::GoodsOut, 5, 0, "2026-05-10 12:00:00");
        Post(1, Op::GoodsBack, 1, 0, "2026-05-10 13:00:00");
        Post(2, Op::PurchaseIn, 2, 5.0, "2026-05-10 09:00:00");
        Post(2, Op::PurchaseIn, 3, 6.0, "2026-05-10 14:00:00");
        Post(2, Op::Scrap, 4, 0, "2026-05-11 09:00:00");
        Post(4, Op::GoodsOut, 10, 0, "2026-05-10 15:00:00");
        AddForeignMove(3, "花生", 2, 1, 2, "定额出库", 2, "2026-05-10 16:00:00");
        // Outside the period on both sides.
        Post(1, Op::PurchaseIn, 100, 3.0, "2026-05-11 09:00:01");
        Post(2, Op::GoodsOut, 7, 0, "2026-05-10 08:59:59");
    }

    double StockOf(int item)
    {
        CADORecordset rs(&Db());
        rs.Open(QStringLiteral("select fkcsl from tbl_base_xfxm where nxfxmIndex=?"), {item});
        return rs.IsEOF() ? -1.0 : rs.FieldFloat(0);
    }
    int MoveCount()
    {
        CADORecordset rs(&Db());
        rs.Open(QStringLiteral("select count(*) from tbl_kc_bdb"));
        return rs.IsEOF() ? -1 : rs.FieldInt(0);
    }

    backoffice::BackOffice m_office{GetParam()};
    reports::ReportContext m_context;
};

// Compares the page's rows with golden/<name>.txt (one row a line, cells
// joined by '|'); STOCK_UPDATE_GOLDEN=1 writes the file instead.
inline void ExpectGolden(const reports::CReportPage& page, const QString& name)
{
    testsupport::ExpectGoldenText(Joined(page.ListTexts()), testsupport::SourceDir() + QStringLiteral("/tests/Ledgrin/stock/golden/%1.txt").arg(name),
                                  "STOCK_UPDATE_GOLDEN");
}

} // namespace stocktest
