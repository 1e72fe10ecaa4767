// Cash postings without a member pressed again after their commit's answer
// was lost, through their dialogs: 预收押金 (F7), 客房押金, the shop's 结账
// and 押金管理's 收取确认, on both engines. The answer lost is read again
// from the posting's key; when that read fails too, the desk is told it is
// not known (never that nothing was kept), and the next press of the same
// key finds the first: the money is taken once and the box says it stands.
// A press that cannot look the key up refuses until it can.

#include "../FrontDeskInstallation.h"

#include <DatabaseTest.h>
#include <PostgresProxy.h>
#include <TestSupport.h>

#include <bills/DlgCzYjgl.h>
#include <consumption/DlgCsLbdj.h>
#include <consumption/DlgCsLbjz.h>
#include <money/MemberMoneyPosting.h>
#include <rooms/DlgKfysyj.h>
#include <tags/DlgCflbjz.h>

#include <Tablor/AdoError.h>
#include <Tablor/FaultInjection.h>
#include <Varnik/TwoDatabasePosting.h>

#include <platform/ModalRunner.h>
#include <platform/PrintFrame.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

using testsupport::Engine;

const QDateTime kNow(QDate(2026, 5, 1), QTime(14, 0, 0));
// The read of a posting's key: after a lost answer, and before the press
// that follows one.
const QString kKeyRead = QStringLiteral("select nCommitted from tbl_jz_Posting");

// One cash posting as the desk presses it in its dialog.
class Pressed {
public:
    virtual ~Pressed() = default;
    virtual int VenueKind() const = 0;
    // Opens the posting's dialog and types what it takes.
    virtual void Open(FrontDeskInstallation& desk) = 0;
    // Presses the posting's button; `arm` runs just before the posting
    // begins. True while the dialog stays open after it.
    virtual bool Press(const std::function<void()>& arm) = 0;
    // The rows the posting's money writes.
    virtual QStringList Money(FrontDeskInstallation& desk) = 0;
    // The same, once the posting was taken once.
    virtual QStringList TakenOnce() const = 0;
    // What a press that finds the posting taken tells.
    virtual QString Stands() const = 0;
    // What a press whose commit was lost before it was done tells.
    virtual QString NothingKept() const { return tablor::ConnectionLostText(); }
};

// 预收押金 of the number checkout: 50.00 in cash on tag 001's bill.
class CheckoutDeposit : public Pressed {
public:
    int VenueKind() const override { return 2; }
    void Open(FrontDeskInstallation& desk) override
    {
        m_bill = desk.CheckInTags({QStringLiteral("001")}, 1);
        m_dialog = std::make_unique<CDlgCflbjz>();
        m_dialog->m_strNumber = QStringLiteral("001");
        m_dialog->OnInitDialog();
        testsupport::AwaitOpeningReads(*m_dialog);
        testsupport::Type(*m_dialog, "1140", QStringLiteral("50"));
    }
    bool Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnDeposit();
        return m_dialog->result() != IDCANCEL;
    }
    QStringList Money(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select ffkje,fxj from tbl_jz_kdjl where strkdh=?"), {m_bill})
               + desk.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl order by nskjlsy"));
    }
    QStringList TakenOnce() const override { return {"50.00|50.00", "前台收银|50.00"}; }
    QString Stands() const override
    {
        return QStringLiteral("押金50.00元已经收取，记在账单%1上，不需要重新收取。\n凭证没有打印：押金是上次收取的。")
            .arg(m_bill);
    }

private:
    QString m_bill;
    std::unique_ptr<CDlgCflbjz> m_dialog;
};

