// The front desk's presses that post, outside consumption and members, in
// one table (one row per dialog press and change), on both engines:
//  * each transaction the press commits that writes money, bill lines,
//    stock or a member writes its key's row too (PostingKeyWatch);
//  * its commit's answer lost and its key not readable again, the desk is
//    told the outcome is not known; pressed again as it was, nothing is
//    taken twice and the desk is told what stands;
//  * what the dialog holds changed after such a press (another room or
//    amount, the next guest, a line added), the next press tells what
//    stands and that it took nothing, and the press after it takes the new
//    content once.
// A row opens its dialog, enters what it posts, presses, changes what the
// dialog holds as a cashier would, and reads back the rows its press writes.

#include "../FrontDeskInstallation.h"
#include "PostingKeyWatch.h"

#include <DatabaseTest.h>
#include <TestSupport.h>

#include <billedits/DlgCffczd.h>
#include <billedits/DlgCfhbzd.h>
#include <bills/DlgCzYjgl.h>
#include <bills/DlgFddKf.h>
#include <bills/DlgFddcl.h>
#include <bills/DlgFddxgsj.h>
#include <bills/DlgYgzdJeiZhang.h>
#include <common/ControlLibrary.h>
#include <consumption/DlgCsLbdj.h>
#include <consumption/DlgCsLbjz.h>

#include <money/PressSeries.h>
#include <oldtags/DlgCzgzjz.h>
#include <oldtags/DlgFenchaizd.h>
#include <oldtags/DlgGkjzRep.h>
#include <oldtags/DlgGukejiezhang.h>
#include <oldtags/DlgHbzd.h>
#include <oldtags/DlgLbdj.h>
#include <rooms/DlgGhbh.h>
#include <rooms/DlgShYjsh.h>
#include <rooms/DlgKfFfyj.h>
#include <rooms/DlgKfMulbjz.h>
#include <rooms/DlgKfXgdjxx.h>
#include <rooms/DlgKfnewLbdj.h>
#include <rooms/DlgKfnewsGhdj.h>
#include <rooms/DlgKfysyj.h>
#include <tags/DlgCflbdj.h>
#include <tags/DlgCflbjz.h>

#include <Tablor/AdoError.h>
#include <Tablor/FaultInjection.h>

#include <platform/MessageBox.h>
#include <platform/Money.h>
#include <platform/ModalRunner.h>
#include <platform/PrintFrame.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <functional>
#include <memory>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using testsupport::Engine;

// The fixed moment passed to the installation, from which the seeded rows count their times back
// and forth. A row "two hours ago" is then written as the same 12:00 in each run, whatever the
// machine's clock says.
const QDateTime kNow(QDate(2026, 5, 1), QTime(14, 0, 0));
// The reads of a key after a lost answer, where each road keeps it.
const QString kMainKeyRead = QStringLiteral("select nCommitted from tbl_jz_Posting");

// One dialog's press that posts, as the desk works it.
class DialogPress {
public:
    // The fixture owns a row of the table through a pointer to this base, so the destructor must
    // be virtual for the derived press to take its dialog, print capture and folder down with it.
    virtual ~DialogPress() = default;
    // Read in SetUp before the installation exists, so an override must give its answer without
    // anything that Open fills in. The presses on guest rooms give 1 and the shop's give 6; the
    // others keep 2.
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
    // Compared after three presses: the first with its answer lost, the second on changed content
    // that is told but not taken, the third taken. A press whose bill is settled by the first
    // content gives the same rows as TakenOnce.
    virtual QStringList ChangedTakenToo() const = 0;
    // What the desk is told of the first press found standing, and what
    // follows it on lines of its own (what of it was not done again now).
    virtual QString Stands() const = 0;
    // An override starts its text with the line break itself, because the tests append this string
    // directly, either to Stands or to the text saying that the changed press was not taken. Empty
    // means that nothing more is told.
    virtual QString AfterStands() const { return {}; }
    // The statement that reads the press's key again after a lost answer.
    virtual QString KeyRead() const { return kMainKeyRead; }
    // Which of the press's commits is its posting's (an earlier one takes a number).
    virtual int PostingCommit() const { return 1; }
};

// ---- 押金管理 ---------------------------------------------------------------------------

// 收取确认 of 200.00 for room A01; changed: room A02 and 300.00 typed over it.
class DeskDepositTake : public DialogPress {
public:
    // The capture stands before the dialog, so a slip printed by a press has somewhere to go in
    // the temporary folder. OnStartTake comes before the typing because room and amount belong to
    // the entry it begins.
    void Open(FrontDeskInstallation&) override
    {
        m_capture = std::make_unique<platform::PrintCapture>(m_folder.path());
        m_dialog = std::make_unique<CDlgCzYjgl>();
        m_dialog->OnStartTake();
        Enter(QStringLiteral("A01"), QStringLiteral("200"));
    }
    void Press(const std::function<void()>& arm) override
    {
        // Armed as the last thing before the button, so the counting of commits and the watch for
        // the key's read start with the press itself and not with what opening or typing did on
        // the database.
        arm();
        m_dialog->OnConfirmTake();
    }
    // The entry is typed over without being cancelled first, so the dialog still stands in the
    // take that the unknown outcome left behind. DeskDepositNextGuest covers the other way, where
    // the cashier gives that take up.
    void Change() override { Enter(QStringLiteral("A02"), QStringLiteral("300")); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        // The two results are joined into one list, deposits first and receipts after them, each
        // in the order of its running number. Columns are joined by a bar, so a deposit for A01
        // reads "A01|200.00" and its receipt "收取押金|200.00". A deposit taken twice would show as an
        // extra row in both parts.
        return desk.Rows(QStringLiteral("select strfjh,fyjje from tbl_cz_yjgl order by nyjsy"))
               + desk.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl order by nskjlsy"));
    }
    QStringList TakenOnce() const override { return {"A01|200.00", "收取押金|200.00"}; }
    QStringList ChangedTakenToo() const override
    {
        // Taking the changed content adds a second deposit and a second receipt and leaves the
        // first pair as it was: 200.00 for A01 stays and 300.00 for A02 comes beside it, so four
        // rows and not two replaced ones.
        return {"A01|200.00", "A02|300.00", "收取押金|200.00", "收取押金|300.00"};
    }
    QString Stands() const override { return QStringLiteral("押金200.00元已经收取，不需要重新收取。"); }
    // Told because the second press does not print: the slip belonged to the press whose deposit
    // stands. The cashier must learn this, since no paper comes out the second time.
    QString AfterStands() const override { return QStringLiteral("\n押金单没有打印：押金是上次收取的。"); }

protected:
    void Enter(const QString& room, const QString& amount)
    {
        testsupport::Type(*m_dialog, 1302, room);
        testsupport::Type(*m_dialog, 1069, amount);
    }

    // The order of these three members matters: they are destroyed from the last to the first, so
    // the dialog goes before the capture it may print to, and the capture before the folder it was
    // given.
    QTemporaryDir m_folder;
    std::unique_ptr<platform::PrintCapture> m_capture;
    std::unique_ptr<CDlgCzYjgl> m_dialog;
};

// The same; changed: 收取放弃, then 收取押金 for the next guest (A02, 300.00).
class DeskDepositNextGuest : public DeskDepositTake {
public:
    void Change() override
    {
        // Whether the press with the unknown outcome left the dialog in its entry is not assumed
        // here: the take is given up only if one is still open. After that a new one starts, as it
        // would for the next guest at the desk.
        if (m_dialog->InEntryMode())
            m_dialog->OnCancelTake();
        m_dialog->OnStartTake();
        Enter(QStringLiteral("A02"), QStringLiteral("300"));
    }
};

// 退还押金 of A01's 200.00 (of A01 200.00 and A02 300.00 held); changed: A02's chosen.
class DeskDepositRefund : public DialogPress {
public:
    // Two held deposits are seeded so that refunding one shows whether the other is left alone.
    // Both start with nZt 0 and no receipt; a refund is expected to set nZt to 1 and to add a
    // receipt with the amount negated, such as -200.00 for A01.
    void Open(FrontDeskInstallation& desk) override
    {
        for (const auto& [room, amount] : {std::pair{"A01", 200}, std::pair{"A02", 300}})
            desk.Run(QStringLiteral("insert into tbl_cz_yjgl (strfjh, strName, strZj, fyjje, Dtsj, strbz, nzhindex, "
                                    "strdlzh, nZt) values (?, '', '', ?, ?, '', 1, 'admin', 0)"),
                     {QString::fromLatin1(room), amount, kNow.addDays(-1)});
        m_dialog = std::make_unique<CDlgCzYjgl>();
        Choose(QStringLiteral("A01"));
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnRefund();
    }
    // The change is another row marked, with nothing typed. Choose lists the deposits again first,
    // so A01's, which the first press did refund, is no longer among the rows to choose from.
    void Change() override { Choose(QStringLiteral("A02")); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strfjh,nZt from tbl_cz_yjgl order by nyjsy"))
               + desk.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl order by nskjlsy"));
    }
    QStringList TakenOnce() const override { return {"A01|1", "A02|0", "退还押金|-200.00"}; }
    QStringList ChangedTakenToo() const override
    {
        return {"A01|1", "A02|1", "退还押金|-200.00", "退还押金|-300.00"};
    }
    QString Stands() const override { return QStringLiteral("押金200.00元已经退还，不需要重新退还。"); }

private:
    // The held deposits listed again (a refunded one leaves the list) and `room`'s marked.
    void Choose(const QString& room)
    {
        // The query rebuilds the list, so the row is looked up afterwards by its room in column 0.
        // An item or row number remembered from an earlier listing could point to another deposit
        // or to none.
        m_dialog->OnQuery();
        QTreeWidget* list = m_dialog->List();
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            if (list->topLevelItem(row)->text(0) == room) {
                list->setCurrentItem(list->topLevelItem(row));
                return;
            }
        // Reached when the query did not list the room. The failure is recorded without ending the
        // test, so the comparisons that follow still run and show what the rows hold.
        ADD_FAILURE() << "no held deposit of " << room.toStdString();
    }

    std::unique_ptr<CDlgCzYjgl> m_dialog;
};

