// Every dialog's press that posts, in one table (one row per dialog press),
// on both engines:
//  * each transaction the press commits that writes money, bill lines,
//    stock or a member writes its key's row too (PostingKeyWatch);
//  * its commit's answer lost and its key not readable again, the desk is
//    told the outcome is not known; pressed again, nothing is taken twice
//    and the desk is told what stands;
//  * its content changed after such a press, the next press tells what
//    stands and takes nothing (the dialog's own earlier press is never the
//    answer to other content), and the press after it takes the new
//    content once.
// A row opens its dialog, enters what it posts, presses, changes what the
// dialog holds as a cashier would, and reads back the rows its press writes.

#include "../FrontDeskInstallation.h"
#include "PostingKeyWatch.h"

#include <DatabaseTest.h>
#include <TestSupport.h>

#include <consumption/DlgXiaofeidengji.h>

#include <money/PressSeries.h>

#include <Tablor/AdoError.h>
#include <Tablor/FaultInjection.h>

#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>

#include <QLineEdit>

#include <functional>
#include <memory>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using testsupport::Engine;

const QDateTime kNow(QDate(2026, 5, 1), QTime(14, 0, 0));
// The reads of a key after a lost answer, where each road keeps it.
const QString kMainKeyRead = QStringLiteral("select nCommitted from tbl_jz_Posting");
const QString kMemberKeyRead = QStringLiteral("select nState from tbl_Member_Posting");

// Items of the sample venue (hand tags).
constexpr int kGreenTea = 4;   // 绿茶 6.00, 60 in stock
constexpr int kFruitPlate = 8; // 果盘 38.00, no stock

// One dialog's press that posts, as the desk works it.
class DialogPress {
public:
    virtual ~DialogPress() = default;
    virtual int VenueKind() const { return 2; }
    // Opens the dialog (and whatever must stand before it) and enters what the press posts.
    virtual void Open(FrontDeskInstallation& desk) = 0;
    // Presses the button; `arm` runs just before the posting begins.
    virtual void Press(const std::function<void()>& arm) = 0;
    // Changes what the dialog holds, as a cashier might after a press whose outcome was not known.
    virtual void Change() = 0;
    // The rows the press writes, as text.
    virtual QStringList Rows(FrontDeskInstallation& desk) = 0;
    // The rows once the first content was taken once, and once the changed content was taken too.
    virtual QStringList TakenOnce() const = 0;
    virtual QStringList ChangedTakenToo() const = 0;
    // What the desk is told of the first press found standing.
    virtual QString Stands() const = 0;
    // The statement that reads the press's key again after a lost answer.
    virtual QString KeyRead() const { return kMainKeyRead; }
};

// ---- 消费登记 ---------------------------------------------------------------------------

// 开单确认 of green tea x2 on tag 001; changed: a fruit plate picked beside it.
class ConsumptionOrder : public DialogPress {
public:
    void Open(FrontDeskInstallation& desk) override
    {
        m_bill = desk.CheckInTags({QStringLiteral("001")}, 2);
        m_dialog = std::make_unique<CDlgXiaofeidengji>();
        m_dialog->m_strNumber = QStringLiteral("001");
        m_dialog->OnInitDialog();
        Pick(kGreenTea, QStringLiteral("2"));
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnConfirm();
    }
    void Change() override { Pick(kFruitPlate, QStringLiteral("1")); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strkdh,strxfxmname,fsm from tbl_jz_bkxfb order by nxfjlsy"))
               + desk.Rows(QStringLiteral("select strxfxmname,fsl,fsysl from tbl_kc_bdb order by nkcbdIndex"));
    }
    QStringList TakenOnce() const override
    {
        return {m_bill + QStringLiteral("|绿茶|2.00"), QStringLiteral("绿茶|2.00|0.00"),
                QStringLiteral("绿茶|2.00|58.00")};
    }
    QStringList ChangedTakenToo() const override
    {
        return {m_bill + QStringLiteral("|绿茶|2.00"), m_bill + QStringLiteral("|果盘|1.00"),
                QStringLiteral("绿茶|2.00|0.00"), QStringLiteral("绿茶|2.00|58.00")};
    }
    QString Stands() const override
    {
        return QStringLiteral("消费12.00元已经记账，记在账单%1上，不需要重新记账。").arg(m_bill);
    }

private:
    void Pick(int item, const QString& quantity)
    {
        m_dialog->findChild<QLineEdit*>(QStringLiteral("1033"))->setText(quantity);
        m_dialog->OnItemPicked(item);
    }