// 客房押金: 500.00 in cash on room 201's open bill B1.
class RoomDeposit : public Pressed {
public:
    int VenueKind() const override { return 1; }
    void Open(FrontDeskInstallation& desk) override
    {
        desk.Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, nlxbh, fzk, strzkyy, fjzje, ffkje, fxj, "
                                "fhyk, fkh, fyhk, strdjh, dtjzsj, nzhindex, strdlzh, strbz, nxtlbIndex, fyj, nlblx) "
                                "values ('B1', ?, 0, 0, 1, '', 0, 0, 0, 0, '', 0, '', ?, 1, 'admin', '', 1, 0, 0)"),
                 {kNow.addDays(-1), kNow.addDays(-1)});
        desk.Run(QStringLiteral("insert into tbl_jz_kdbhsyb (nlxbh, strkdh, nbhIndex, strbhname, dtkssj, dtjssj, "
                                "nbossbz, nztbz, nxtlbIndex, strname, strzjhm, fjg, nfs, nbjsbjf, nddrs, strbmmc) "
                                "select 1, 'B1', nbhIndex, strbhname, ?, ?, 0, 0, 1, '王五', '', 238, 2, 0, 1, strbmmc "
                                "from tbl_base_bhsz where strbhname='201' and nxtlbIndex=1"),
                 {kNow.addDays(-1), kNow.addDays(1)});
        desk.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh='B1' where strbhname='201' and nxtlbIndex=1"));
        m_dialog = std::make_unique<CDlgKfysyj>();
        m_dialog->m_strRoomNo = QStringLiteral("201");
        m_dialog->OnInitDialog();
        testsupport::AwaitOpeningReads(m_dialog);
        testsupport::Type(*m_dialog, "1140", QStringLiteral("500"));
    }
    bool Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnSave();
        return m_dialog->result() != QDialog::Accepted;
    }
    QStringList Money(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select ffkje,fxj from tbl_jz_kdjl where strkdh='B1'"))
               + desk.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl order by nskjlsy"));
    }
    QStringList TakenOnce() const override { return {"500.00|500.00", "客房预收款|500.00"}; }
    QString Stands() const override
    {
        return QStringLiteral("押金500.00元已经收取，记在账单B1上，不需要重新收取。");
    }
    QString NothingKept() const override
    {
        return QStringLiteral("保存失败，没有记账：\n") + tablor::ConnectionLostText();
    }

private:
    std::unique_ptr<CDlgKfysyj> m_dialog;
};

// The shop: a pack of chewing gum (3.50) paid in cash at 结账 of the sale's
// checkout, which the cashier closes after a box and opens again; each
// opening takes a bill number of its own.
class ShopSale : public Pressed {
public:
    int VenueKind() const override { return 6; }
    void Open(FrontDeskInstallation&) override
    {
        m_sale = std::make_unique<CDlgCsLbdj>();
        m_sale->OnInitDialog();
        m_sale->CodeEdit()->setPlainText(QStringLiteral("6901234567890\n"));
        EXPECT_EQ(m_sale->Lines().size(), 1u);
    }
    bool Press(const std::function<void()>& arm) override
    {
        platform::ModalScript modal;
        modal.On<CDlgCsLbjz>([&](CDlgCsLbjz& checkout) {
            checkout.OnInitDialog();
            testsupport::AwaitOpeningReads(checkout);
            EXPECT_FALSE(m_numbers.contains(checkout.m_strBillNo)) << "one bill number for two openings";
            m_numbers << checkout.m_strBillNo;
            testsupport::Type(checkout, "1140", QStringLiteral("3.50"));
            arm();
            checkout.OnCheckout();
            return checkout.result() == QDialog::Accepted ? IDOK : IDCANCEL;
        });
        m_sale->OnCheckout();
        return !m_sale->Lines().empty();
    }
    QStringList Money(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select ffkje,fxj from tbl_jz_kdjl order by strkdh"))
               + desk.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl order by nskjlsy"));
    }
    QStringList TakenOnce() const override { return {"3.50|3.50", "超市收银|3.50"}; }
    // The sale stands on the bill of the opening that first pressed.
    QString Stands() const override
    {
        return QStringLiteral("货款3.50元已经收取，记在账单%1上，不需要重新收取。").arg(m_numbers.value(0));
    }

private:
    std::unique_ptr<CDlgCsLbdj> m_sale;
    QStringList m_numbers; // each opening's bill number
};