// A settlement's dialog, closed once the bill it settles is settled: its
// button is not pressed again after that.
template <class Dialog>
class SettlementPress : public DialogPress {
public:
    // Once the dialog has closed, a press does nothing and does not arm either. In the test with
    // changed content the second press tells what stands and the dialog closes, so the third is
    // skipped, tells nothing and leaves the rows at TakenOnce. Were the dialog to close already on
    // the unknown outcome, the second press would be skipped too and the test would fail for want
    // of the expected text.
    void Press(const std::function<void()>& arm) override
    {
        if (m_closed)
            return;
        arm();
        Settle();
    }
    // With the bill settled by the first press, other content is never taken.
    QStringList ChangedTakenToo() const override { return TakenOnce(); }

protected:
    // Runs the handler of the one button that this settlement tests. Press has already armed the
    // faults and checked that the dialog is open, so an override does nothing but call the
    // handler.
    virtual void Settle() = 0;
    // Makes the dialog, followed till it closes.
    Dialog& Make()
    {
        // Made here and not in the constructor, because the dialog may need the installation,
        // which is ready only when Open runs. Open sets the dialog's arguments on the returned
        // reference and then initialises it.
        m_dialog = std::make_unique<Dialog>();
        // Connected before the caller initialises the dialog, so a close during its start is
        // noticed as well. Capturing this is sound because this object owns the dialog, and Qt
        // drops the connection when the dialog is destroyed.
        QObject::connect(m_dialog.get(), &QDialog::finished, [this] { m_closed = true; });
        return *m_dialog;
    }

    // Kept after the dialog has closed, since closing does not destroy it. The texts expected
    // later still read from it, as OldRegistration does with the number of the new bill.
    std::unique_ptr<Dialog> m_dialog;
    // Set by the dialog's finished signal and not set back, as a press object serves a single test
    // with a single dialog.
    bool m_closed = false;
};

// ---- 已挂帐单结账 ---------------------------------------------------------------------------

// 结账 of on-account bill G1 (茶水 20.00 on A01) with 20.00 in cash; changed: 50.00 handed over.
class OnAccountSettle : public SettlementPress<CDlgYgzdJeiZhang> {
public:
    void Open(FrontDeskInstallation& desk) override
    {
        // Bill G1 is seeded with nzdzt 2, on account, and without payment; the settlement is
        // expected to turn that into 1. Its times fit together: opened an hour before kNow, the
        // tea booked 40 minutes before and the bill put on account 30 minutes before.
        desk.Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh,dtkdsj,nzdzt,nlxbh,fzk,fjzje,fxszr,ffkje,fxj,fdjq,fhyk,"
                                "fyhk,fySq,dtjzsj,nzhindex,strdlzh,strbz,nxtlbIndex,nlblx) "
                                "values ('G1',?,2,0,1,0,0,0,0,0,0,0,0,?,1,'admin','',2,0)"),
                 {kNow.addSecs(-3600), kNow.addSecs(-1800)});
        desk.Run(QStringLiteral("insert into tbl_jz_kdbhsyb (nlxbh,strkdh,nbhIndex,strbhname,dtkssj,dtjssj,nztbz,"
                                "nxtlbIndex,strname,strzjhm,fjg,nfs,nddrs,fzdxf) "
                                "values (0,'G1',0,'A01',?,?,1,2,'','',0,0,1,0)"),
                 {kNow.addSecs(-3600), kNow.addSecs(-1800)});
        desk.Run(QStringLiteral("insert into tbl_jz_bkxfb (nlxbh,strbhname,strkdh,nbhIndex,nxfxmIndex,strxfxmname,fjg,"
                                "fsm,dtjlsj,nzs,nzhindex,strdlzh,nxtlbIndex,nybdz,fxfzkl,nbjrzdxf) "
                                "values (0,'A01','G1',0,1,'茶水',20,1,?,0,1,'admin',2,0,1,0)"),
                 {kNow.addSecs(-2400)});
        CDlgYgzdJeiZhang& dialog = Make();
        // The bill's number is handed over before OnInitDialog, so the dialog knows its bill when
        // it sets itself up. The cash is typed after that, so that the start of the dialog cannot
        // overwrite it.
        dialog.m_strBillNoArg = QStringLiteral("G1");
        dialog.OnInitDialog();
        testsupport::Type(dialog, 1140, QStringLiteral("20"));
    }
    // 50.00 handed over for a bill of 20.00 differs from the first press in content, but the bill
    // is already settled. The rows must therefore stay at 20.00 paid, with one receipt.
    void Change() override { testsupport::Type(*m_dialog, 1140, QStringLiteral("50")); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select nzdzt,ffkje,fxj from tbl_jz_kdjl"))
               + desk.Rows(QStringLiteral("select strczlx,ffkje,fxj from tbl_jz_skjl order by nskjlsy"));
    }
    QStringList TakenOnce() const override { return {"1|20.00|20.00", "前台收银|20.00|20.00"}; }
    QString Stands() const override { return QStringLiteral("账单G1已经结账，不需要重新结账。"); }

private:
    void Settle() override { m_dialog->OnSettle(); }
};

// ---- 反打单 ------------------------------------------------------------------------------

// A settled bill B1 of `paid` in cash with one line, 茶水 20.00 x 2.
void AddSettledBill(FrontDeskInstallation& desk, int venueKind, double paid)
{
    // The paid amount goes into fjzje, ffkje and fxj alike, so the bill starts as paid wholly in
    // cash. The line is 20.00 x 2 = 40.00 whatever was paid: the tests of the payment split pass
    // 100 or 200, and the test that edits the line passes 40, which agrees with it. The venue kind
    // must be the one the press gives in VenueKind.
    desk.Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh,dtkdsj,nzdzt,nlxbh,fzk,fjzje,fxszr,ffkje,fxj,fdjq,fhyk,"
                            "fyhk,fySq,dtjzsj,nzhindex,strdlzh,strbz,nxtlbIndex,nlblx) "
                            "values ('B1',?,1,0,1,?,0,?,?,0,0,0,0,?,1,'admin','',?,0)"),
             {kNow.addSecs(-7200), paid, paid, paid, kNow.addSecs(-3600), venueKind});
    desk.Run(QStringLiteral("insert into tbl_jz_bkxfb (nlxbh,strbhname,strkdh,nbhIndex,nxfxmIndex,strxfxmname,fjg,"
                            "fsm,dtjlsj,nzs,nzhindex,strdlzh,nxtlbIndex,nybdz,fxfzkl,nbjrzdxf) "
                            "values (0,'A01','B1',0,1,'茶水',20,2,?,0,1,'admin',?,0,1,0)"),
             {kNow.addSecs(-5400), venueKind});
}

QStringList ResettleLog(FrontDeskInstallation& desk)
{
    // Filtered by the prefix, so other entries in the log do not disturb the comparison, and
    // ordered by running number. A log row holds one change as old->new, so a save that was done
    // twice or measured from a wrong starting value shows here even where the bill itself looks
    // right.
    return desk.Rows(QStringLiteral("select strsj from tbl_system_logm where strsj like '反打单%' order by nrzsy"));
}

// 结账 of number bill B1 (100.00 in cash) split into 60.00 cash and 40.00 card; changed: 50.00 and 50.00.
class ResettleNumberBill : public DialogPress {
public:
    void Open(FrontDeskInstallation& desk) override
    {
        // The bill must be in the database before OnInitDialog, and its number in m_strKdh. The
        // split is typed last: 60.00 and 40.00 together make the 100.00 that the bill was paid
        // with.
        AddSettledBill(desk, 2, 100);
        m_dialog = std::make_unique<CDlgFddcl>();
        m_dialog->m_strKdh = QStringLiteral("B1");
        m_dialog->OnInitDialog();
        Split(QStringLiteral("60"), QStringLiteral("40"));
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnSettle();
    }
    // Also adds up to 100.00, so the bill's total stays as it was and the two saves differ in
    // nothing but the way it was paid.
    void Change() override { Split(QStringLiteral("50"), QStringLiteral("50")); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select ffkje,fxj,fyhk from tbl_jz_kdjl")) + ResettleLog(desk);
    }
    QStringList TakenOnce() const override
    {
        // A change of the payment writes one log row for each means whose amount changed: cash
        // went down from 100.00 to 60.00 and the card up from 0.00 to 40.00. The total in front
        // stays 100.00.
        return {"100.00|60.00|40.00", "反打单B1,现金:100.00->60.00", "反打单B1,信用卡:0.00->40.00"};
    }
    QStringList ChangedTakenToo() const override
    {
        // The second save is logged from what the first one left: cash 60.00->50.00 and card
        // 40.00->50.00. A row starting at 100.00 again would mean that the first save had been
        // lost or passed over.
        return {"100.00|50.00|50.00",         "反打单B1,现金:100.00->60.00", "反打单B1,信用卡:0.00->40.00",
                "反打单B1,现金:60.00->50.00", "反打单B1,信用卡:40.00->50.00"};
    }
    QString Stands() const override { return QStringLiteral("账单B1的反打单修改已经保存，不需要重新保存。"); }

private:
    void Split(const QString& cash, const QString& card)
    {
        testsupport::Type(*m_dialog, 1140, cash);
        testsupport::Type(*m_dialog, 1142, card);
    }

    std::unique_ptr<CDlgFddcl> m_dialog;
};