    QString m_bill;
    std::unique_ptr<CDlgXiaofeidengji> m_dialog;
};

// ---- The table ----------------------------------------------------------------------------

struct PressCase {
    const char* name;
    std::function<std::unique_ptr<DialogPress>()> make;
};

void PrintTo(const PressCase& c, std::ostream* os)
{
    *os << c.name;
}

template <class Press>
PressCase Row(const char* name)
{
    return {name, [] { return std::make_unique<Press>(); }};
}

const PressCase kPresses[] = {
    Row<ConsumptionOrder>("ConsumptionOrder"),
};

class PressedOnceTest : public ::testing::TestWithParam<std::tuple<Engine, PressCase>> {
protected:
    void SetUp() override
    {
        const auto& [engine, c] = GetParam();
        m_press = c.make();
        testsupport::InstallationSetup setup;
        setup.engine = engine;
        setup.venueKind = m_press->VenueKind();
        if (!m_desk.Make(setup, kNow))
            GTEST_SKIP() << "no database for this engine";
        CLobbixApp& app = m_desk.App();
        app.m_nMemberCardKind = 0;
        app.m_strCardReaderPort = m_desk.Folder() + QStringLiteral("/no-card-reader");
        m_desk.UseReceiptFile();
        m_press->Open(m_desk);
        Told();
    }
    void TearDown() override
    {
        // The dialogs go before the installation.
        m_press.reset();
    }

    // Boxes told since the last call, as one text.
    QString Told()
    {
        const std::vector<QString> texts = m_boxes.Texts();
        const QString told = QStringList(texts.begin(), texts.end()).join(QLatin1Char('\n'));
        m_boxes.Clear();
        return told;
    }
    // Presses with the commit's answer lost and the key's read after it failing.
    void PressNotKnown()
    {
        testsupport::FailFirstStatement keyRead(m_press->KeyRead(), false);
        m_press->Press([&] {
            tablor::testing::LoseCommitAnswer(1);
            keyRead.Arm();
        });
        EXPECT_TRUE(keyRead.Failed());
        tablor::testing::ClearFaults();
        EXPECT_EQ(Told(), tablor::ConnectionLostOutcomeUnknownText());
    }

    FrontDeskInstallation m_desk;
    platform::MessageBoxScript m_boxes;
    platform::ModalScript m_modal;
    std::unique_ptr<DialogPress> m_press;
};

TEST_P(PressedOnceTest, EveryTransactionThePressCommitsKeepsItsKey)
{
    testsupport::PostingKeyWatch watch;
    m_press->Press([] {});
    EXPECT_EQ(watch.Unkeyed(), std::vector<QString>{});
    EXPECT_GE(watch.Keyed(), 1);
    EXPECT_EQ(Told(), QString());
    EXPECT_EQ(m_press->Rows(m_desk), m_press->TakenOnce());
}

TEST_P(PressedOnceTest, PressedAgainAfterAnUnknownOutcomeItIsTakenOnceAndTheDeskToldWhatStands)
{
    PressNotKnown();
    EXPECT_EQ(m_press->Rows(m_desk), m_press->TakenOnce());

    m_press->Press([] {});
    EXPECT_TRUE(Told().startsWith(m_press->Stands()));
    EXPECT_EQ(m_press->Rows(m_desk), m_press->TakenOnce());
}

TEST_P(PressedOnceTest, ChangedAfterAnUnknownOutcomeItIsNotTakenUntilPressedAgainThenTakenOnce)
{
    PressNotKnown();
    m_press->Change();
    m_press->Press([] {});
    const QString told = Told();
    EXPECT_TRUE(told.startsWith(m_press->Stands())) << told.toStdString();
    EXPECT_TRUE(told.contains(lobbix::ChangedPressNotTakenText())) << told.toStdString();
    EXPECT_EQ(m_press->Rows(m_desk), m_press->TakenOnce());

    m_press->Press([] {});
    EXPECT_EQ(Told(), QString());
    EXPECT_EQ(m_press->Rows(m_desk), m_press->ChangedTakenToo());
}

INSTANTIATE_TEST_SUITE_P(Presses, PressedOnceTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()), ::testing::ValuesIn(kPresses)),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param)) + std::get<1>(info.param).name;
                         });

} // namespace
