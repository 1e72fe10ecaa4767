#pragma once
// The sample venue opened as the front desk opens it, for the consumption,
// shop, dispatch, technician and set-meal tests: hand-tags (venue kind 2)
// unless another kind is asked for, a fixed server clock, the receipt
// printer writing to a file and no card reader.

#include "../FrontDeskInstallation.h"
#include <Installation.h>
#include <TestSupport.h>

#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <tags/DlgCflbdj.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/FaultInjection.h>
#include <Tablor/ServerClock.h>
#include <Varnik/Global.h>

#include <platform/DateTime.h>
#include <platform/Gbk.h>
#include <platform/MessageBox.h>

#include <QFile>
#include <QLineEdit>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

// Readable texts in the failures of these tests.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace consumptiontest {

using testsupport::Engine;

inline const QDateTime kNow(QDate(2026, 5, 1), QTime(14, 0, 0));

// Items of the sample venue, by identity.
enum SampleItem {
    kGreenTea = 4,     // 绿茶: stock item, 60 in stock, 6.00
    kFootMassage = 6,  // 足疗: service, 98.00, 60 minutes
    kFruitPlate = 8,   // 果盘: neither stock nor printer
    kFriedRice = 9,    // 炒饭: kitchen printer 1, recipe of rice 0.25 and eggs 2
    kRice = 10,        // 大米: ingredient, 100 in stock
    kEggs = 11,        // 鸡蛋: ingredient, 200 in stock
    kDraughtBeer = 12, // 扎啤: stock item (50), bar printer 2, commission 2
};

class ConsumptionInstallation : public FrontDeskInstallation {
public:
    bool Make(Engine engine, int venueKind = 2)
    {
        if (!FrontDeskInstallation::Make({engine, venueKind, true}, kNow))
            return false;
        CLobbixApp& app = App();
        app.m_nMemberCardKind = 0;
        app.m_nSymrbm = 0;
        app.m_nDefaultDept = 0;
        app.m_strCardReaderPort = Folder() + QStringLiteral("/no-card-reader");
        app.m_strReceiptTitle1 = QStringLiteral("样板浴场");
        app.m_strReceiptTitle2.clear();
        app.m_strReceiptFooter1 = QStringLiteral("谢谢惠顾");
        app.m_strReceiptFooter2.clear();
        UseReceiptFile();
        return true;
    }

    // Checks the numbers in on one new bill through the check-in dialog; the bill number.
    QString CheckIn(const QStringList& numbers) { return CheckInTags(numbers, 2); }
};

// A fixture per engine for the postings, SQLite only for the screens.
class EngineTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_desk.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
    }
    ConsumptionInstallation m_desk;
};

} // namespace consumptiontest