// A double click on B1's 茶水 20.00 x 2 made 25.00 x 2; changed: made 30.00 x 2.
class ResettleLineEdit : public DialogPress {
public:
    void Open(FrontDeskInstallation& desk) override
    {
        // Paid 40.00, the sum of the single line of 20.00 x 2, so the bill and its line agree
        // before the price is changed.
        AddSettledBill(desk, 2, 40);
        m_dialog = std::make_unique<CDlgFddcl>();
        m_dialog->m_strKdh = QStringLiteral("B1");
        m_dialog->OnInitDialog();
    }
    void Press(const std::function<void()>& arm) override
    {
        // OnDblclkList opens the edit as a modal dialog, which would otherwise wait for a user.
        // The script fills it in, arms and answers OK, so arming comes after the edit has been
        // opened and before the list's dialog saves the line. The script lives for this call
        // alone, which keeps its captured references valid.
        platform::ModalScript modal;
        modal.On<CDlgFddxgsj>([&](CDlgFddxgsj& edit) {
            edit.m_fPrice = m_price;
            edit.m_fQty = 2;
            arm();
            return IDOK;
        });
        // Marked again at each press, because a save may have filled the list anew. The bill has a
        // single line, so row 0 is the tea each time.
        m_dialog->List()->setCurrentItem(m_dialog->List()->topLevelItem(0));
        m_dialog->OnDblclkList();
    }
    // Nothing is typed here: the price is used when the next press opens the edit, whose script
    // reads this field at that moment.
    void Change() override { m_price = 30; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select fjg,fsm from tbl_jz_bkxfb")) + ResettleLog(desk);
    }
    QStringList TakenOnce() const override { return {"25.00|2.00", "反打单B1,茶水 单价:20.00->25.00 数量:2.00->2.00"}; }
    QStringList ChangedTakenToo() const override
    {
        // The line is changed in place, so there is still one row, now at 30.00. The log keeps
        // both steps, and the second starts from 25.00, the price that the first press saved.
        return {"30.00|2.00", "反打单B1,茶水 单价:20.00->25.00 数量:2.00->2.00",
                "反打单B1,茶水 单价:25.00->30.00 数量:2.00->2.00"};
    }
    QString Stands() const override
    {
        // Names the first content, 25.00, also when the next press already holds 30.00: what the
        // desk is told about is what stands in the database, not what has just been entered.
        return QStringLiteral("消费记录茶水改为单价25.00、数量2.00已经保存，不需要重新保存。");
    }

private:
    std::unique_ptr<CDlgFddcl> m_dialog;
    double m_price = 25;
};

// 结账 of guest-room bill B1 (200.00 in cash) split into 150.00 cash and 50.00 POS; changed: 100.00 and 100.00.
class ResettleRoomBill : public DialogPress {
public:
    int VenueKind() const override { return 1; }
    void Open(FrontDeskInstallation& desk) override
    {
        // Seeded with venue kind 1 to match VenueKind. Of the 200.00 paid in cash, the first split
        // leaves 150.00 and puts 50.00 on POS.
        AddSettledBill(desk, 1, 200);
        m_dialog = std::make_unique<CDlgFddKf>();
        m_dialog->m_strKdh = QStringLiteral("B1");
        m_dialog->OnInitDialog();
        Split(QStringLiteral("150"), QStringLiteral("50"));
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnSettle();
    }
    void Change() override { Split(QStringLiteral("100"), QStringLiteral("100")); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select ffkje,fxj,fyhk from tbl_jz_kdjl")) + ResettleLog(desk);
    }
    QStringList TakenOnce() const override
    {
        return {"200.00|150.00|50.00", "反打单B1,现金:200.00->150.00", "反打单B1,POS:0.00->50.00"};
    }
    QStringList ChangedTakenToo() const override
    {
        // As with the number bill, the second pair of log rows continues from the first: cash
        // 150.00->100.00 and POS 50.00->100.00. The total of 200.00 is the same before and after.
        return {"200.00|100.00|100.00",         "反打单B1,现金:200.00->150.00", "反打单B1,POS:0.00->50.00",
                "反打单B1,现金:150.00->100.00", "反打单B1,POS:50.00->100.00"};
    }
    QString Stands() const override { return QStringLiteral("账单B1的反打单修改已经保存，不需要重新保存。"); }

private:
    void Split(const QString& cash, const QString& pos)
    {
        testsupport::Type(*m_dialog, 1263, cash);
        testsupport::Type(*m_dialog, 1124, pos);
    }

    std::unique_ptr<CDlgFddKf> m_dialog;
};

// ---- 来宾登记 (numbers) ------------------------------------------------------------------

// 保存 of hand tag 001 (one person) on a new bill; changed: tag 002 listed beside it.
class NumberCheckIn : public DialogPress {
public:
    void Open(FrontDeskInstallation&) override
    {
        // The dialog is used as constructed, and no bill is seeded: the save opens one itself.
        // That makes two commits in the first press, first the bill's number and then the
        // registration, which is why PostingCommit is 2.
        m_dialog = std::make_unique<CDlgCflbdj>();
        List(QStringLiteral("001"));
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnSave();
    }
    // 002 joins 001 in the list; 001 is not taken out. The next press must therefore work out that
    // 001 already has a bill, and the one after it must take 002 without registering 001 again.
    void Change() override { List(QStringLiteral("002")); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        // The bills are read by their state and not by their number, which is given out during the
        // save. One "0" stands for one open bill, then come the registered tags with their
        // persons, then the tags marked as in use.
        return desk.Rows(QStringLiteral("select nzdzt from tbl_jz_kdjl order by strkdh"))
               + desk.Rows(QStringLiteral("select strbhname,nddrs from tbl_jz_kdbhsyb order by nkdbhsysy"))
               + desk.Rows(QStringLiteral("select strbhname from tbl_base_bhsz where nbhzt=1 order by strbhname"));
    }
    QStringList TakenOnce() const override { return {"0", "001|1", "001"}; }
    // Two bills with one tag each: 001 stays on the bill of the first press and 002 gets a bill of
    // its own. Had the whole list been taken again, 001 would appear twice among the
    // registrations.
    QStringList ChangedTakenToo() const override { return {"0", "0", "001|1", "002|1", "001", "002"}; }
    QString Stands() const override { return QStringLiteral("牌号001已经开单，不需要重新开单。"); }
    // The first save takes the bill's number in a transaction of its own.
    int PostingCommit() const override { return 2; }

private:
    void List(const QString& number)
    {
        // The controls are found by object name, which here is their number as text. Tag and
        // person count must both be filled in before OnAdd, which puts them into the list that the
        // save works from.
        m_dialog->findChild<QLineEdit*>(QStringLiteral("1149"))->setText(number);
        m_dialog->findChild<QLineEdit*>(QStringLiteral("1224"))->setText(QStringLiteral("1"));
        m_dialog->OnAdd();
    }

    std::unique_ptr<CDlgCflbdj> m_dialog;
};

// ---- 来宾结账 (numbers) ------------------------------------------------------------------

// 预收押金(F7) of 50.00 in cash on tag 001's bill; changed: 80.00 typed.
class NumberDeposit : public SettlementPress<CDlgCflbjz> {
public:
    void Open(FrontDeskInstallation& desk) override
    {
        // The bill's number is given out by the check-in, so it is kept for the text in Stands,
        // which names the bill. Only this setup makes a bill; the press itself adds the deposit to
        // it.
        m_bill = desk.CheckInTags({QStringLiteral("001")}, 1);
        CDlgCflbjz& dialog = Make();
        dialog.m_strNumber = QStringLiteral("001");
        dialog.OnInitDialog();
        testsupport::Type(dialog, "1140", QStringLiteral("50"));
    }
    void Change() override { testsupport::Type(*m_dialog, "1140", QStringLiteral("80")); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select ffkje,fxj from tbl_jz_kdjl"))
               + desk.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl order by nskjlsy"));
    }
    // The bill holds 50.00 paid in cash and there is one receipt. With 80.00 typed afterwards
    // nothing changes, since this press keeps the ChangedTakenToo of SettlementPress.
    QStringList TakenOnce() const override { return {"50.00|50.00", "前台收银|50.00"}; }
    QString Stands() const override
    {
        return QStringLiteral("押金50.00元已经收取，记在账单%1上，不需要重新收取。").arg(m_bill);
    }
    QString AfterStands() const override { return QStringLiteral("\n凭证没有打印：押金是上次收取的。"); }

private:
    void Settle() override { m_dialog->OnDeposit(); }

    QString m_bill;
};

// 结账 of tag 001's bill paid in cash as due; changed: 100.00 more handed over.
class NumberSettle : public SettlementPress<CDlgCflbjz> {
public:
    void Open(FrontDeskInstallation& desk) override
    {
        m_bill = desk.CheckInTags({QStringLiteral("001")}, 1);
        CDlgCflbjz& dialog = Make();
        dialog.m_strNumber = QStringLiteral("001");
        dialog.OnInitDialog();
        // What is due is worked out by the dialog and read back once it is initialised, so the
        // test does not depend on the price of a tag. The expected rows are built from this value
        // and are right only after Open has run.
        m_due = dialog.m_fToSettle;
        testsupport::Type(dialog, "1140", money::Format(m_due));
    }
    // 100.00 more than is due makes the press's content different while the amount to settle is
    // the same. The bill must keep the first payment and get no second receipt.
    void Change() override { testsupport::Type(*m_dialog, "1140", money::Format(m_due + 100)); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select nzdzt,ffkje from tbl_jz_kdjl"))
               + desk.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl order by nskjlsy"));
    }
    QStringList TakenOnce() const override
    {
        return {QStringLiteral("1|") + money::Format(m_due), QStringLiteral("前台收银|") + money::Format(m_due)};
    }
    QString Stands() const override { return QStringLiteral("账单%1已经结账，不需要重新结账。").arg(m_bill); }

private:
    void Settle() override { m_dialog->OnSettle(); }

    QString m_bill;
    double m_due = 0;
};

// ---- Guest rooms --------------------------------------------------------------------------