// 押金管理: 200.00 left for room A01, its form printed into a file.
class DeskDeposit : public Pressed {
public:
    int VenueKind() const override { return 2; }
    void Open(FrontDeskInstallation&) override
    {
        m_capture = std::make_unique<platform::PrintCapture>(m_folder.path());
        m_dialog = std::make_unique<CDlgCzYjgl>();
        m_dialog->OnStartTake();
        testsupport::Type(*m_dialog, 1302, QStringLiteral("A01"));
        testsupport::Type(*m_dialog, 1069, QStringLiteral("200"));
    }
    bool Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnConfirmTake();
        return m_dialog->InEntryMode();
    }
    QStringList Money(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strfjh,fyjje from tbl_cz_yjgl order by nyjsy"))
               + desk.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl order by nskjlsy"));
    }
    QStringList TakenOnce() const override { return {"A01|200.00", "收取押金|200.00"}; }
    QString Stands() const override
    {
        return QStringLiteral("押金200.00元已经收取，不需要重新收取。\n押金单没有打印：押金是上次收取的。");
    }
    // The forms printed so far.
    size_t Printed() const { return m_capture ? m_capture->Jobs().size() : 0; }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<platform::PrintCapture> m_capture;
    std::unique_ptr<CDlgCzYjgl> m_dialog;
};

struct PostingCase {
    const char* name;
    std::function<std::unique_ptr<Pressed>()> make;
};

void PrintTo(const PostingCase& c, std::ostream* os)
{
    *os << c.name;
}

const PostingCase kPostings[] = {
    {"CheckoutDeposit", [] { return std::make_unique<CheckoutDeposit>(); }},
    {"RoomDeposit", [] { return std::make_unique<RoomDeposit>(); }},
    {"ShopSale", [] { return std::make_unique<ShopSale>(); }},
    {"DeskDeposit", [] { return std::make_unique<DeskDeposit>(); }},
};

class PressedAgainTest : public ::testing::TestWithParam<std::tuple<Engine, PostingCase>> {
protected:
    void SetUp() override
    {
        const auto& [engine, c] = GetParam();
        m_posting = c.make();
        if (!m_desk.Make({engine, m_posting->VenueKind(), true}, kNow))
            GTEST_SKIP() << "no database for this engine";
        CLobbixApp& app = m_desk.App();
        app.m_nMemberCardKind = 0;
        app.m_strCardReaderPort = m_desk.Folder() + QStringLiteral("/no-card-reader");
        m_desk.UseReceiptFile();
        m_posting->Open(m_desk);
        m_before = m_posting->Money(m_desk);
    }
    void TearDown() override
    {
        // The dialogs go before the installation.
        m_posting.reset();
    }

    // Presses once more, nothing broken; true while the dialog stays open.
    bool PressAgain()
    {
        return m_posting->Press([] {});
    }
    // Boxes told since the last call.
    std::vector<QString> Told()
    {
        std::vector<QString> told = m_boxes.Texts();
        m_boxes.Clear();
        return told;
    }

    FrontDeskInstallation m_desk;
    platform::MessageBoxScript m_boxes;
    std::unique_ptr<Pressed> m_posting;
    QStringList m_before; // the money rows before any press
};

// The answer lost, read again at once from the key: the press stands as
// if nothing had happened, taken once, and the dialog closes.
TEST_P(PressedAgainTest, ACommitWhoseAnswerIsLostIsReadAgainAndStandsOnce)
{
    const bool open = m_posting->Press([] { tablor::testing::LoseCommitAnswer(1); });
    EXPECT_FALSE(open);
    EXPECT_EQ(Told(), std::vector<QString>{});
    EXPECT_EQ(m_posting->Money(m_desk), m_posting->TakenOnce());
}

// The answer lost and the read of the key failing too: not known, told so
// with the dialog open; the next press finds the first and says it stands.
TEST_P(PressedAgainTest, ACommitWhoseAnswerIsLostAndCannotBeReadIsToldNotKnownAndTheNextPressFindsIt)
{
    testsupport::FailFirstStatement keyRead(kKeyRead, false);
    EXPECT_TRUE(m_posting->Press([&] {
        tablor::testing::LoseCommitAnswer(1);
        keyRead.Arm();
    }));
    EXPECT_TRUE(keyRead.Failed());
    EXPECT_EQ(Told(), std::vector<QString>{tablor::ConnectionLostOutcomeUnknownText()});
    EXPECT_EQ(m_posting->Money(m_desk), m_posting->TakenOnce());

    EXPECT_FALSE(PressAgain());
    EXPECT_EQ(Told(), std::vector<QString>{m_posting->Stands()});
    EXPECT_EQ(m_posting->Money(m_desk), m_posting->TakenOnce());
}