// Room `room` occupied on open bill `bill` since yesterday at 238.00 a day,
// with a line of 茶水 20.00 booked on it.
void OccupyRoom(FrontDeskInstallation& desk, const QString& bill, const QString& room)
{
    // The bill is added on first use, so calling this again with the same bill and another room
    // would put both rooms on one bill. In this document each call names a bill of its own.
    if (desk.Count(QStringLiteral("select count(*) from tbl_jz_kdjl where strkdh=?"), {bill}) == 0)
        desk.Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, nlxbh, fzk, strzkyy, fjzje, ffkje, fxj, "
                                "fhyk, fkh, fyhk, strdjh, dtjzsj, nzhindex, strdlzh, strbz, nxtlbIndex, fyj, nlblx) "
                                "values (?, ?, 0, 0, 1, '', 0, 0, 0, 0, '', 0, '', ?, 1, 'admin', '', 1, 0, 0)"),
                 {bill, kNow.addDays(-1), kNow.addDays(-1)});
    // The room's index and its group come from the table of rooms, so the registration agrees with
    // the installation's data. A room name that is not there inserts nothing and raises no error;
    // the test would fail later, for want of the room. The stay runs from a day before kNow to a
    // day after it.
    desk.Run(QStringLiteral("insert into tbl_jz_kdbhsyb (nlxbh, strkdh, nbhIndex, strbhname, dtkssj, dtjssj, nbossbz, "
                            "nztbz, nxtlbIndex, strname, strzjhm, fjg, nfs, nbjsbjf, nddrs, strbmmc) "
                            "select 1, ?, nbhIndex, strbhname, ?, ?, 0, 0, 1, '王五', '', 238, 2, 0, 1, strbmmc "
                            "from tbl_base_bhsz where strbhname=? and nxtlbIndex=1"),
             {bill, kNow.addDays(-1), kNow.addDays(1), room});
    // The room must also be marked as in use and point to its bill. The registration alone leaves
    // the two tables disagreeing about whether the room is free, and RoomChange reads this mark in
    // its rows.
    desk.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh=? where strbhname=? and nxtlbIndex=1"), {bill, room});
    desk.Run(QStringLiteral("insert into tbl_jz_bkxfb (nlxbh,strbhname,strkdh,nbhIndex,nxfxmIndex,strxfxmname,fjg,fsm,"
                            "dtjlsj,nzs,nzhindex,strdlzh,nxtlbIndex,nybdz,fxfzkl,nbjrzdxf) "
                            "select 0,strbhname,?,nbhIndex,1,'茶水',20,1,?,0,1,'admin',1,0,1,0 "
                            "from tbl_base_bhsz where strbhname=? and nxtlbIndex=1"),
             {bill, kNow.addSecs(-3600), room});
}

// 保存 of a check-in of room 101 with 100.00 in cash; changed: room 102 added to the list.
class RoomCheckIn : public DialogPress {
public:
    int VenueKind() const override { return 1; }
    void Open(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgKfnewLbdj>();
        m_dialog->OnInitDialog();
        Add(QStringLiteral("101"));
        testsupport::Type(*m_dialog, 1140, QStringLiteral("100"));
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnSave();
        // Kept from the first press only. Later the dialog may hold the number of another bill,
        // while the text in Stands must go on naming the bill on which room 101 was registered.
        if (m_bill.isEmpty())
            m_bill = m_dialog->m_strBillNo;
    }
    // Room 102 is added and the 100.00 in cash is left as typed. The changed content is therefore
    // a new check-in of 102 with its own 100.00.
    void Change() override { Add(QStringLiteral("102")); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select nzdzt,ffkje from tbl_jz_kdjl order by strkdh"))
               + desk.Rows(QStringLiteral("select strbhname from tbl_jz_kdbhsyb order by nkdbhsysy"))
               + desk.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl order by nskjlsy"));
    }
    QStringList TakenOnce() const override { return {"0|100.00", "101", "客房预收款|100.00"}; }
    QStringList ChangedTakenToo() const override
    {
        // Room 102 gets a second bill and a second prepayment of 100.00; room 101 appears once.
        // Both payments have the same amount, so it is the number of rows that tells one taking
        // from two.
        return {"0|100.00", "0|100.00", "101", "102", "客房预收款|100.00", "客房预收款|100.00"};
    }
    QString Stands() const override
    {
        return QStringLiteral("房间101已经开房，记在账单%1上，不需要重新开房。").arg(m_bill);
    }
    // The first save takes the bill's number in a transaction of its own.
    int PostingCommit() const override { return 2; }

private:
    void Add(const QString& room)
    {
        testsupport::Type(*m_dialog, 1014, room);
        // The handler for a changed room number runs before the room is added, in the order the
        // desk causes them: typing the number first, then pressing the button.
        m_dialog->OnRoomNoChange();
        m_dialog->OnAddRoom();
    }

    std::unique_ptr<CDlgKfnewLbdj> m_dialog;
    QString m_bill;
};

// 保存 of a deposit of 500.00 in cash on room 201's open bill B1; changed: 600.00 typed.
class RoomDeposit : public SettlementPress<CDlgKfysyj> {
public:
    int VenueKind() const override { return 1; }
    void Open(FrontDeskInstallation& desk) override
    {
        // The room is occupied before the dialog exists, because its number is all that the dialog
        // is given; the bill B1 has to be found through it. The bill starts with nothing paid, so
        // 500.00 in the rows comes from the press alone.
        OccupyRoom(desk, QStringLiteral("B1"), QStringLiteral("201"));
        CDlgKfysyj& dialog = Make();
        dialog.m_strRoomNo = QStringLiteral("201");
        dialog.OnInitDialog();
        testsupport::Type(dialog, 1140, QStringLiteral("500"));
    }
    void Change() override { testsupport::Type(*m_dialog, 1140, QStringLiteral("600")); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select ffkje,fxj from tbl_jz_kdjl"))
               + desk.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl order by nskjlsy"));
    }
    QStringList TakenOnce() const override { return {"500.00|500.00", "客房预收款|500.00"}; }
    QString Stands() const override { return QStringLiteral("押金500.00元已经收取，记在账单B1上，不需要重新收取。"); }

private:
    void Settle() override { m_dialog->OnSave(); }
};

// 结账 of room 201's bill B1 in cash; changed: 10.00 of it by POS.
class RoomCheckout : public SettlementPress<CDlgKfMulbjz> {
public:
    int VenueKind() const override { return 1; }
    void Open(FrontDeskInstallation& desk) override
    {
        OccupyRoom(desk, QStringLiteral("B1"), QStringLiteral("201"));
        CDlgKfMulbjz& dialog = Make();
        dialog.m_strRoom = QStringLiteral("201");
        dialog.OnInitDialog();
        // The total covers the stay as well as the tea and is taken from the dialog after it is
        // initialised, so the test does not repeat the pricing of rooms. Cash is then typed for
        // exactly this amount.
        m_total = dialog.m_fTotal;
        Pay(m_total, 0);
    }
    // Both ways of paying add up to the total: with 258.00 due, for instance, it would be 248.00
    // in cash and 10.00 by POS. The change is thus in the means alone, and the settled bill must
    // not take it.
    void Change() override { Pay(m_total - 10, 10); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select nzdzt,ffkje from tbl_jz_kdjl"))
               + desk.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl order by nskjlsy"));
    }
    QStringList TakenOnce() const override
    {
        return {QStringLiteral("1|") + money::Format(m_total), QStringLiteral("前台收银|") + money::Format(m_total)};
    }
    QString Stands() const override { return QStringLiteral("账单B1已经结账，不需要重新结账。"); }

private:
    void Settle() override { m_dialog->OnCheckout(); }
    void Pay(double cash, double card)
    {
        testsupport::Type(*m_dialog, 1263, money::Format(cash));
        testsupport::Type(*m_dialog, 1124, money::Format(card));
        // Called once after both amounts are in, so the balance is worked out from the complete
        // payment and not from the new cash beside the old card amount.
        m_dialog->UpdateBalance();
    }

    double m_total = 0;
};

// 确定 of room 201 of bill B1 moved to room 101; changed: room 301 typed instead.
class RoomChange : public SettlementPress<CDlgGhbh> {
public:
    int VenueKind() const override { return 1; }
    void Open(FrontDeskInstallation& desk) override
    {
        OccupyRoom(desk, QStringLiteral("B1"), QStringLiteral("201"));
        CDlgGhbh& dialog = Make();
        dialog.OnInitDialog();
        // The guest's present room goes into the first field and the new one into the second. The
        // change later touches the second alone, so the press still starts from room 201.
        testsupport::Type(dialog, 1128, QStringLiteral("201"));
        testsupport::Type(dialog, 1129, QStringLiteral("101"));
    }
    void Change() override { testsupport::Type(*m_dialog, 1129, QStringLiteral("301")); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        // The same room number is expected in both results: as the one room in use, and as the
        // room on which the tea is booked. This shows that the old room was freed and that the
        // booked line moved along with the guest.
        return desk.Rows(QStringLiteral("select strbhname from tbl_base_bhsz where nbhzt=1 order by strbhname"))
               + desk.Rows(QStringLiteral("select strbhname from tbl_jz_bkxfb order by nxfjlsy"));
    }
    QStringList TakenOnce() const override { return {"101", "101"}; }
    QString Stands() const override { return QStringLiteral("201换101已经办理，不需要重新办理。"); }

private:
    void Settle() override { m_dialog->OnChange(); }
};

// A change of room 201's registration on bill B1 to 200.00 a day; changed: to 210.00.
class RoomRegistrationChange : public DialogPress {
public:
    int VenueKind() const override { return 1; }
    void Open(FrontDeskInstallation& desk) override
    {
        OccupyRoom(desk, QStringLiteral("B1"), QStringLiteral("201"));
        m_dialog = std::make_unique<CDlgKfnewsGhdj>();
        m_dialog->m_strRoomNo = QStringLiteral("201");
        m_dialog->OnInitDialog();
    }
    void Press(const std::function<void()>& arm) override
    {
        // The registration is edited in a modal dialog that OnEditRegistration opens. The script
        // enters price and remark, arms just before answering OK, and so places the faults on the
        // saving that follows the edit.
        platform::ModalScript modal;
        modal.On<CDlgKfXgdjxx>([&](CDlgKfXgdjxx& edit) {
            edit.m_fPrice = m_price;
            edit.m_strRemark = QStringLiteral("续住");
            arm();
            return IDOK;
        });
        // The row is marked at each press, since the list may have been filled again after the
        // last one. Bill B1 has one room, so row 0 is room 201.
        m_dialog->SelectRow(0);
        m_dialog->OnEditRegistration();
    }
    void Change() override { m_price = 210; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select fjg from tbl_jz_kdbhsyb"))
               + desk.Rows(QStringLiteral("select strbz from tbl_jz_kdjl"));
    }
    QStringList TakenOnce() const override { return {"200.00", "续住"}; }
    // The registration is overwritten and not added to, so one price is left, 210.00 in place of
    // 200.00. The remark is the same in both presses and says nothing about how often it was
    // saved.
    QStringList ChangedTakenToo() const override { return {"210.00", "续住"}; }
    QString Stands() const override
    {
        return QStringLiteral("房间201的登记修改已经保存，记在账单B1上，不需要重新保存。");
    }

private:
    std::unique_ptr<CDlgKfnewsGhdj> m_dialog;
    double m_price = 200;
};

// 退还押金 of the 100.00 kept for the guest of settled bill B1 (of B1 and B2 owed); changed: B2's chosen.
class RoomDepositRefund : public DialogPress {
public:
    int VenueKind() const override { return 1; }
    void Open(FrontDeskInstallation& desk) override
    {
        // Both bills are settled, with nwtyj 1 and the amount kept in fyj. A refund is expected to
        // clear both fields of its bill and to write a negative receipt, while the other bill
        // keeps "1|50.00".
        for (const auto& [bill, amount] : {std::pair{"B1", 100}, std::pair{"B2", 50}})
            desk.Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, nlxbh, fzk, strzkyy, fjzje, ffkje, "
                                    "fxj, fhyk, fkh, fyhk, strdjh, dtjzsj, nzhindex, strdlzh, strbz, nxtlbIndex, fyj, "
                                    "nwtyj, nlblx) values (?, ?, 1, 0, 1, '', 0, 0, 0, 0, '', 0, '', ?, 1, 'admin', "
                                    "'', 1, ?, 1, 0)"),
                     {QString::fromLatin1(bill), kNow.addDays(-2), kNow.addDays(-1), amount});
        m_dialog = std::make_unique<CDlgKfFfyj>();
        Choose(QStringLiteral("B1"));
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnRefund();
    }
    void Change() override { Choose(QStringLiteral("B2")); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strkdh,nwtyj,fyj from tbl_jz_kdjl order by strkdh"))
               + desk.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl order by nskjlsy"));
    }
    QStringList TakenOnce() const override { return {"B1|0|0.00", "B2|1|50.00", "退还押金|-100.00"}; }
    QStringList ChangedTakenToo() const override
    {
        return {"B1|0|0.00", "B2|0|0.00", "退还押金|-100.00", "退还押金|-50.00"};
    }
    QString Stands() const override { return QStringLiteral("押金100.00元已经退还，记在账单B1上，不需要重新退还。"); }

private:
    // The deposits still owed listed again and `bill`'s marked.
    void Choose(const QString& bill)
    {
        // As with the desk's deposits, the list is queried again before the row is looked up, here
        // by the bill's number in column 1. A deposit already refunded is then not there to be
        // chosen by mistake.
        m_dialog->OnQuery();
        QTreeWidget* list = m_dialog->List();
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            if (list->topLevelItem(row)->text(1) == bill) {
                list->setCurrentItem(list->topLevelItem(row));
                return;
            }
        ADD_FAILURE() << "no deposit owed on " << bill.toStdString();
    }

    std::unique_ptr<CDlgKfFfyj> m_dialog;
};

// ---- Hand tags of the earlier model ----------------------------------------------------

// A bath-fee ticket of `price`; its id.
int OldTicket(FrontDeskInstallation& desk, double price)
{
    // The id is read back as the highest one, which holds as long as nothing else adds tickets
    // between the two statements. The tests add one ticket per installation through this function.
    desk.Run(QStringLiteral("insert into tbl_Base_menpiao (strName, fdanjia) values ('普通浴资', ?)"), {price});
    return desk.Count(QStringLiteral("select max(nmenpiaoid) from tbl_Base_menpiao"));
}

// Tag `name` free, or in use on `bill` since two hours ago with `ticket`
// and a line of 10.00, the bill opened when not there yet; its id.
int OldTag(FrontDeskInstallation& desk, const QString& name, const QString& bill = QString(), int ticket = 0)
{
    // Without a bill the tag gets state 0, an empty bill number and ticket 0, and the function
    // ends before writing anything else. With a bill it gets state 1 and the two are tied together
    // by the rows below.
    desk.Run(QStringLiteral("insert into tbl_Base_ShouPai (strSpName, nSpstate, strSpkaidanhao, nsfbz, iSex) "
                            "values (?, ?, ?, ?, 0)"),
             {name, bill.isEmpty() ? 0 : 1, bill, ticket});
    const int tag = desk.Count(QStringLiteral("select max(ishoupaiid) from tbl_Base_ShouPai"));
    if (bill.isEmpty())
        return tag;
    const QDateTime start = kNow.addSecs(-7200);
    // The header is written for the first tag that names the bill. For OldSplit, the three calls
    // with s1 give one header, three registrations and three lines.
    if (desk.Count(QStringLiteral("select count(*) from tbl_Guest_KaiDan_Record where strKaiDanID=?"), {bill}) == 0)
        desk.Run(QStringLiteral("insert into tbl_Guest_KaiDan_Record (strKaiDanID, strBeiZhu, dtKaiDanTime, "
                                "dtStopTime, nRecordUserID, nJieZhangState, fjiesuanjine, fxiaofeijine, fXJ, fDJQ, "
                                "fXYK, strsjdh, fhyk, strhuiyuankakao, nshoukuanUserID, bjiezhang, fmenpiao) "
                                "values (?, '', ?, ?, 1, 0, 0, 0, 0, 0, 0, '', 0, '', 0, 0, 0)"),
                 {bill, start, start});
    desk.Run(QStringLiteral("insert into tbl_Guest_KaiDan_bxlist (ishoupaiid, strKaiDanID, nmenpiaoid, dtKaiDanTime, "
                            "dtStopTime, nbossbz, nstop, fhuiyuanzhekou) values (?, ?, ?, ?, ?, 0, 0, 1)"),
             {tag, bill, ticket, start, start});
    // The line's key is made from the tag's name, "lA01" for instance, so tags on the same bill do
    // not collide. Price 10 and count 1 give 10.00 to add to the ticket.
    desk.Run(QStringLiteral("insert into tbl_Guest_ConsumeList (strG_CL_ID, strKaiDanbxID, ishoupaiid, nCommodityID, "
                            "strCommodityName, fUnitPrice, fCount, fspzhkou, fhuiyuanzhekou, nzhengsong, fzuidixiaofei, "
                            "strnumbername, nEmployeeID, nUserID, nTollStationID, nbumenid, dtRecordTime) "
                            "values (?, ?, ?, 1, '茶', 10, 1, 1, 1, 0, 0, '', 0, 1, 0, 0, ?)"),
             {QStringLiteral("l") + name, bill, tag, start});
    return tag;
}

QStringList OldTags(FrontDeskInstallation& desk)
{
    // Shows for each tag whether it is in use and on which bill, sorted by name. OldMerge needs
    // both, because a merge must move the tag to the other bill and still leave it in use.
    return desk.Rows(QStringLiteral("select strSpName,nSpstate,strSpkaidanhao from tbl_Base_ShouPai order by strSpName"));
}

// 来宾登记 of tag A01 on a new bill; changed: tag A02 listed beside it.
class OldRegistration : public SettlementPress<CDlgLbdj> {
public:
    void Open(FrontDeskInstallation& desk) override
    {
        // The id of the ticket is not needed here, as both tags are free; the ticket is there for
        // the registration to charge.
        OldTicket(desk, 28);
        OldTag(desk, QStringLiteral("A01"));
        OldTag(desk, QStringLiteral("A02"));
        CDlgLbdj& dialog = Make();
        dialog.OnInitDialog();
        List(QStringLiteral("A01"));
    }
    void Change() override { List(QStringLiteral("A02")); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strSpName,nSpstate from tbl_Base_ShouPai order by strSpName"))
               + desk.Rows(QStringLiteral("select count(*) from tbl_Guest_KaiDan_Record"));
    }
    QStringList TakenOnce() const override { return {"A01|1", "A02|0", "1"}; }
    QString Stands() const override
    {
        // The number of the new bill is made by the save, so it is read from the dialog, which is
        // still there after closing. Called before the first press, this would give a text without
        // the right number.
        return QStringLiteral("账单%1的登记已经保存，不需要重新保存。").arg(m_dialog->m_strNewBillId);
    }

private:
    void Settle() override { m_dialog->OnOK(); }
    void List(const QString& tag)
    {
        m_dialog->findChild<QLineEdit*>(QStringLiteral("1032"))->setText(tag);
        m_dialog->OnAdd();
    }
};

// 分拆 of tag A01 from bill s1 (A01, A02, A03) to a new bill; changed: A02 chosen.
class OldSplit : public DialogPress {
public:
    void Open(FrontDeskInstallation& desk) override
    {
        // Three tags on one bill, so that one can go, a second can follow and one still stays
        // behind. Typing A01 into the field names the bill to be split; its tags then stand in the
        // list that Choose marks.
        const int ticket = OldTicket(desk, 28);
        for (const char* tag : {"A01", "A02", "A03"})
            OldTag(desk, QString::fromLatin1(tag), QStringLiteral("s1"), ticket);
        m_dialog = std::make_unique<CDlgFenchaizd>();
        m_dialog->findChild<QLineEdit*>(QStringLiteral("1039"))->setText(QStringLiteral("A01"));
        Choose(0);
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnMove();
    }
    void Change() override { Choose(1); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        // The new bill's number differs from run to run, so the query reduces it to 'new' and s1
        // to 'old'. The count after it tells how many bills there are, which is what shows whether
        // a further bill was opened.
        return desk.Rows(QStringLiteral("select strSpName, case when strSpkaidanhao='s1' then 'old' else 'new' end "
                                        "from tbl_Base_ShouPai order by strSpName"))
               + desk.Rows(QStringLiteral("select count(*) from tbl_Guest_KaiDan_Record"));
    }
    QStringList TakenOnce() const override { return {"A01|new", "A02|old", "A03|old", "2"}; }
    // The count stays 2: A02 goes to the bill already opened for A01, not to a third one. A03
    // remains on s1.
    QStringList ChangedTakenToo() const override { return {"A01|new", "A02|new", "A03|old", "2"}; }
    QString Stands() const override
    {
        return QStringLiteral("账单s1的手牌A01分到账单%1已经办理，不需要重新办理。").arg(m_dialog->m_strNewBillId);
    }

private:
    // The row of the bill's list still to be split, marked.
    void Choose(int row)
    {
        // The row is counted in the list as it stands now. After the press with the unknown
        // outcome A01 is still expected in row 0, so row 1 is A02.
        auto* from = m_dialog->findChild<QTreeWidget*>(QStringLiteral("1040"));
        from->setCurrentItem(from->topLevelItem(row));
    }

    std::unique_ptr<CDlgFenchaizd> m_dialog;
};