// The press after a lost answer cannot look the key up: it refuses, takes
// nothing, and the press after it, able to look, finds the first.
TEST_P(PressedAgainTest, APressThatCannotLookTheKeyUpRefusesUntilItCan)
{
    {
        testsupport::FailFirstStatement keyRead(kKeyRead, false);
        EXPECT_TRUE(m_posting->Press([&] {
            tablor::testing::LoseCommitAnswer(1);
            keyRead.Arm();
        }));
    }
    Told();
    {
        testsupport::FailFirstStatement keyRead(kKeyRead, false);
        EXPECT_TRUE(m_posting->Press([&] { keyRead.Arm(); }));
        EXPECT_TRUE(keyRead.Failed());
    }
    EXPECT_EQ(Told(), std::vector<QString>{PreviousOutcomeUnknownText()});
    EXPECT_EQ(m_posting->Money(m_desk), m_posting->TakenOnce());

    EXPECT_FALSE(PressAgain());
    EXPECT_EQ(Told(), std::vector<QString>{m_posting->Stands()});
    EXPECT_EQ(m_posting->Money(m_desk), m_posting->TakenOnce());
}

// The session lost at the commit before it was done: the key read again
// finds nothing, so nothing kept is true and said; the next press takes
// the money once.
TEST_P(PressedAgainTest, ACommitLostBeforeItWasDoneIsToldNothingKeptAndTheNextPressTakesItOnce)
{
    testsupport::FailFirstStatement commit(QStringLiteral("COMMIT"), false);
    EXPECT_TRUE(m_posting->Press([&] { commit.Arm(); }));
    EXPECT_TRUE(commit.Failed());
    EXPECT_EQ(Told(), std::vector<QString>{m_posting->NothingKept()});
    EXPECT_EQ(m_posting->Money(m_desk), m_before);

    EXPECT_FALSE(PressAgain());
    EXPECT_EQ(Told(), std::vector<QString>{});
    EXPECT_EQ(m_posting->Money(m_desk), m_posting->TakenOnce());
}

INSTANTIATE_TEST_SUITE_P(Postings, PressedAgainTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::ValuesIn(kPostings)),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param)) + std::get<1>(info.param).name;
                         });

// Over a network of the test's own (PostgreSQL): the answer to the
// deposit's COMMIT dropped and the connection reset at the read of its key
// after it, then the desk presses F7's 预收押金 again.
TEST(PressedAgainOverNetworkTest, ADepositWhoseCommitAnswerIsDroppedIsTakenOnce)
{
    using Fault = testsupport::PostgresProxy::Fault;
    FrontDeskInstallation desk;
    CheckoutDeposit deposit;
    if (!desk.Make({Engine::PostgreSQL, deposit.VenueKind(), true}, kNow))
        GTEST_SKIP() << "no PostgreSQL test cluster";
    desk.App().m_nMemberCardKind = 0;
    desk.App().m_strCardReaderPort = desk.Folder() + QStringLiteral("/no-card-reader");
    desk.UseReceiptFile();
    platform::MessageBoxScript boxes;
    deposit.Open(desk);
    auto proxy = std::make_unique<testsupport::PostgresProxy>(desk.MainConnectionString());
    ASSERT_EQ(desk.Db()->Open(proxy->ConnectionString()), 1);

    EXPECT_TRUE(deposit.Press([&] {
        proxy->Arm(Fault::DropAnswer, QStringLiteral("COMMIT"));
        proxy->Arm(Fault::Reset, kKeyRead);
    }));
    EXPECT_EQ(proxy->Struck(), 2);
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{tablor::ConnectionLostOutcomeUnknownText()});
    boxes.Clear();
    EXPECT_EQ(deposit.Money(desk), deposit.TakenOnce());
    EXPECT_TRUE(desk.Printed().isEmpty());

    EXPECT_FALSE(deposit.Press([] {}));
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{deposit.Stands()});
    EXPECT_EQ(deposit.Money(desk), deposit.TakenOnce());
    EXPECT_TRUE(desk.Printed().isEmpty());
    desk.Db()->Close();
    proxy.reset();
}

} // namespace