// 合并 of tag A02's bill m2 into tag A01's bill m1; changed: tag A03 (bill m3) typed instead.
class OldMerge : public SettlementPress<CDlgHbzd> {
public:
    void Open(FrontDeskInstallation& desk) override
    {
        // The three tags have a bill each. The third is not part of the first merge and is there
        // for the changed content, to show that its bill m3 is left alone.
        const int ticket = OldTicket(desk, 28);
        OldTag(desk, QStringLiteral("A01"), QStringLiteral("m1"), ticket);
        OldTag(desk, QStringLiteral("A02"), QStringLiteral("m2"), ticket);
        OldTag(desk, QStringLiteral("A03"), QStringLiteral("m3"), ticket);
        CDlgHbzd& dialog = Make();
        testsupport::Type(dialog, 1036, QStringLiteral("A01"));
        testsupport::Type(dialog, 1037, QStringLiteral("A02"));
    }
    void Change() override { testsupport::Type(*m_dialog, 1037, QStringLiteral("A03")); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strKaiDanID from tbl_Guest_KaiDan_Record order by strKaiDanID"))
               + OldTags(desk);
    }
    // m2 is gone from the bills and A02 now points to m1, still in use. A03 with its bill m3 is
    // unchanged, although it was typed before the second press.
    QStringList TakenOnce() const override { return {"m1", "m3", "A01|1|m1", "A02|1|m1", "A03|1|m3"}; }
    QString Stands() const override
    {
        return QStringLiteral("手牌A02的账单并入手牌A01的账单已经办理，不需要重新办理。");
    }

private:
    void Settle() override { m_dialog->OnOK(); }
};

// 顾客结账 of tag A01's bill k1 paid in cash as due; changed: 10.00 more handed over.
class OldCheckout : public SettlementPress<CDlgGukejiezhang> {
public:
    void Open(FrontDeskInstallation& desk) override
    {
        OldTag(desk, QStringLiteral("A01"), QStringLiteral("k1"), OldTicket(desk, 25));
        CDlgGukejiezhang& dialog = Make();
        dialog.OnInitDialog();
        testsupport::Type(dialog, 1033, QStringLiteral("A01"));
        // Here the total is known only after the tag has been typed, since that is what names the
        // bill. Read straight after OnInitDialog it would not yet belong to k1.
        m_total = dialog.m_fTotal;
        testsupport::Type(dialog, 1140, money::Format(m_total));
    }
    void Change() override { testsupport::Type(*m_dialog, 1140, money::Format(m_total + 10)); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select bjiezhang,fXJ from tbl_Guest_KaiDan_Record"))
               + desk.Rows(QStringLiteral("select fxj from tbl_Charge_UserSkjl"));
    }
    QStringList TakenOnce() const override
    {
        // The amount appears once on the bill, beside the settled mark 1, and once in the
        // cashier's records. Typing 10.00 more later must change neither.
        return {QStringLiteral("1|") + money::Format(m_total), money::Format(m_total)};
    }
    QString Stands() const override { return QStringLiteral("账单k1已经结账，不需要重新结账。"); }

private:
    void Settle() override { m_dialog->OnCheckout(); }

    double m_total = 0;
};

// 结账修改 of settled bill b1's remark; changed: another remark typed.
class OldSettlementChange : public DialogPress {
public:
    void Open(FrontDeskInstallation& desk) override
    {
        // The bill is seeded as settled with 57.00 in cash, but with no row in the cashier's
        // records. The row "57.00|57.00" expected there is thus written by the press, and a second
        // one would show a repeated posting.
        desk.Run(QStringLiteral("insert into tbl_Guest_KaiDan_Record (strKaiDanID, strBeiZhu, dtKaiDanTime, dtStopTime, "
                                "nRecordUserID, nJieZhangState, fjiesuanjine, fxiaofeijine, fXJ, fDJQ, fXYK, strsjdh, "
                                "fhyk, strhuiyuankakao, nshoukuanUserID, bjiezhang, fmenpiao) "
                                "values ('b1', '', ?, ?, 1, 1, 57, 0, 57, 0, 0, '', 0, '', 1, 1, 25)"),
                 {kNow.addSecs(-7200), kNow.addSecs(-3600)});
        m_dialog = std::make_unique<CDlgGkjzRep>();
        m_dialog->m_strBillId = QStringLiteral("b1");
        m_dialog->OnInitDialog();
        testsupport::Type(*m_dialog, 1076, QStringLiteral("改"));
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnOK();
    }
    void Change() override { testsupport::Type(*m_dialog, 1076, QStringLiteral("再改")); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strBeiZhu,fXJ from tbl_Guest_KaiDan_Record"))
               + desk.Rows(QStringLiteral("select fjiesuanjine,fxj from tbl_Charge_UserSkjl"));
    }
    QStringList TakenOnce() const override { return {"改|57.00", "57.00|57.00"}; }
    // The second remark replaces the first and the cash stays 57.00. The cashier's records still
    // hold one row, so saving again does not count the money once more.
    QStringList ChangedTakenToo() const override { return {"再改|57.00", "57.00|57.00"}; }
    QString Stands() const override { return QStringLiteral("账单b1的结账方式修改已经保存，不需要重新保存。"); }

private:
    std::unique_ptr<CDlgGkjzRep> m_dialog;
};

// 冲值挂帐结帐 of a member's recharge of 100.00 put on account, in cash; changed: 60.00 cash and 40.00 by card.
class OldRechargeSettlement : public SettlementPress<CDlgCzgzjz> {
public:
    void Open(FrontDeskInstallation& desk) override
    {
        // The row of user 1 is removed before it is inserted, so the test works whether or not the
        // installation came with one, and the name is the known one.
        desk.Run(QStringLiteral("delete from tbl_System_User where nUserID=1"));
        desk.Run(QStringLiteral("insert into tbl_System_User (nUserID, strLoginName) values (1, '前台一')"));
        desk.Run(QStringLiteral("insert into tbl_Member_Manage (strMemberNumber, strMemberName, fRemainMoney, "
                                "fIntegral, iMemberGradeID) values ('G001', '张三', 0, 0, 0)"),
                 {}, desk.MemberDb());
        // The member lives in the member database, and its id is given out there; the recharge
        // record needs it. Asking the main database instead would not find the member just
        // inserted.
        const int member =
            desk.Count(QStringLiteral("select nMemberID from tbl_Member_Manage where strMemberNumber='G001'"), {},
                       desk.MemberDb());
        desk.Run(QStringLiteral("insert into tbl_Member_Consume_Record (nMemberID, strMemberNumber, strMemberName, "
                                "strcz, fChangeMoney, fRemainMoney, dtConsumeTime, nUserID, strdlzh, strdm, "
                                "bguazhang, fxianjin, fxinyongka) values (?, '', '', '冲值', 100, 0, ?, 0, '', '', "
                                "1, 0, 0)"),
                 {member, kNow.addDays(-1)}, desk.MemberDb());
        // The record is the newest in the member database, just inserted with 100 on account, and
        // its id is set before OnInitDialog so that the dialog starts on it. The settlement itself
        // is then read from the main database.
        CDlgCzgzjz& dialog = Make();
        dialog.m_nRecordId =
            desk.Count(QStringLiteral("select max(nMCR_RecordID) from tbl_Member_Consume_Record"), {}, desk.MemberDb());
        dialog.OnInitDialog();
        Pay(QStringLiteral("100"), QStringLiteral("0"));
    }
    // 60.00 and 40.00 again make the 100.00 owed, so the content is a complete payment by other
    // means. The recharge is settled already and must not be settled a second time.
    void Change() override { Pay(QStringLiteral("60"), QStringLiteral("40")); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        // The record is marked settled from the decision by the next list when its settlement's answer was lost.
        return desk.Rows(QStringLiteral("select fxj,fxyk from tbl_Charge_UserSkjl"))
               + desk.Rows(QStringLiteral("select count(*) from tbl_jz_Posting where strPostingToken like "
                                          "'onaccount-recharge:%'"));
    }
    // One receipt of 100.00 in cash and one key of this kind of posting. A second settlement under
    // a new key would raise the count to 2.
    QStringList TakenOnce() const override { return {"100.00|0.00", "1"}; }
    QString Stands() const override { return QStringLiteral("冲值挂账100.00元已经结账，不需要重新结账。"); }
    QString AfterStands() const override { return QStringLiteral("\n结账条没有打印：冲值挂账是上次结账的。"); }

private:
    void Settle() override { m_dialog->OnOK(); }
    void Pay(const QString& cash, const QString& credit)
    {
        testsupport::Type(*m_dialog, 1087, cash);
        testsupport::Type(*m_dialog, 1036, credit);
    }
};

// ---- Bill edits of numbers -----------------------------------------------------------------

// 合并 of tag 002's bill into tag 001's; changed: tag 003 typed instead.
class BillEditMerge : public SettlementPress<CDlgCfhbzd> {
public:
    void Open(FrontDeskInstallation& desk) override
    {
        // The bills are made one by one, so index 0, 1 and 2 of m_bills belong to tags 001, 002
        // and 003. The expected rows refer to them by these positions.
        for (const char* number : {"001", "002", "003"})
            m_bills << desk.CheckInTags({QString::fromLatin1(number)}, 1);
        CDlgCfhbzd& dialog = Make();
        dialog.OnInitDialog();
        testsupport::Type(dialog, "1155", QStringLiteral("001"));
        testsupport::Type(dialog, "1156", QStringLiteral("002"));
    }
    void Change() override { testsupport::Type(*m_dialog, "1156", QStringLiteral("003")); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strkdh from tbl_jz_kdjl order by strkdh"))
               + desk.Rows(QStringLiteral("select strbhname,strkdh from tbl_jz_kdbhsyb order by strbhname"));
    }
    QStringList TakenOnce() const override
    {
        // The second bill is gone and its tag 002 now carries the number of the first. The two
        // bills left are expected in the order they were opened, as the query sorts them by
        // number.
        return {m_bills[0], m_bills[2], QStringLiteral("001|") + m_bills[0], QStringLiteral("002|") + m_bills[0],
                QStringLiteral("003|") + m_bills[2]};
    }
    QString Stands() const override { return QStringLiteral("002的账单并入001的账单已经办理，不需要重新办理。"); }

private:
    void Settle() override { m_dialog->OnMerge(); }

    QStringList m_bills;
};

// 保存 of a split of tag 001 off the bill of 001, 002 and 003; changed: 002 chosen to go too.
class BillEditSplit : public SettlementPress<CDlgCffczd> {
public:
    void Open(FrontDeskInstallation& desk) override
    {
        m_bill = desk.CheckInTags({QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("003")}, 1);
        CDlgCffczd& dialog = Make();
        dialog.OnInitDialog();
        QLineEdit* number = dialog.findChild<QLineEdit*>(QStringLiteral("1149"));
        number->setText(QStringLiteral("001"));
        // Qt's setText emits textChanged but not textEdited, which is kept for typing by a user.
        // It is therefore emitted by hand, so that a handler waiting for an edit looks up the
        // bill; without the lists filled, Go would have no item to move.
        emit number->textEdited(number->text());
        Go();
    }
    // 001 already stands on the other side, so the first row still staying is now 002. The same
    // step thus makes a different split.
    void Change() override { Go(); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select count(*) from tbl_jz_kdjl"))
               + desk.Rows(QStringLiteral("select strbhname, case when strkdh=? then 'old' else 'new' end "
                                          "from tbl_jz_kdbhsyb order by strbhname"),
                           {m_bill});
    }
    // Two bills in all, with 001 on the new one. 002 was chosen to go before the second press, but
    // it stays on the old bill, as the first split stands and closes the dialog.
    QStringList TakenOnce() const override { return {"2", "001|new", "002|old", "003|old"}; }
    QString Stands() const override { return QStringLiteral("账单%1的拆分已经办理，不需要重新办理。").arg(m_bill); }

private:
    void Settle() override { m_dialog->OnSave(); }
    // The first number still staying chosen to go.
    void Go()
    {
        // Row 0 is taken at the time of the call, so calling this again moves the next number and
        // not the same one. The item is made current and also selected, because the two are
        // separate states of a tree widget.
        QTreeWidget* stay = m_dialog->findChild<QTreeWidget*>(QStringLiteral("1159"));
        stay->setCurrentItem(stay->topLevelItem(0));
        stay->topLevelItem(0)->setSelected(true);
        m_dialog->OnMoveRight();
    }

    QString m_bill;
};

// ---- The shop ----------------------------------------------------------------------------

// 结账 of a pack of chewing gum (3.50 in cash) in the sale's checkout;
// changed: a second pack scanned into the sale.
class ShopSalePackAdded : public DialogPress {
public:
    int VenueKind() const override { return 6; }
    void Open(FrontDeskInstallation&) override
    {
        m_sale = std::make_unique<CDlgCsLbdj>();
        m_sale->OnInitDialog();
        Scan(QStringLiteral("1"));
    }
    void Press(const std::function<void()>& arm) override
    {
        platform::ModalScript modal;
        // The sale's checkout opens a second dialog modally, and the script plays the cashier in
        // it: start, pay, arm, check out. The faults are armed after the start, so commits made
        // while it opens do not count. The answer follows how the dialog really ended: a checkout
        // that was not accepted goes back to the sale as cancelled.
        modal.On<CDlgCsLbjz>([&](CDlgCsLbjz& checkout) {
            checkout.OnInitDialog();
            // The first checkout's bill is kept, since this is the sale that Stands must name; a
            // later checkout may come with another number.
            if (m_bill.isEmpty())
                m_bill = checkout.m_strBillNo;
            // Cash is typed for the sale's total at this moment, so the same script pays 3.50 for
            // one pack and the new amount after the sale has changed.
            testsupport::Type(checkout, "1140", money::Format(m_sale->m_fTotal));
            arm();
            checkout.OnCheckout();
            return checkout.result() == QDialog::Accepted ? IDOK : IDCANCEL;
        });
        m_sale->OnCheckout();
    }
    // A further pack is scanned into the sale in which the first one still stands. The press after
    // it must tell the pack already paid for from the one just added.
    void Change() override { Scan(QStringLiteral("1")); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        // Four results in a row: bills, receipts, sold lines and stock movements. Money and goods
        // are checked together, as a sale taken twice would also take its goods out of stock
        // twice.
        return desk.Rows(QStringLiteral("select ffkje,fxj from tbl_jz_kdjl order by strkdh"))
               + desk.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl order by nskjlsy"))
               + desk.Rows(QStringLiteral("select strxfxmname,fsm from tbl_jz_bkxfb order by nxfjlsy"))
               + desk.Rows(QStringLiteral("select nxfxmIndex,fsl,fsysl from tbl_kc_bdb order by nkcbdIndex"));
    }
    QStringList TakenOnce() const override
    {
        // The last row reads item 13, one pack moved, 99.00 left, so the stock began at 100. A
        // second pack taken by mistake would add a row ending in 98.00.
        return {"3.50|3.50", "超市收银|3.50", "口香糖|1.00", "13|1.00|99.00"};
    }
    QStringList ChangedTakenToo() const override
    {
        // The second sale is 3.50 and not 7.00: only the added pack is charged, on a bill of its
        // own. The stock goes on from 99.00 to 98.00.
        return {"3.50|3.50",   "3.50|3.50",   "超市收银|3.50", "超市收银|3.50",
                "口香糖|1.00", "口香糖|1.00", "13|1.00|99.00", "13|1.00|98.00"};
    }
    QString Stands() const override
    {
        return QStringLiteral("货款3.50元已经收取，记在账单%1上，不需要重新收取。").arg(m_bill);
    }

protected:
    // The gum's code, ended by Return, with `quantity` typed before it.
    void Scan(const QString& quantity)
    {
        // The quantity must be set first, because the line break at the end of the code acts as
        // the scanner's Return and books the item with the quantity standing there.
        m_sale->findChild<QLineEdit*>(QStringLiteral("1111"))->setText(quantity);
        m_sale->CodeEdit()->setPlainText(QStringLiteral("6901234567890\n"));
    }

    std::unique_ptr<CDlgCsLbdj> m_sale;
    QString m_bill;
};

// The same; changed: the line deleted and the next customer's two packs (7.00) scanned.
class ShopSaleNextCustomer : public ShopSalePackAdded {
public:
    void Change() override
    {
        // The sale is emptied by deleting its one line before the new goods are scanned. Nothing
        // of the first customer's sale is left in the list, yet the next press must still tell
        // that it was paid.
        m_sale->List()->SetSelectionMark(0);
        m_sale->OnDelete();
        Scan(QStringLiteral("2"));
    }
    QStringList ChangedTakenToo() const override
    {
        // The next customer pays 7.00 for two packs in one line. The stock falls by 2 from 99.00
        // to 97.00, so the first customer's pack is counted once.
        return {"3.50|3.50",   "7.00|7.00",   "超市收银|3.50", "超市收银|7.00",
                "口香糖|1.00", "口香糖|2.00", "13|1.00|99.00", "13|2.00|97.00"};
    }
};

// ---- The table ----------------------------------------------------------------------------

struct PressCase {
    // Becomes the end of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores, as GoogleTest requires.
    const char* name;
    // A factory and not a press, because the table is shared by the tests: a press holds an open
    // dialog and what it has seen so far, so each test has to make a fresh one.
    std::function<std::unique_ptr<DialogPress>()> make;
};

// GoogleTest finds this by argument lookup when it prints a parameter. Without it a failing case
// would be described by the bytes of the struct.
void PrintTo(const PressCase& c, std::ostream* os)
{
    *os << c.name;
}

// The type is all that differs between rows, so the lambda captures nothing. The press is built
// when SetUp calls it, not when the table is set up before the tests run.
template <class Press>
PressCase Row(const char* name)
{
    return {name, [] { return std::make_unique<Press>(); }};
}

// A press class is tested only if it has a row here. The 26 rows run through three tests on each
// engine, so a new row adds three tests per engine without further code.
const PressCase kPresses[] = {
    Row<DeskDepositTake>("DeskDepositTake"),
    Row<DeskDepositNextGuest>("DeskDepositNextGuest"),
    Row<DeskDepositRefund>("DeskDepositRefund"),
    Row<OnAccountSettle>("OnAccountSettle"),
    Row<ResettleNumberBill>("ResettleNumberBill"),
    Row<ResettleLineEdit>("ResettleLineEdit"),
    Row<ResettleRoomBill>("ResettleRoomBill"),
    Row<NumberCheckIn>("NumberCheckIn"),
    Row<NumberDeposit>("NumberDeposit"),
    Row<NumberSettle>("NumberSettle"),
    Row<RoomCheckIn>("RoomCheckIn"),
    Row<RoomDeposit>("RoomDeposit"),
    Row<RoomCheckout>("RoomCheckout"),
    Row<RoomChange>("RoomChange"),
    Row<RoomRegistrationChange>("RoomRegistrationChange"),
    Row<RoomDepositRefund>("RoomDepositRefund"),
    Row<OldRegistration>("OldRegistration"),
    Row<OldSplit>("OldSplit"),
    Row<OldMerge>("OldMerge"),
    Row<OldCheckout>("OldCheckout"),
    Row<OldSettlementChange>("OldSettlementChange"),
    Row<OldRechargeSettlement>("OldRechargeSettlement"),
    Row<BillEditMerge>("BillEditMerge"),
    Row<BillEditSplit>("BillEditSplit"),
    Row<ShopSalePackAdded>("ShopSalePackAdded"),
    Row<ShopSaleNextCustomer>("ShopSaleNextCustomer"),
};

// The three tests share one course: SetUp makes the installation and opens the press's dialog, a
// test presses and changes it, and then compares the boxes told and the rows written with what the
// press expects. The test itself knows nothing of the dialog behind the press.
class DeskPressedOnceTest : public ::testing::TestWithParam<std::tuple<Engine, PressCase>> {
protected:
    void SetUp() override
    {
        const auto& [engine, c] = GetParam();
        // Made before the installation, since the press says which venue kind the installation
        // needs. Constructing it must not touch the database; that is left to Open.
        m_press = c.make();
        testsupport::InstallationSetup setup;
        setup.engine = engine;
        setup.venueKind = m_press->VenueKind();
        // Without a database for the engine the test is skipped: its body does not run. TearDown
        // still does, and then destroys a press that was not opened.
        if (!m_desk.Make(setup, kNow))
            GTEST_SKIP() << "no database for this engine";
        CLobbixApp& app = m_desk.App();
        app.m_nMemberCardKind = 0;
        // The port is a path inside the test's own folder, so the dialogs do not go to a card
        // reader that the machine running the tests may have.
        app.m_strCardReaderPort = m_desk.Folder() + QStringLiteral("/no-card-reader");
        m_desk.UseReceiptFile();
        m_press->Open(m_desk);
        // Drops what was told while the dialog opened. The tests compare the whole text, so a box
        // left over from here would be taken for one of the first press.
        Told();
    }
    void TearDown() override
    {
        // The dialogs go before the installation.
        m_press.reset();
    }

    // The boxes that told something since the last call (questions, which
    // the script answers with their first button, left out), as one text.
    QString Told()
    {
        // The low four bits of a box's type hold its set of buttons, and MB_OK is 0 there; icons
        // use higher bits. An OK box with an error icon is therefore kept, while a yes/no
        // question, with 4 in those bits, is left out. Texts are joined by a line break, so two
        // boxes compare the same as one box with two lines.
        QStringList told;
        for (const platform::RecordedMessageBox& box : m_boxes.Boxes())
            if ((box.type & 0xF) == MB_OK)
                told << box.text;
        // The boxes are used up by reading them, so a test that calls this after each press sees
        // what that press told and nothing older.
        m_boxes.Clear();
        return told.join(QLatin1Char('\n'));
    }
    // Presses with the commit's answer lost and the key's read after it failing.
    void PressNotKnown()
    {
        // A lost answer alone can be cleared up by reading the key, so both faults are needed for
        // an unknown outcome. The failing read is prepared here but armed in the callback, at the
        // moment the posting begins, so that an earlier read of the same table does not use it up.
        testsupport::FailFirstStatement keyRead(m_press->KeyRead(), false);
        m_press->Press([&] {
            tablor::testing::LoseCommitAnswer(m_press->PostingCommit());
            keyRead.Arm();
        });
        // Makes sure that the key was really looked up after the lost answer. Were that read left
        // out, the text below could come about without the course that this helper is meant to set
        // up.
        EXPECT_TRUE(keyRead.Failed());
        // The faults are cleared before the tests go on, so that the next press and the reading of
        // the rows meet a working database.
        tablor::testing::ClearFaults();
        EXPECT_EQ(Told(), tablor::ConnectionLostOutcomeUnknownText());
    }

    // The order of the members matters: the press is declared last and the installation first, so
    // the dialogs would go first and the database last even without TearDown.
    FrontDeskInstallation m_desk;
    platform::MessageBoxScript m_boxes;
    platform::ModalScript m_modal;
    std::unique_ptr<DialogPress> m_press;
};

TEST_P(DeskPressedOnceTest, EveryTransactionThePressCommitsKeepsItsKey)
{
    // Started after SetUp, so the rows seeded without a key are not counted against the press.
    testsupport::PostingKeyWatch watch;
    m_press->Press([] {});
    EXPECT_EQ(watch.Unkeyed(), std::vector<QString>{});
    // At least one and not exactly one, because a press may commit more than one transaction with
    // a key. The check also guards the line before it, which would hold for a press that wrote
    // nothing.
    EXPECT_GE(watch.Keyed(), 1);
    EXPECT_EQ(Told(), QString());
    EXPECT_EQ(m_press->Rows(m_desk), m_press->TakenOnce());
}

TEST_P(DeskPressedOnceTest, PressedAgainAfterAnUnknownOutcomeItIsTakenOnceAndTheDeskToldWhatStands)
{
    PressNotKnown();
    // Already now the rows are those of one taking: the commit did go through and only its answer
    // was lost. Without this check, a press that took nothing the first time and took its content
    // the second time would pass unnoticed.
    EXPECT_EQ(m_press->Rows(m_desk), m_press->TakenOnce());

    // Pressed with nothing changed and no fault armed. The press must recognise its own earlier
    // content, so the text tells what stands and the rows do not grow.
    m_press->Press([] {});
    EXPECT_EQ(Told(), m_press->Stands() + m_press->AfterStands());
    EXPECT_EQ(m_press->Rows(m_desk), m_press->TakenOnce());
}

TEST_P(DeskPressedOnceTest, ChangedAfterAnUnknownOutcomeItIsNotTakenUntilPressedAgainThenTakenOnce)
{
    PressNotKnown();
    m_press->Change();
    m_press->Press([] {});
    // The texts come in a fixed order: what stands, then that the changed content was not taken,
    // then what was not done again, such as a slip not printed. What stands is the first content,
    // even though the dialog already holds the other.
    EXPECT_EQ(Told(), m_press->Stands() + QLatin1Char('\n') + lobbix::ChangedPressNotTakenText() + m_press->AfterStands());
    EXPECT_EQ(m_press->Rows(m_desk), m_press->TakenOnce());

    // The desk now knows what stands, so the same button takes the new content as an ordinary
    // press and tells nothing. For a settlement whose dialog has closed the press is skipped, and
    // the rows stay as they were.
    m_press->Press([] {});
    EXPECT_EQ(Told(), QString());
    EXPECT_EQ(m_press->Rows(m_desk), m_press->ChangedTakenToo());
}

// A voucher's or receipt's number counted on its bill (ndycs alone) is no
// money: the watch leaves it out, and still finds any other write to the
// header beside it.
TEST(PostingKeyWatchTest, ABillsPrintCountIsNoPostingAndAnythingBesideItIs)
{
    FrontDeskInstallation desk;
    if (!desk.Make({Engine::SQLite, 2, true}, kNow))
        GTEST_SKIP() << "no database";
    CADODatabase& main = *desk.Db();
    testsupport::PostingKeyWatch watch;
    // Each update runs in a transaction of its own, because the watch judges a transaction as a
    // whole. In a shared one, the payment written further down would hide that the two changes of
    // the count pass by themselves.
    main.RunInTransaction([&] {
        tablor::Execute(main, QStringLiteral("update tbl_jz_kdjl set ndycs=coalesce(ndycs,0)+1 where strkdh=?"),
                        {QStringLiteral("B1")});
    });
    // The count taken back again, with the old count in the condition. ndycs is still the one
    // column set, so this form has to pass like the counting up.
    main.RunInTransaction([&] {
        tablor::Execute(main, QStringLiteral("update tbl_jz_kdjl set ndycs=ndycs-1 where strkdh=? and ndycs=?"),
                        {QStringLiteral("B1"), 2});
    });
    EXPECT_EQ(watch.Unkeyed(), std::vector<QString>{});
    // The count and a payment field are set in one statement. The watch must not let the statement
    // pass because ndycs is in it; exactly one entry is expected, so the two updates before it
    // left none.
    main.RunInTransaction([&] {
        tablor::Execute(main, QStringLiteral("update tbl_jz_kdjl set ndycs=1, ffkje=0 where strkdh=?"),
                        {QStringLiteral("B1")});
    });
    EXPECT_EQ(watch.Unkeyed(), std::vector<QString>{QStringLiteral("tbl_jz_kdjl without a key")});
}

// 夜间审核: each transaction that posts rent keeps a key of the audit's
// press; an audit whose commit's answer is lost, and one repeated after
// it, post each day's rent once: the audit reads what each room holds
// before it posts.
class NightAuditKeysTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_desk.Make({GetParam(), 1, true}, kNow))
            GTEST_SKIP() << "no database for this engine";
        // Two rooms on two bills, both occupied since the day before, give the audit more than one
        // rent to post. A posting that stops after the first room would otherwise look complete.
        OccupyRoom(m_desk, QStringLiteral("B1"), QStringLiteral("201"));
        OccupyRoom(m_desk, QStringLiteral("B2"), QStringLiteral("301"));
    }
    QStringList Rent()
    {
        // Bill, room and time of each rent line. The amount is left out, as the test asks whether
        // a day was posted twice and not what it costs.
        return m_desk.Rows(QStringLiteral("select strkdh,strbhname,dtjlsj from tbl_jz_bkxfb where strxfxmname='房费' "
                                          "order by strkdh,dtjlsj"));
    }

    FrontDeskInstallation m_desk;
    platform::MessageBoxScript m_boxes;
};

TEST_P(NightAuditKeysTest, EachTransactionKeepsAKeyAndNoDayIsPostedTwice)
{
    {
        testsupport::PostingKeyWatch watch;
        // Set before the dialog is made, because the audit runs within OnInitDialog and there is
        // no button to arm at. Unlike PressNotKnown, the key's read is left working, so the
        // outcome of the lost commit can be found out.
        tablor::testing::LoseCommitAnswer(1);
        CDlgShYjsh audit;
        audit.OnInitDialog();
        tablor::testing::ClearFaults();
        EXPECT_EQ(watch.Unkeyed(), std::vector<QString>{});
        EXPECT_GE(watch.Keyed(), 1);
    }
    // Read after the faults are cleared and the watch has gone. This is the state that the
    // repeated audit must leave untouched.
    const QStringList rent = Rent();
    EXPECT_FALSE(rent.isEmpty());
    // A set drops equal rows, so the sizes differ as soon as a bill, room and time occur twice:
    // three rows with one repeated would make a set of two.
    EXPECT_EQ(QSet<QString>(rent.begin(), rent.end()).size(), rent.size());

    // A new dialog, as if the audit were opened again on the same day. It finds the rent of both
    // rooms in place and must add nothing, so the list is compared whole and not just by its
    // length.
    CDlgShYjsh again;
    again.OnInitDialog();
    EXPECT_EQ(Rent(), rent);
    // Not even the audit with the lost answer may tell the desk anything: its outcome could be
    // read from the key, so there is nothing for the user to decide.
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{});
}

INSTANTIATE_TEST_SUITE_P(Engines, NightAuditKeysTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         testsupport::EngineParamName);

INSTANTIATE_TEST_SUITE_P(Presses, DeskPressedOnceTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()), ::testing::ValuesIn(kPresses)),
                         [](const auto& info) {
                             // Engine and press together make the name unique, since the same
                             // press runs on each engine. It also lets a single press be chosen
                             // with a test filter.
                             return testsupport::EngineName(std::get<0>(info.param)) + std::get<1>(info.param).name;
                         });

} // namespace
