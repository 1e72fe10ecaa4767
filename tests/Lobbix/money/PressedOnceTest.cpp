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
//  * after such a press (PressedOnceAgainTest): pressed again while another
//    desk holds the member, nothing is taken twice, and a look-up that
//    cannot end a two-database posting's member side leaves the press
//    written down and tells it is still being checked; after the program
//    is started again, a dialog opened anew with the same content is told
//    what stands and takes nothing, stays open, and takes it as a posting
//    of its own when pressed again (a bill settled once is answered by
//    what stands); a dialog opened anew with other content tells what
//    stands and what it took, and takes its own content once.
// Every kind of press series the dialogs declare has a row
// (PressedOnceKindsTest).
// A row opens its dialog, enters what it posts, presses, changes what the
// dialog holds as a cashier would, and reads back the rows its press writes.
// A dialog that ends once what it posts stands (a settlement, a deposit, a
// merge) takes nothing more after its changed press: the content it held
// was told not taken.

#include "../FrontDeskInstallation.h"
#include "PostingKeyWatch.h"
#include "SpelledOtherwise.h"

#include <DatabaseHolder.h>
#include <DatabaseTest.h>
#include <PostgresProxy.h>
#include <TestSupport.h>

#include <billedits/DlgCfcxdj.h>
#include <billedits/DlgCffczd.h>
#include <billedits/DlgCfghdjset.h>
#include <billedits/DlgCfhbzd.h>
#include <billedits/DlgCfjsset.h>
#include <bills/DlgCzYjgl.h>
#include <bills/DlgFddKf.h>
#include <bills/DlgFddcl.h>
#include <bills/DlgFddxgsj.h>
#include <bills/DlgYgzdJeiZhang.h>
#include <consumption/DlgCsLbdj.h>
#include <consumption/DlgCsLbjz.h>
#include <consumption/DlgLrbh.h>
#include <consumption/DlgWupinpeichang.h>
#include <consumption/DlgXfCopy.h>
#include <consumption/DlgXfxglx.h>
#include <consumption/DlgXiaofeidengji.h>
#include <members/DlgHqjflr.h>
#include <members/DlgHyCkxf.h>
#include <members/DlgHyCscz.h>
#include <members/DlgHyYkcz.h>
#include <members/DlgHyykxfX.h>
#include <members/DlgMemXiaofei.h>
#include <members/DlgMemberXncz.h>
#include <members/DlgMemberczje.h>
#include <members/DlgMemcz.h>
#include <members/DlgMemmage.h>
#include <members/DlgSrkl.h>
#include <oldtags/DlgCzgzjz.h>
#include <oldtags/DlgFenchaizd.h>
#include <oldtags/DlgGenghuanMenpiao.h>
#include <oldtags/DlgGenghuansp.h>
#include <oldtags/DlgGkjzRep.h>
#include <oldtags/DlgGukejiezhang.h>
#include <oldtags/DlgHbzd.h>
#include <oldtags/DlgLbdj.h>
#include <oldtags/DlgXylbdj.h>
#include <rooms/DlgGhbh.h>
#include <rooms/DlgKfFfyj.h>
#include <rooms/DlgKfMulbjz.h>
#include <rooms/DlgKfXgdjxx.h>
#include <rooms/DlgKfnewLbdj.h>
#include <rooms/DlgKfnewsGhdj.h>
#include <rooms/DlgKfysyj.h>
#include <rooms/DlgShYjsh.h>
#include <tags/DlgCflbdj.h>
#include <tags/DlgCflbjz.h>
#include <technicians/DlgGhjs.h>
#include <technicians/DlgJsszQd.h>
#include <technicians/TechnicianQueue.h>

#include <Varnik/PressRecord.h>
#include <Varnik/PressSeries.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Tablor/FaultInjection.h>

#include <platform/DateTime.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/Money.h>
#include <platform/PrintFrame.h>

#include <common/ControlLibrary.h>

#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <platform/ResultList.h>
#include <platform/RowList.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{' << texts.join(QStringLiteral("; ")).toStdString() << '}';
}

namespace {

using testsupport::Engine;

const QDateTime kNow(QDate(2026, 5, 1), QTime(14, 0, 0));
// The reads of a key after a lost answer, where each road keeps it.
const QString kMainKeyRead = QStringLiteral("select nCommitted from tbl_jz_Posting");
const QString kMemberKeyRead = QStringLiteral("select nState from tbl_Member_Posting");

// Items of the sample venue (hand tags).
constexpr int kGreenTea = 4;    // 绿茶 6.00, 60 in stock
constexpr int kFootMassage = 6; // 足疗 98.00, a service
constexpr int kFruitPlate = 8;  // 果盘 38.00, no stock

void Type(QWidget& dialog, const char* id, const QString& text)
{
    dialog.findChild<QLineEdit*>(QString::fromLatin1(id))->setText(text);
}

// One dialog's press that posts, as the desk works it.
class DialogPress {
public:
    virtual ~DialogPress() = default;
    virtual int VenueKind() const { return 2; }
    // The kind of the press series the press goes through.
    virtual QString Kind() const = 0;
    // Makes whatever must stand before the dialog, opens it and enters what the press posts.
    void Open(FrontDeskInstallation& desk)
    {
        Prepare(desk);
        OpenDialog(desk);
    }
    // Closes the dialog, as the cashier does.
    virtual void CloseDialog() = 0;
    // Opens the dialog anew and enters what the first press posted.
    virtual void OpenDialog(FrontDeskInstallation& desk) = 0;
    // Presses the button; `arm` runs just before the posting begins.
    virtual void Press(const std::function<void()>& arm) = 0;
    // Changes what the dialog holds, as a cashier might after a press whose
    // outcome was not known; false for a dialog whose press has nothing to change.
    virtual bool Change() = 0;
    // The rows the press writes, as text.
    virtual QStringList Rows(FrontDeskInstallation& desk) = 0;
    // The rows once the first content was taken once, and once the changed content was taken too.
    virtual QStringList TakenOnce() const = 0;
    virtual QStringList ChangedTakenToo() const = 0;
    // What the desk is told of the first press found standing.
    virtual QString Stands() const = 0;
    // The statement that reads the press's key again after a lost answer.
    virtual QString KeyRead() const { return kMainKeyRead; }
    // A press made as its dialog opens runs off the window's thread: the
    // reads of its key fail on any thread.
    virtual bool PressesAsItOpens() const { return false; }
    // The tables the press writes beside those of money, bill lines, stock
    // and members: a number it takes.
    virtual QSet<QString> NumberTables() const { return {}; }
    // The commit whose answer is lost: a two-database posting's second
    // (the main side's) decides it.
    virtual int LostCommit() const { return 1; }
    // A two-database posting: a look-up finishes its member side, which
    // another desk holding the member (its row, or the database) keeps from
    // ending.
    virtual bool BothDatabases() const { return false; }
    // What a dialog opened anew is told when it presses the first content
    // again after its outcome was not known.
    virtual QString StandsOpenedAnew() const { return Stands(); }
    // The rows once a dialog opened anew, the first content entered and
    // changed, has pressed after the first press's outcome was not known:
    // the first content once and the content of the dialog opened anew once
    // (a new posting of its own: a second deposit, the next check-in).
    // Empty: the dialog opened anew has nothing of it left to press (the
    // first press ended what it acts on).
    virtual QStringList OtherTakenOpenedAnew() const { return ChangedTakenToo(); }
    // The rows once a dialog opened anew after a restart has pressed the
    // first content again: what the first press took, once; a press whose
    // content lives no longer than its dialog (a sale's bill number) takes
    // its own beside it.
    virtual QStringList TakenAfterRestart() const { return TakenOnce(); }
    // What the desk is first told then, where a row pins it: both postings
    // named, with whom or what they were for, and that this one was taken.
    virtual QString BothToldOpenedAnew() const { return QString(); }
    // The rows once a dialog opened anew after a restart, the first content
    // entered again, was told that content stands and that its press took
    // nothing, and pressed again: the first content taken a second time
    // where that is a posting of its own (a second deposit, the next
    // customer's same goods), as before where the posting refuses it or
    // changes nothing. Empty: the dialog opened anew is answered by what
    // stands (a bill settled once) or has nothing of it left to press.
    virtual QStringList TakenAgainOpenedAnew() const { return {}; }

protected:
    // What must stand before the dialog opens.
    virtual void Prepare(FrontDeskInstallation&) {}
};

// The member database: the rows a member press writes are read there.
QStringList MemberRows(FrontDeskInstallation& desk, const QString& sql)
{
    return desk.Rows(sql, {}, desk.MemberDb());
}

// ---- 消费登记 ---------------------------------------------------------------------------

// 开单确认 of green tea x2 on tag 001; changed: a fruit plate picked beside it.
class ConsumptionOrder : public DialogPress {
public:
    QString Kind() const override { return QStringLiteral("order"); }
    void Prepare(FrontDeskInstallation& desk) override { m_bill = desk.CheckInTags({QStringLiteral("001")}, 2); }
    void CloseDialog() override { m_dialog.reset(); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgXiaofeidengji>();
        m_dialog->m_strNumber = QStringLiteral("001");
        m_dialog->OnInitDialog();
        testsupport::AwaitOpeningReads(*m_dialog);
        Pick(kGreenTea, QStringLiteral("2"));
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnConfirm();
    }
    bool Change() override
    {
        Pick(kFruitPlate, QStringLiteral("1"));
        return true;
    }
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
    // Opened anew, the tea is picked again beside the fruit plate: a posting
    // of its own, both told.
    QStringList OtherTakenOpenedAnew() const override
    {
        return {m_bill + QStringLiteral("|绿茶|2.00"), m_bill + QStringLiteral("|绿茶|2.00"),
                m_bill + QStringLiteral("|果盘|1.00"), QStringLiteral("绿茶|2.00|0.00"),
                QStringLiteral("绿茶|2.00|58.00"), QStringLiteral("绿茶|2.00|0.00"), QStringLiteral("绿茶|2.00|56.00")};
    }
    // Opened anew, the tea picked again is another order of it once pressed again.
    QStringList TakenAgainOpenedAnew() const override
    {
        return {m_bill + QStringLiteral("|绿茶|2.00"), m_bill + QStringLiteral("|绿茶|2.00"),
                QStringLiteral("绿茶|2.00|0.00"), QStringLiteral("绿茶|2.00|58.00"), QStringLiteral("绿茶|2.00|0.00"),
                QStringLiteral("绿茶|2.00|56.00")};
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

// A posted line of 消费登记 pressed on: green tea x2 and a fruit plate are on
// tag 001's bill, loaded again; the press works on the tea, changed on the
// fruit plate. Lines are chosen by name, as the list is read again after a
// press found standing.
class ConsumptionLinePress : public DialogPress {
public:
    void Prepare(FrontDeskInstallation& desk) override
    {
        m_bill = desk.CheckInTags({QStringLiteral("001")}, 2);
        OpenMore(desk);
    }
    void CloseDialog() override { m_dialog.reset(); }
    // The lines are ordered the first time; opened anew, the bill is loaded.
    void OpenDialog(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgXiaofeidengji>();
        m_dialog->m_strNumber = QStringLiteral("001");
        m_dialog->OnInitDialog();
        testsupport::AwaitOpeningReads(*m_dialog);
        if (!m_ordered) {
            for (const auto& [item, quantity] : {std::pair{kGreenTea, "2"}, std::pair{kFruitPlate, "1"}}) {
                Type(*m_dialog, "1033", QString::fromLatin1(quantity));
                m_dialog->OnItemPicked(item);
            }
            m_dialog->OnConfirm();
            m_ordered = true;
        }
        m_dialog->OnOpenBill();
        testsupport::AwaitOpeningReads(*m_dialog);
        EXPECT_GE(m_dialog->RowCount(), 1);
    }
    void Press(const std::function<void()>& arm) override
    {
        for (int row = 0; row < m_dialog->RowCount(); ++row)
            if (m_dialog->ItemAt(row)->m_strName == m_line)
                m_dialog->OrderList()->SetSelectionMark(row);
        arm();
        PressOn(*m_dialog);
    }
    bool Change() override
    {
        m_line = QStringLiteral("果盘");
        return true;
    }

protected:
    virtual void OpenMore(FrontDeskInstallation&) {}
    virtual void PressOn(CDlgXiaofeidengji& dialog) = 0;

    QString m_bill;
    QString m_line = QStringLiteral("绿茶");
    bool m_ordered = false;
    platform::ModalScript m_modal;
    std::unique_ptr<CDlgXiaofeidengji> m_dialog;
};

// 退单 of the tea; changed: of the fruit plate.
class ConsumptionReturn : public ConsumptionLinePress {
public:
    QString Kind() const override { return QStringLiteral("linereturn"); }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strxfxmname from tbl_jz_bkxfb order by nxfjlsy"))
               + desk.Rows(QStringLiteral("select strxfxmname,fsm from tbl_jz_xfthlb order by nxfjlsy"))
               + desk.Rows(QStringLiteral("select nczlx,fsl,fsysl from tbl_kc_bdb order by nkcbdIndex"));
    }
    QStringList TakenOnce() const override
    {
        return {QStringLiteral("果盘"), QStringLiteral("绿茶|2.00"), QStringLiteral("定额出库|2.00|0.00"),
                QStringLiteral("商品出库|2.00|58.00"), QStringLiteral("定额出库|-2.00|0.00"),
                QStringLiteral("退货|-2.00|60.00")};
    }
    QStringList ChangedTakenToo() const override
    {
        return {QStringLiteral("绿茶|2.00"), QStringLiteral("果盘|1.00"), QStringLiteral("定额出库|2.00|0.00"),
                QStringLiteral("商品出库|2.00|58.00"), QStringLiteral("定额出库|-2.00|0.00"),
                QStringLiteral("退货|-2.00|60.00")};
    }
    QString Stands() const override
    {
        return QStringLiteral("绿茶的退单已经办理，记在账单%1上，不需要重新办理。").arg(m_bill);
    }
    // Opened anew, the list shows the tea returned: nothing of it to choose.
    QString StandsOpenedAnew() const override { return QStringLiteral("请选择需要删除的项目"); }

protected:
    void PressOn(CDlgXiaofeidengji& dialog) override { dialog.OnReturn(); }
};

// 转单 of the tea to tag 002; changed: of the fruit plate.
class ConsumptionTransfer : public ConsumptionLinePress {
public:
    QString Kind() const override { return QStringLiteral("linetransfer"); }
    ConsumptionTransfer()
    {
        m_modal.On<CDlgLrbh>([](CDlgLrbh& target) {
            target.m_strNumber = QStringLiteral("002");
            return IDOK;
        });
    }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strbhname,strkdh,strxfxmname from tbl_jz_bkxfb order by nxfjlsy"));
    }
    QStringList TakenOnce() const override
    {
        return {QStringLiteral("002|") + m_target + QStringLiteral("|绿茶"),
                QStringLiteral("001|") + m_bill + QStringLiteral("|果盘")};
    }
    QStringList ChangedTakenToo() const override
    {
        return {QStringLiteral("002|") + m_target + QStringLiteral("|绿茶"),
                QStringLiteral("002|") + m_target + QStringLiteral("|果盘")};
    }
    QString Stands() const override { return QStringLiteral("绿茶转到002的转单已经办理，不需要重新办理。"); }
    // Opened anew, the list shows the tea moved: nothing of it to choose.
    QString StandsOpenedAnew() const override { return QStringLiteral("请选择需要转单的项目"); }

protected:
    void OpenMore(FrontDeskInstallation& desk) override { m_target = desk.CheckInTags({QStringLiteral("002")}, 2); }
    void PressOn(CDlgXiaofeidengji& dialog) override { dialog.OnTransfer(); }

private:
    QString m_target;
};

// 修改类型 of the tea to a gift; changed: of the fruit plate.
class ConsumptionKind : public ConsumptionLinePress {
public:
    QString Kind() const override { return QStringLiteral("linekind"); }
    ConsumptionKind()
    {
        m_modal.On<CDlgXfxglx>([](CDlgXfxglx& kind) {
            kind.m_nKind = 1;
            return IDOK;
        });
    }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strxfxmname,nzs from tbl_jz_bkxfb order by nxfjlsy"));
    }
    QStringList TakenOnce() const override { return {QStringLiteral("绿茶|1"), QStringLiteral("果盘|0")}; }
    QStringList ChangedTakenToo() const override { return {QStringLiteral("绿茶|1"), QStringLiteral("果盘|1")}; }
    QString Stands() const override { return QStringLiteral("绿茶改为赠送已经保存，不需要重新保存。"); }
    // Opened anew and pressed again: the tea is a gift already, nothing changes.
    QStringList TakenAgainOpenedAnew() const override { return TakenOnce(); }

protected:
    void PressOn(CDlgXiaofeidengji& dialog) override { dialog.OnChangeKind(); }
};

// ---- 其它消费, 消费复制, 技师上钟 ----------------------------------------------------------------

// 保存 of a towel, 25.00, on tag 001; changed: its price typed as 30.
class OtherLine : public DialogPress {
public:
    QString Kind() const override { return QStringLiteral("otherline"); }
    void Prepare(FrontDeskInstallation& desk) override { m_bill = desk.CheckInTags({QStringLiteral("001")}, 2); }
    void CloseDialog() override { m_dialog.reset(); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgWupinpeichang>();
        m_dialog->OnInitDialog();
        testsupport::AwaitOpeningReads(*m_dialog);
        Type(*m_dialog, "1032", QStringLiteral("001"));
        Type(*m_dialog, "1056", QStringLiteral("毛巾"));
        Type(*m_dialog, "1057", QStringLiteral("25"));
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnSave();
    }
    bool Change() override
    {
        Type(*m_dialog, "1057", QStringLiteral("30"));
        return true;
    }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strkdh,strxfxmname,fjg,fsm from tbl_jz_bkxfb order by nxfjlsy"));
    }
    QStringList TakenOnce() const override { return {m_bill + QStringLiteral("|毛巾|25.00|1.00")}; }
    QStringList ChangedTakenToo() const override
    {
        return {m_bill + QStringLiteral("|毛巾|25.00|1.00"), m_bill + QStringLiteral("|毛巾|30.00|1.00")};
    }
    QString Stands() const override { return QStringLiteral("毛巾25.00元已经记账，不需要重新记账。"); }
    QString BothToldOpenedAnew() const override
    {
        return QStringLiteral("上次不能确定是否保存的001的毛巾25.00元已经记账。这次的001的毛巾30.00元也已经记账。");
    }
    QStringList TakenAgainOpenedAnew() const override
    {
        return {m_bill + QStringLiteral("|毛巾|25.00|1.00"), m_bill + QStringLiteral("|毛巾|25.00|1.00")};
    }

private:
    QString m_bill;
    std::unique_ptr<CDlgWupinpeichang> m_dialog;
};

// 确定 of the lines of tag 001 (a towel) copied onto tag 002; changed: onto tag 003.
class CopyConsumption : public DialogPress {
public:
    QString Kind() const override { return QStringLiteral("copy"); }
    void Prepare(FrontDeskInstallation& desk) override
    {
        for (const char* tag : {"001", "002", "003"})
            desk.CheckInTags({QString::fromLatin1(tag)}, 2);
        desk.Run(QStringLiteral("insert into tbl_jz_bkxfb (nlxbh, strbhname, strkdh, nbhIndex, nxfxmIndex, strxfxmname, "
                                "fjg, fsm, dtjlsj, nzs, nzhindex, strdlzh, nxtlbIndex, fxfzkl) select 0, strbhname, "
                                "strkdh, nbhIndex, 0, '毛巾', 25, 1, ?, 0, 1, 'admin', 2, 1 from tbl_base_bhsz "
                                "where strbhname='001' and nxtlbIndex=2"),
                 {kNow});
    }
    void CloseDialog() override { m_dialog.reset(); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgXfCopy>();
        m_dialog->m_strSource = QStringLiteral("001");
        m_dialog->OnInitDialog();
        testsupport::AwaitOpeningReads(*m_dialog);
        Type(*m_dialog, "1399", QStringLiteral("002"));
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnCopy();
    }
    bool Change() override
    {
        Type(*m_dialog, "1399", QStringLiteral("003"));
        return true;
    }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strbhname,strxfxmname from tbl_jz_bkxfb order by nxfjlsy"));
    }
    QStringList TakenOnce() const override { return {QStringLiteral("001|毛巾"), QStringLiteral("002|毛巾")}; }
    QStringList ChangedTakenToo() const override
    {
        return {QStringLiteral("001|毛巾"), QStringLiteral("002|毛巾"), QStringLiteral("003|毛巾")};
    }
    QString Stands() const override { return QStringLiteral("001的消费复制到002已经办理，不需要重新办理。"); }
    QStringList TakenAgainOpenedAnew() const override
    {
        return {QStringLiteral("001|毛巾"), QStringLiteral("002|毛巾"), QStringLiteral("002|毛巾")};
    }

private:
    std::unique_ptr<CDlgXfCopy> m_dialog;
};

// A foot massage picked for tag 001 by technician 01; changed: by technician 03.
class TechnicianStart : public DialogPress {
public:
    QString Kind() const override { return QStringLiteral("service"); }
    void Prepare(FrontDeskInstallation& desk) override
    {
        desk.CheckInTags({QStringLiteral("001")}, 2);
        for (const char* technician : {"01", "03"})
            EXPECT_EQ(technicians::CheckIn(*desk.Db(), QString::fromLatin1(technician)).outcome, TechnicianOutcome::Done);
    }
    void CloseDialog() override { m_dialog.reset(); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgJsszQd>();
        m_dialog->OnInitDialog();
        testsupport::AwaitOpeningReads(*m_dialog);
        Type(*m_dialog, "1149", QStringLiteral("001"));
        Type(*m_dialog, "1078", QStringLiteral("01"));
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnItemPicked(kFootMassage);
    }
    bool Change() override
    {
        Type(*m_dialog, "1078", QStringLiteral("03"));
        return true;
    }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strbhname,strxfxmname,strjsbh from tbl_jz_bkxfb order by nxfjlsy"))
               + desk.Rows(QStringLiteral("select strjsbh,nszzt from tbl_js_jssz order by nszsy"))
               + desk.Rows(QStringLiteral("select strjsbh,njszt from tbl_base_jsgl where njszt=2 order by strjsbh"));
    }
    QStringList TakenOnce() const override
    {
        return {QStringLiteral("001|足疗|01"), QStringLiteral("01|1"), QStringLiteral("01|2")};
    }
    QStringList ChangedTakenToo() const override
    {
        return {QStringLiteral("001|足疗|01"), QStringLiteral("001|足疗|03"), QStringLiteral("01|1"),
                QStringLiteral("03|1"), QStringLiteral("01|2"), QStringLiteral("03|2")};
    }
    QString Stands() const override { return QStringLiteral("技师01在001的上钟已经办理，不需要重新办理。"); }
    // Opened anew and pressed again, it is refused: technician 01 is serving.
    QStringList TakenAgainOpenedAnew() const override { return TakenOnce(); }

private:
    std::unique_ptr<CDlgJsszQd> m_dialog;
};

// 更换技师 of technician 01's foot massage on tag 001 to technician 03;
// changed: 03's to 02, which the first press leaves serving.
class TechnicianChange : public DialogPress {
public:
    QString Kind() const override { return QStringLiteral("techchange"); }
    void Prepare(FrontDeskInstallation& desk) override
    {
        desk.CheckInTags({QStringLiteral("001")}, 2);
        for (const char* technician : {"01", "02", "03"})
            EXPECT_EQ(technicians::CheckIn(*desk.Db(), QString::fromLatin1(technician)).outcome, TechnicianOutcome::Done);
        ServiceStart start;
        start.number = QStringLiteral("001");
        start.techNo = QStringLiteral("01");
        start.itemId = kFootMassage;
        start.venueKind = 2;
        start.account = 1;
        start.now = kNow;
        EXPECT_EQ(technicians::StartService(*desk.Db(), start).outcome, TechnicianOutcome::Done);
    }
    void CloseDialog() override { m_dialog.reset(); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgGhjs>();
        Type(*m_dialog, "1213", QStringLiteral("01"));
        Type(*m_dialog, "1214", QStringLiteral("03"));
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnOK();
    }
    bool Change() override
    {
        Type(*m_dialog, "1213", QStringLiteral("03"));
        Type(*m_dialog, "1214", QStringLiteral("02"));
        return true;
    }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strxfxmname,strjsbh from tbl_jz_bkxfb order by nxfjlsy"))
               + desk.Rows(QStringLiteral("select strjsbh,nszzt from tbl_js_jssz order by nszsy"))
               + desk.Rows(QStringLiteral("select strjsbh from tbl_base_jsgl where njszt=2 order by strjsbh"));
    }
    QStringList TakenOnce() const override
    {
        return {QStringLiteral("足疗|03"), QStringLiteral("03|1"), QStringLiteral("03")};
    }
    QStringList ChangedTakenToo() const override
    {
        return {QStringLiteral("足疗|02"), QStringLiteral("02|1"), QStringLiteral("02")};
    }
    QString Stands() const override { return QStringLiteral("技师01换为03已经办理，不需要重新办理。"); }
    // Opened anew and pressed again, it is refused: 01 serves no more.
    QStringList TakenAgainOpenedAnew() const override { return TakenOnce(); }

private:
    std::unique_ptr<CDlgGhjs> m_dialog;
};

// ---- The member screens -------------------------------------------------------------------

// A card dialog serving member 80001, its number typed; its password, when
// one is asked, answered.
template <class Dialog>
class CardDialogPress : public DialogPress {
public:
    CardDialogPress()
    {
        m_modal.On<CDlgSrkl>([](CDlgSrkl& prompt) {
            prompt.findChild<QLineEdit*>(QStringLiteral("1241"))->setText(QStringLiteral("123456"));
            prompt.OnOK();
            return prompt.result() == QDialog::Accepted ? IDOK : IDCANCEL;
        });
    }
    void CloseDialog() override { m_dialog.reset(); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<Dialog>();
        m_dialog->OnInitDialog();
        testsupport::AwaitOpeningReads(*m_dialog);
        Type(*m_dialog, NumberEdit(), QStringLiteral("80001"));
        m_dialog->LoadMember();
        EXPECT_TRUE(m_dialog->MemberLoaded());
        Enter();
    }

protected:
    virtual const char* NumberEdit() const { return "1061"; }
    virtual void Enter() {}

    platform::ModalScript m_modal;
    std::unique_ptr<Dialog> m_dialog;
};

// 次卡消费 of 3 uses of 10; changed: 2 uses.
class CountUse : public CardDialogPress<CDlgHyCkxf> {
public:
    QString Kind() const override { return QStringLiteral("countuse"); }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnOK();
    }
    bool Change() override
    {
        Type(*m_dialog, "1377", QStringLiteral("2"));
        return true;
    }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return MemberRows(desk, QStringLiteral("select nyxcs from tbl_Member_Manage where strMemberNumber='80001'"))
               + MemberRows(desk, QStringLiteral("select nsycs from tbl_hy_csxfjl order by ncsxfjl"));
    }
    QStringList TakenOnce() const override { return {QStringLiteral("7"), QStringLiteral("7")}; }
    QStringList ChangedTakenToo() const override
    {
        return {QStringLiteral("5"), QStringLiteral("7"), QStringLiteral("5")};
    }
    QString Stands() const override { return QStringLiteral("会员80001的次卡消费3次已经记账，不需要重新记账。"); }
    QString KeyRead() const override { return kMemberKeyRead; }
    QStringList TakenAgainOpenedAnew() const override
    {
        return {QStringLiteral("4"), QStringLiteral("7"), QStringLiteral("4")};
    }

protected:
    void Prepare(FrontDeskInstallation& desk) override
    {
        desk.Run(QStringLiteral("update tbl_Member_Manage set nyxcs=10 where strMemberNumber='80001'"), {},
                 desk.MemberDb());
    }
    void Enter() override { Type(*m_dialog, "1377", QStringLiteral("3")); }
};

// 月卡消费 while the month card holds; nothing in it to change.
class MonthUse : public CardDialogPress<CDlgHyykxfX> {
public:
    QString Kind() const override { return QStringLiteral("monthuse"); }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnOK();
    }
    bool Change() override { return false; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return MemberRows(desk, QStringLiteral("select nMemberID from tbl_hy_ykxfjl order by nYkxfjl"));
    }
    QStringList TakenOnce() const override { return {QStringLiteral("1")}; }
    QStringList ChangedTakenToo() const override { return TakenOnce(); }
    QString Stands() const override { return QStringLiteral("会员80001的月卡消费已经记账，不需要重新记账。"); }
    QString KeyRead() const override { return kMemberKeyRead; }
    QStringList TakenAgainOpenedAnew() const override { return {QStringLiteral("1"), QStringLiteral("1")}; }

protected:
    void Prepare(FrontDeskInstallation& desk) override
    {
        // Around the desk's time: PostgreSQL's clock is the server's own.
        const QDateTime now = desk.App().ServerNow();
        desk.Run(QStringLiteral("update tbl_Member_Manage set Dateyxks=?,Dateyxjs=? where strMemberNumber='80001'"),
                 {now.addDays(-1), now.addDays(30)}, desk.MemberDb());
    }
};

// 会员冲值 of 500.00 in cash (the grade credits 1 per unit); changed: 600.00.
class Recharge : public CardDialogPress<CDlgMemcz> {
public:
    QString Kind() const override { return QStringLiteral("recharge"); }
    bool BothDatabases() const override { return true; }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnRecharge();
    }
    bool Change() override
    {
        Amounts(QStringLiteral("600"));
        return true;
    }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return MemberRows(desk, QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber='80001'"))
               + desk.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl order by nskjlsy"));
    }
    QStringList TakenOnce() const override { return {QStringLiteral("2000.00"), QStringLiteral("会员卡冲值|500.00")}; }
    QStringList ChangedTakenToo() const override
    {
        return {QStringLiteral("2600.00"), QStringLiteral("会员卡冲值|500.00"), QStringLiteral("会员卡冲值|600.00")};
    }
    QString Stands() const override { return QStringLiteral("会员冲值500.00元已经收取，不需要重新收取。"); }
    QString BothToldOpenedAnew() const override
    {
        return QStringLiteral("上次不能确定是否保存的会员80001的会员冲值500.00元已经收取。"
                              "这次的会员80001的会员冲值600.00元也已经收取。");
    }
    int LostCommit() const override { return 2; }
    QStringList TakenAgainOpenedAnew() const override
    {
        return {QStringLiteral("2500.00"), QStringLiteral("会员卡冲值|500.00"), QStringLiteral("会员卡冲值|500.00")};
    }

protected:
    const char* NumberEdit() const override { return "1014"; }
    void Enter() override { Amounts(QStringLiteral("500")); }

private:
    void Amounts(const QString& amount)
    {
        Type(*m_dialog, "1035", amount);
        Type(*m_dialog, "1001", amount);
        Type(*m_dialog, "1036", QStringLiteral("0"));
    }
};

// 会员消费 of 30.00 from the card; changed: 40.00.
class CardPayment : public CardDialogPress<CDlgMemXiaofei> {
public:
    QString Kind() const override { return QStringLiteral("memberpay"); }
    bool BothDatabases() const override { return true; }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnOK();
    }
    bool Change() override
    {
        Type(*m_dialog, "1059", QStringLiteral("40"));
        return true;
    }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return MemberRows(desk, QStringLiteral("select fRemainMoney,fIntegral from tbl_Member_Manage "
                                               "where strMemberNumber='80001'"))
               + desk.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl order by nskjlsy"));
    }
    QStringList TakenOnce() const override
    {
        return {QStringLiteral("1470.00|150.00"), QStringLiteral("会员卡消费|30.00")};
    }
    QStringList ChangedTakenToo() const override
    {
        return {QStringLiteral("1430.00|190.00"), QStringLiteral("会员卡消费|30.00"), QStringLiteral("会员卡消费|40.00")};
    }
    QString Stands() const override { return QStringLiteral("会员卡消费30.00元已经扣除，不需要重新扣除。"); }
    int LostCommit() const override { return 2; }
    QStringList TakenAgainOpenedAnew() const override
    {
        return {QStringLiteral("1440.00|180.00"), QStringLiteral("会员卡消费|30.00"), QStringLiteral("会员卡消费|30.00")};
    }

protected:
    void Enter() override { Type(*m_dialog, "1059", QStringLiteral("30")); }
};

// 次卡充值 of 10 uses for 100.00 in cash; changed: 5 uses for the same.
class CountTopUp : public CardDialogPress<CDlgHyCscz> {
public:
    QString Kind() const override { return QStringLiteral("counttopup"); }
    bool BothDatabases() const override { return true; }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnTopUp();
    }
    bool Change() override
    {
        Type(*m_dialog, "1374", QStringLiteral("5"));
        return true;
    }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return MemberRows(desk, QStringLiteral("select nyxcs from tbl_Member_Manage where strMemberNumber='80001'"))
               + MemberRows(desk, QStringLiteral("select nczcs,fczje from tbl_hy_csczjl order by nncsczjl"))
               + desk.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl order by nskjlsy"));
    }
    QStringList TakenOnce() const override
    {
        return {QStringLiteral("10"), QStringLiteral("10|100.00"), QStringLiteral("会员卡冲值|100.00")};
    }
    QStringList ChangedTakenToo() const override
    {
        return {QStringLiteral("15"), QStringLiteral("10|100.00"), QStringLiteral("5|100.00"),
                QStringLiteral("会员卡冲值|100.00"), QStringLiteral("会员卡冲值|100.00")};
    }
    QString Stands() const override { return QStringLiteral("次卡充值10次、100.00元已经收取，不需要重新收取。"); }
    int LostCommit() const override { return 2; }
    QStringList TakenAgainOpenedAnew() const override
    {
        return {QStringLiteral("20"), QStringLiteral("10|100.00"), QStringLiteral("10|100.00"),
                QStringLiteral("会员卡冲值|100.00"), QStringLiteral("会员卡冲值|100.00")};
    }

protected:
    const char* NumberEdit() const override { return "1014"; }
    void Enter() override
    {
        Type(*m_dialog, "1374", QStringLiteral("10"));
        Type(*m_dialog, "1001", QStringLiteral("100"));
        Type(*m_dialog, "1036", QStringLiteral("0"));
    }
};

// 月卡充值 of this month for 100.00 in cash; changed: 120.00.
class MonthTopUp : public CardDialogPress<CDlgHyYkcz> {
public:
    QString Kind() const override { return QStringLiteral("monthtopup"); }
    bool BothDatabases() const override { return true; }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnTopUp();
    }
    bool Change() override
    {
        Type(*m_dialog, "1001", QStringLiteral("120"));
        return true;
    }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return MemberRows(desk, QStringLiteral("select fczje from tbl_hy_ykczjl order by nykczjl"))
               + desk.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl order by nskjlsy"));
    }
    QStringList TakenOnce() const override { return {QStringLiteral("100.00"), QStringLiteral("会员卡冲值|100.00")}; }
    QStringList ChangedTakenToo() const override
    {
        return {QStringLiteral("100.00"), QStringLiteral("120.00"), QStringLiteral("会员卡冲值|100.00"),
                QStringLiteral("会员卡冲值|120.00")};
    }
    QString Stands() const override { return QStringLiteral("月卡充值100.00元已经收取，不需要重新收取。"); }
    int LostCommit() const override { return 2; }
    QStringList TakenAgainOpenedAnew() const override
    {
        return {QStringLiteral("100.00"), QStringLiteral("100.00"), QStringLiteral("会员卡冲值|100.00"),
                QStringLiteral("会员卡冲值|100.00")};
    }

protected:
    const char* NumberEdit() const override { return "1014"; }
    void Enter() override
    {
        Type(*m_dialog, "1001", QStringLiteral("100"));
        Type(*m_dialog, "1036", QStringLiteral("0"));
    }
};

// 积分换取录入 of 10 of member 80001's 120 points; changed: 20.
class Redemption : public DialogPress {
public:
    QString Kind() const override { return QStringLiteral("redeem"); }
    void CloseDialog() override { m_dialog.reset(); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgHqjflr>();
        m_dialog->m_strMemberNumber = QStringLiteral("80001");
        m_dialog->OnInitDialog();
        testsupport::AwaitOpeningReads(*m_dialog);
        Type(*m_dialog, "1103", QStringLiteral("10"));
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnOK();
    }
    bool Change() override
    {
        Type(*m_dialog, "1103", QStringLiteral("20"));
        return true;
    }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return MemberRows(desk, QStringLiteral("select fIntegral from tbl_Member_Manage where strMemberNumber='80001'"))
               + MemberRows(desk, QStringLiteral("select nlqjf from tbl_MemberGrade_jflq order by njflqsy"));
    }
    QStringList TakenOnce() const override { return {QStringLiteral("110.00"), QStringLiteral("10")}; }
    QStringList ChangedTakenToo() const override
    {
        return {QStringLiteral("90.00"), QStringLiteral("10"), QStringLiteral("20")};
    }
    QString Stands() const override { return QStringLiteral("会员80001的积分10分已经兑换，不需要重新兑换。"); }
    QString KeyRead() const override { return kMemberKeyRead; }
    QStringList TakenAgainOpenedAnew() const override
    {
        return {QStringLiteral("100.00"), QStringLiteral("10"), QStringLiteral("10")};
    }

private:
    std::unique_ptr<CDlgHqjflr> m_dialog;
};

// 虚拟冲值 of 60.00 to both members (全选); changed: 70.00.
class VirtualGrant : public DialogPress {
public:
    VirtualGrant()
    {
        m_modal.On<CDlgMemberczje>([this](CDlgMemberczje& prompt) {
            prompt.findChild<QLineEdit*>()->setText(m_amount);
            prompt.OnOK();
            return IDOK;
        });
    }
    QString Kind() const override { return QStringLiteral("virtualgrant"); }
    void CloseDialog() override { m_dialog.reset(); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgMemberXncz>();
        m_dialog->OnInitDialog();
        testsupport::AwaitOpeningReads(*m_dialog);
        m_dialog->OnQuery();
        testsupport::AwaitOpeningReads(*m_dialog);
        m_dialog->OnSelectAll();
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnVirtualRecharge();
    }
    bool Change() override
    {
        m_amount = QStringLiteral("70");
        return true;
    }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return MemberRows(desk, QStringLiteral("select fRemainMoney,fxncz from tbl_Member_Manage order by nMemberID"))
               + MemberRows(desk, QStringLiteral("select fxnczje from tbl_member_xnczjl order by nxnczsy"));
    }
    QStringList TakenOnce() const override
    {
        return {QStringLiteral("1560.00|60.00"), QStringLiteral("680.50|60.00"), QStringLiteral("60.00"),
                QStringLiteral("60.00")};
    }
    QStringList ChangedTakenToo() const override
    {
        return {QStringLiteral("1570.00|70.00"), QStringLiteral("690.50|70.00"), QStringLiteral("60.00"),
                QStringLiteral("60.00"), QStringLiteral("10.00"), QStringLiteral("10.00")};
    }
    QString Stands() const override { return QStringLiteral("虚拟储值60.00元（2位会员）已经发放，不需要重新发放。"); }
    QString KeyRead() const override { return kMemberKeyRead; }
    QStringList TakenAgainOpenedAnew() const override
    {
        return {QStringLiteral("1560.00|60.00"), QStringLiteral("680.50|60.00"), QStringLiteral("60.00"),
                QStringLiteral("60.00"), QStringLiteral("0.00"), QStringLiteral("0.00")};
    }

private:
    QString m_amount = QStringLiteral("60");
    platform::ModalScript m_modal;
    std::unique_ptr<CDlgMemberXncz> m_dialog;
};

// 会员管理's 保存 of member 80001 with its points typed as 150 (of 120);
// changed: typed as 160.
class MemberRecord : public DialogPress {
public:
    QString Kind() const override { return QStringLiteral("memberrecord"); }
    void CloseDialog() override { m_dialog.reset(); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgMemmage>();
        m_dialog->OnInitDialog();
        testsupport::AwaitOpeningReads(*m_dialog);
        testsupport::ShowFirstPages(*m_dialog);
        m_dialog->List()->SetCurrentRow(0);
        m_dialog->OnEdit();
        Type(*m_dialog, "1019", QStringLiteral("150"));
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnSave();
        testsupport::ShowFirstPages(*m_dialog);
    }
    bool Change() override
    {
        Type(*m_dialog, "1019", QStringLiteral("160"));
        return true;
    }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return MemberRows(desk, QStringLiteral("select fIntegral from tbl_Member_Manage where strMemberNumber='80001'"));
    }
    QStringList TakenOnce() const override { return {QStringLiteral("150.00")}; }
    QStringList ChangedTakenToo() const override { return {QStringLiteral("160.00")}; }
    QString Stands() const override { return QStringLiteral("会员80001的资料已经保存，不需要重新保存。"); }
    // Opened anew, the record reads 150 points: typed again, it changes nothing and posts nothing.
    QString StandsOpenedAnew() const override
    {
        return QStringLiteral("上次不能确定是否保存的会员80001的资料已经保存。");
    }
    QString KeyRead() const override { return kMemberKeyRead; }

private:
    std::unique_ptr<CDlgMemmage> m_dialog;
};

// ---- 押金管理 ---------------------------------------------------------------------------

// 收取确认 of 200.00 for room A01; changed: room A02 and 300.00 typed over it.
class DeskDepositTake : public DialogPress {
public:
    QString Kind() const override { return QStringLiteral("deskdeposit"); }
    void CloseDialog() override
    {
        m_dialog.reset();
        m_capture.reset();
    }
    void OpenDialog(FrontDeskInstallation&) override
    {
        m_capture = std::make_unique<platform::PrintCapture>(m_folder.path());
        m_dialog = std::make_unique<CDlgCzYjgl>();
        m_dialog->OnStartTake();
        Enter(QStringLiteral("A01"), QStringLiteral("200"));
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnConfirmTake();
    }
    bool Change() override { Enter(QStringLiteral("A02"), QStringLiteral("300")); return true; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strfjh,fyjje from tbl_cz_yjgl order by nyjsy"))
               + desk.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl order by nskjlsy"));
    }
    QStringList TakenOnce() const override { return {"A01|200.00", "收取押金|200.00"}; }
    QStringList ChangedTakenToo() const override
    {
        return {"A01|200.00", "A02|300.00", "收取押金|200.00", "收取押金|300.00"};
    }
    QString Stands() const override { return QStringLiteral("押金200.00元已经收取，不需要重新收取。"); }
    QString BothToldOpenedAnew() const override
    {
        return QStringLiteral("上次不能确定是否保存的房间A01的押金200.00元已经收取。"
                              "这次的房间A02的押金300.00元也已经收取。");
    }
    // Opened anew, the same deposit pressed again is a second deposit.
    QStringList TakenAgainOpenedAnew() const override
    {
        return {"A01|200.00", "A01|200.00", "收取押金|200.00", "收取押金|200.00"};
    }

protected:
    void Enter(const QString& room, const QString& amount)
    {
        testsupport::Type(*m_dialog, 1302, room);
        testsupport::Type(*m_dialog, 1069, amount);
    }

    QTemporaryDir m_folder;
    std::unique_ptr<platform::PrintCapture> m_capture;
    std::unique_ptr<CDlgCzYjgl> m_dialog;
};

// The same; changed: 收取放弃, then 收取押金 for the next guest (A02, 300.00).
class DeskDepositNextGuest : public DeskDepositTake {
public:
    bool Change() override {
        if (m_dialog->InEntryMode())
            m_dialog->OnCancelTake();
        m_dialog->OnStartTake();
        Enter(QStringLiteral("A02"), QStringLiteral("300"));
        return true;
    }
};

// 退还押金 of A01's 200.00 (of A01 200.00 and A02 300.00 held); changed: A02's chosen.
class DeskDepositRefund : public DialogPress {
public:
    QString Kind() const override { return QStringLiteral("deskrefund"); }
    void Prepare(FrontDeskInstallation& desk) override
    {
        for (const auto& [room, amount] : {std::pair{"A01", 200}, std::pair{"A02", 300}})
            desk.Run(QStringLiteral("insert into tbl_cz_yjgl (strfjh, strName, strZj, fyjje, Dtsj, strbz, nzhindex, "
                                    "strdlzh, nZt) values (?, '', '', ?, ?, '', 1, 'admin', 0)"),
                     {QString::fromLatin1(room), amount, kNow.addDays(-1)});
    }
    void CloseDialog() override { m_dialog.reset(); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgCzYjgl>();
        Choose(QStringLiteral("A01"));
        m_opened = true;
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnRefund();
    }
    bool Change() override { Choose(QStringLiteral("A02")); return true; }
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
    // Opened anew, A01's deposit is refunded: no longer listed to choose.
    QString StandsOpenedAnew() const override { return QStringLiteral("请选择需要退取的押金"); }

private:
    // The held deposits listed again (a refunded one leaves the list) and `room`'s marked.
    void Choose(const QString& room)
    {
        m_dialog->OnQuery();
        testsupport::AwaitOpeningReads(*m_dialog);
        QTreeWidget* list = m_dialog->List();
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            if (list->topLevelItem(row)->text(0) == room) {
                list->setCurrentItem(list->topLevelItem(row));
                return;
            }
        EXPECT_TRUE(m_opened) << "no held deposit of " << room.toStdString();
    }

    std::unique_ptr<CDlgCzYjgl> m_dialog;
    bool m_opened = false;
};

// A settlement's dialog, closed once the bill it settles is settled: its
// button is not pressed again after that.
template <class Dialog>
class SettlementPress : public DialogPress {
public:
    void Press(const std::function<void()>& arm) override
    {
        if (m_closed)
            return;
        arm();
        Settle();
    }
    // With the bill settled by the first press, other content is never taken.
    QStringList ChangedTakenToo() const override { return TakenOnce(); }
    QStringList OtherTakenOpenedAnew() const override { return {}; }
    void CloseDialog() override
    {
        m_dialog.reset();
        m_closed = false;
    }

protected:
    virtual void Settle() = 0;
    // Makes the dialog, followed till it closes.
    Dialog& Make()
    {
        m_dialog = std::make_unique<Dialog>();
        QObject::connect(m_dialog.get(), &QDialog::finished, [this] { m_closed = true; });
        return *m_dialog;
    }

    std::unique_ptr<Dialog> m_dialog;
    bool m_closed = false;
};

// ---- 已挂帐单结账 ---------------------------------------------------------------------------

// 结账 of on-account bill G1 (茶水 20.00 on A01) with 20.00 in cash; changed: 50.00 handed over.
class OnAccountSettle : public SettlementPress<CDlgYgzdJeiZhang> {
public:
    QString Kind() const override { return QStringLiteral("onaccount"); }
    void Prepare(FrontDeskInstallation& desk) override
    {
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
    }
    void OpenDialog(FrontDeskInstallation&) override
    {
        CDlgYgzdJeiZhang& dialog = Make();
        dialog.m_strBillNoArg = QStringLiteral("G1");
        dialog.OnInitDialog();
        testsupport::AwaitOpeningReads(dialog);
        testsupport::Type(dialog, 1140, QStringLiteral("20"));
    }
    bool Change() override { testsupport::Type(*m_dialog, 1140, QStringLiteral("50")); return true; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select nzdzt,ffkje,fxj from tbl_jz_kdjl"))
               + desk.Rows(QStringLiteral("select strczlx,ffkje,fxj from tbl_jz_skjl order by nskjlsy"));
    }
    QStringList TakenOnce() const override { return {"1|20.00|20.00", "前台收银|20.00|20.00"}; }
    QString Stands() const override { return QStringLiteral("账单G1已经结账，不需要重新结账。"); }
    // Opened anew on the settled bill: what stands is told, and the bill is settled.
    QString StandsOpenedAnew() const override { return QStringLiteral("上次不能确定是否保存的账单G1已经结账。"); }

private:
    void Settle() override { m_dialog->OnSettle(); }
};

// ---- 反打单 ------------------------------------------------------------------------------

// A settled bill B1 of `paid` in cash with one line, 茶水 20.00 x 2.
void AddSettledBill(FrontDeskInstallation& desk, int venueKind, double paid)
{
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
    return desk.Rows(QStringLiteral("select strsj from tbl_system_logm where strsj like '反打单%' order by nrzsy"));
}

// 结账 of number bill B1 (100.00 in cash) split into 60.00 cash and 40.00 card; changed: 50.00 and 50.00.
class ResettleNumberBill : public DialogPress {
public:
    QString Kind() const override { return QStringLiteral("resettle"); }
    void Prepare(FrontDeskInstallation& desk) override { AddSettledBill(desk, 2, 100); }
    void CloseDialog() override { m_dialog.reset(); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgFddcl>();
        m_dialog->m_strKdh = QStringLiteral("B1");
        m_dialog->OnInitDialog();
        testsupport::AwaitOpeningReads(*m_dialog);
        Split(QStringLiteral("60"), QStringLiteral("40"));
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnSettle();
    }
    bool Change() override { Split(QStringLiteral("50"), QStringLiteral("50")); return true; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select ffkje,fxj,fyhk from tbl_jz_kdjl")) + ResettleLog(desk);
    }
    QStringList TakenOnce() const override
    {
        return {"100.00|60.00|40.00", "反打单B1,现金:100.00->60.00", "反打单B1,信用卡:0.00->40.00"};
    }
    QStringList ChangedTakenToo() const override
    {
        return {"100.00|50.00|50.00",         "反打单B1,现金:100.00->60.00", "反打单B1,信用卡:0.00->40.00",
                "反打单B1,现金:60.00->50.00", "反打单B1,信用卡:40.00->50.00"};
    }
    QString Stands() const override { return QStringLiteral("账单B1的反打单修改已经保存，不需要重新保存。"); }
    // Opened anew, the bill is loaded as saved: typed again, nothing changes and nothing posts.
    QString StandsOpenedAnew() const override
    {
        return QStringLiteral("上次不能确定是否保存的账单B1的反打单修改已经保存。");
    }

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
    QString Kind() const override { return QStringLiteral("resettleline"); }
    void Prepare(FrontDeskInstallation& desk) override { AddSettledBill(desk, 2, 40); }
    void CloseDialog() override { m_dialog.reset(); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgFddcl>();
        m_dialog->m_strKdh = QStringLiteral("B1");
        m_dialog->OnInitDialog();
        testsupport::AwaitOpeningReads(*m_dialog);
    }
    void Press(const std::function<void()>& arm) override
    {
        platform::ModalScript modal;
        modal.On<CDlgFddxgsj>([&](CDlgFddxgsj& edit) {
            edit.m_fPrice = m_price;
            edit.m_fQty = 2;
            arm();
            return IDOK;
        });
        m_dialog->List()->setCurrentItem(m_dialog->List()->topLevelItem(0));
        m_dialog->OnDblclkList();
    }
    bool Change() override { m_price = 30; return true; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select fjg,fsm from tbl_jz_bkxfb")) + ResettleLog(desk);
    }
    QStringList TakenOnce() const override { return {"25.00|2.00", "反打单B1,茶水 单价:20.00->25.00 数量:2.00->2.00"}; }
    QStringList ChangedTakenToo() const override
    {
        return {"30.00|2.00", "反打单B1,茶水 单价:20.00->25.00 数量:2.00->2.00",
                "反打单B1,茶水 单价:25.00->30.00 数量:2.00->2.00"};
    }
    QString Stands() const override
    {
        return QStringLiteral("消费记录茶水改为单价25.00、数量2.00已经保存，不需要重新保存。");
    }
    // Opened anew, the line reads 25.00 x 2: edited to the same, nothing changes and nothing posts.
    QString StandsOpenedAnew() const override
    {
        return QStringLiteral("上次不能确定是否保存的消费记录茶水改为单价25.00、数量2.00已经保存。");
    }

private:
    std::unique_ptr<CDlgFddcl> m_dialog;
    double m_price = 25;
};

// 结账 of guest-room bill B1 (200.00 in cash) split into 150.00 cash and 50.00 POS; changed: 100.00 and 100.00.
class ResettleRoomBill : public DialogPress {
public:
    int VenueKind() const override { return 1; }
    QString Kind() const override { return QStringLiteral("resettle"); }
    void Prepare(FrontDeskInstallation& desk) override { AddSettledBill(desk, 1, 200); }
    void CloseDialog() override { m_dialog.reset(); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgFddKf>();
        m_dialog->m_strKdh = QStringLiteral("B1");
        m_dialog->OnInitDialog();
        testsupport::AwaitOpeningReads(*m_dialog);
        Split(QStringLiteral("150"), QStringLiteral("50"));
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnSettle();
    }
    bool Change() override { Split(QStringLiteral("100"), QStringLiteral("100")); return true; }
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
        return {"200.00|100.00|100.00",         "反打单B1,现金:200.00->150.00", "反打单B1,POS:0.00->50.00",
                "反打单B1,现金:150.00->100.00", "反打单B1,POS:50.00->100.00"};
    }
    QString Stands() const override { return QStringLiteral("账单B1的反打单修改已经保存，不需要重新保存。"); }
    QString StandsOpenedAnew() const override
    {
        return QStringLiteral("上次不能确定是否保存的账单B1的反打单修改已经保存。");
    }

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
    QString Kind() const override { return QStringLiteral("checkin"); }
    void CloseDialog() override { m_dialog.reset(); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgCflbdj>();
        List(QStringLiteral("001"));
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnSave();
    }
    bool Change() override { List(QStringLiteral("002")); return true; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select nzdzt from tbl_jz_kdjl order by strkdh"))
               + desk.Rows(QStringLiteral("select strbhname,nddrs from tbl_jz_kdbhsyb order by nkdbhsysy"))
               + desk.Rows(QStringLiteral("select strbhname from tbl_base_bhsz where nbhzt=1 order by strbhname"));
    }
    QStringList TakenOnce() const override { return {"0", "001|1", "001"}; }
    QStringList ChangedTakenToo() const override { return {"0", "0", "001|1", "002|1", "001", "002"}; }
    QString Stands() const override { return QStringLiteral("牌号001已经开单，不需要重新开单。"); }
    // Opened anew, tag 001 is in use: it is not listed again.
    QString StandsOpenedAnew() const override { return QStringLiteral("该编号不可用，请重新输入"); }
    // The first save takes the bill's number in a transaction of its own.
    int LostCommit() const override { return 2; }

private:
    void List(const QString& number)
    {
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
    QString Kind() const override { return QStringLiteral("numberdeposit"); }
    void Prepare(FrontDeskInstallation& desk) override { m_bill = desk.CheckInTags({QStringLiteral("001")}, 1); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        CDlgCflbjz& dialog = Make();
        dialog.m_strNumber = QStringLiteral("001");
        dialog.OnInitDialog();
        testsupport::AwaitOpeningReads(dialog);
        testsupport::Type(dialog, "1140", QStringLiteral("50"));
    }
    bool Change() override { testsupport::Type(*m_dialog, "1140", QStringLiteral("80")); return true; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select ffkje,fxj from tbl_jz_kdjl"))
               + desk.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl order by nskjlsy"));
    }
    QStringList TakenOnce() const override { return {"50.00|50.00", "前台收银|50.00"}; }
    QString Stands() const override
    {
        return QStringLiteral("押金50.00元已经收取，记在账单%1上，不需要重新收取。").arg(m_bill);
    }
    // Opened anew, a deposit of 80.00 is a second deposit.
    QStringList OtherTakenOpenedAnew() const override { return {"130.00|130.00", "前台收银|50.00", "前台收银|80.00"}; }
    QStringList TakenAgainOpenedAnew() const override { return {"100.00|100.00", "前台收银|50.00", "前台收银|50.00"}; }

private:
    void Settle() override { m_dialog->OnDeposit(); }

    QString m_bill;
};

// 结账 of tag 001's bill paid in cash as due; changed: 100.00 more handed over.
class NumberSettle : public SettlementPress<CDlgCflbjz> {
public:
    QString Kind() const override { return QStringLiteral("numbercheckout"); }
    void Prepare(FrontDeskInstallation& desk) override { m_bill = desk.CheckInTags({QStringLiteral("001")}, 1); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        CDlgCflbjz& dialog = Make();
        dialog.m_strNumber = QStringLiteral("001");
        dialog.OnInitDialog();
        testsupport::AwaitOpeningReads(dialog);
        // Opened anew on the settled bill, the amount the first press settled stays the one due.
        if (m_due == 0)
            m_due = dialog.m_fToSettle;
        testsupport::Type(dialog, "1140", money::Format(m_due));
    }
    bool Change() override { testsupport::Type(*m_dialog, "1140", money::Format(m_due + 100)); return true; }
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
    // Opened anew, tag 001 holds no bill: there is nothing to settle, and nothing is told.
    QString StandsOpenedAnew() const override { return QString(); }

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
    if (desk.Count(QStringLiteral("select count(*) from tbl_jz_kdjl where strkdh=?"), {bill}) == 0)
        desk.Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, nlxbh, fzk, strzkyy, fjzje, ffkje, fxj, "
                                "fhyk, fkh, fyhk, strdjh, dtjzsj, nzhindex, strdlzh, strbz, nxtlbIndex, fyj, nlblx) "
                                "values (?, ?, 0, 0, 1, '', 0, 0, 0, 0, '', 0, '', ?, 1, 'admin', '', 1, 0, 0)"),
                 {bill, kNow.addDays(-1), kNow.addDays(-1)});
    desk.Run(QStringLiteral("insert into tbl_jz_kdbhsyb (nlxbh, strkdh, nbhIndex, strbhname, dtkssj, dtjssj, nbossbz, "
                            "nztbz, nxtlbIndex, strname, strzjhm, fjg, nfs, nbjsbjf, nddrs, strbmmc) "
                            "select 1, ?, nbhIndex, strbhname, ?, ?, 0, 0, 1, '王五', '', 238, 2, 0, 1, strbmmc "
                            "from tbl_base_bhsz where strbhname=? and nxtlbIndex=1"),
             {bill, kNow.addDays(-1), kNow.addDays(1), room});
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
    QString Kind() const override { return QStringLiteral("roomcheckin"); }
    void CloseDialog() override { m_dialog.reset(); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgKfnewLbdj>();
        m_dialog->OnInitDialog();
        testsupport::AwaitOpeningReads(*m_dialog);
        Add(QStringLiteral("101"));
        testsupport::Type(*m_dialog, 1140, QStringLiteral("100"));
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnSave();
        if (m_bill.isEmpty())
            m_bill = m_dialog->m_strBillNo;
    }
    bool Change() override { Add(QStringLiteral("102")); return true; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select nzdzt,ffkje from tbl_jz_kdjl order by strkdh"))
               + desk.Rows(QStringLiteral("select strbhname from tbl_jz_kdbhsyb order by nkdbhsysy"))
               + desk.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl order by nskjlsy"));
    }
    QStringList TakenOnce() const override { return {"0|100.00", "101", "客房预收款|100.00"}; }
    QStringList ChangedTakenToo() const override
    {
        return {"0|100.00", "0|100.00", "101", "102", "客房预收款|100.00", "客房预收款|100.00"};
    }
    QString Stands() const override
    {
        return QStringLiteral("房间101已经开房，记在账单%1上，不需要重新开房。").arg(m_bill);
    }
    // Opened anew, room 101 is taken: it is not listed again.
    QString StandsOpenedAnew() const override { return QStringLiteral("该编号不可使用"); }
    // The first save takes the bill's number in a transaction of its own.
    int LostCommit() const override { return 2; }

private:
    void Add(const QString& room)
    {
        testsupport::Type(*m_dialog, 1014, room);
        m_dialog->OnRoomNoChange();
        testsupport::AwaitOpeningReads(*m_dialog);
        m_dialog->OnAddRoom();
    }

    std::unique_ptr<CDlgKfnewLbdj> m_dialog;
    QString m_bill;
};

// 保存 of a deposit of 500.00 in cash on room 201's open bill B1; changed: 600.00 typed.
class RoomDeposit : public SettlementPress<CDlgKfysyj> {
public:
    int VenueKind() const override { return 1; }
    QString Kind() const override { return QStringLiteral("roomdeposit"); }
    void Prepare(FrontDeskInstallation& desk) override { OccupyRoom(desk, QStringLiteral("B1"), QStringLiteral("201")); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        CDlgKfysyj& dialog = Make();
        dialog.m_strRoomNo = QStringLiteral("201");
        dialog.OnInitDialog();
        testsupport::AwaitOpeningReads(dialog);
        testsupport::Type(dialog, 1140, QStringLiteral("500"));
    }
    bool Change() override { testsupport::Type(*m_dialog, 1140, QStringLiteral("600")); return true; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select ffkje,fxj from tbl_jz_kdjl"))
               + desk.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl order by nskjlsy"));
    }
    QStringList TakenOnce() const override { return {"500.00|500.00", "客房预收款|500.00"}; }
    QString Stands() const override { return QStringLiteral("押金500.00元已经收取，记在账单B1上，不需要重新收取。"); }
    QStringList OtherTakenOpenedAnew() const override
    {
        return {"1100.00|1100.00", "客房预收款|500.00", "客房预收款|600.00"};
    }
    QString BothToldOpenedAnew() const override
    {
        return QStringLiteral("上次不能确定是否保存的押金500.00元（账单B1）已经收取。"
                              "这次的押金600.00元（账单B1）也已经收取。");
    }
    QStringList TakenAgainOpenedAnew() const override
    {
        return {"1000.00|1000.00", "客房预收款|500.00", "客房预收款|500.00"};
    }

private:
    void Settle() override { m_dialog->OnSave(); }
};

// 结账 of room 201's bill B1 in cash; changed: 10.00 of it by POS.
class RoomCheckout : public SettlementPress<CDlgKfMulbjz> {
public:
    int VenueKind() const override { return 1; }
    QString Kind() const override { return QStringLiteral("roomcheckout"); }
    void Prepare(FrontDeskInstallation& desk) override { OccupyRoom(desk, QStringLiteral("B1"), QStringLiteral("201")); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        CDlgKfMulbjz& dialog = Make();
        dialog.m_strRoom = QStringLiteral("201");
        dialog.OnInitDialog();
        testsupport::AwaitOpeningReads(dialog);
        if (m_total == 0)
            m_total = dialog.m_fTotal;
        Pay(m_total, 0);
    }
    bool Change() override { Pay(m_total - 10, 10); return true; }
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
    // Opened anew, room 201 holds no bill: there is nothing to settle, and nothing is told.
    QString StandsOpenedAnew() const override { return QString(); }

private:
    void Settle() override { m_dialog->OnCheckout(); }
    void Pay(double cash, double card)
    {
        testsupport::Type(*m_dialog, 1263, money::Format(cash));
        testsupport::Type(*m_dialog, 1124, money::Format(card));
        m_dialog->UpdateBalance();
    }

    double m_total = 0;
};

// 确定 of room 201 of bill B1 moved to room 101; changed: room 301 typed instead.
class RoomChange : public SettlementPress<CDlgGhbh> {
public:
    int VenueKind() const override { return 1; }
    QString Kind() const override { return QStringLiteral("changenumber"); }
    void Prepare(FrontDeskInstallation& desk) override { OccupyRoom(desk, QStringLiteral("B1"), QStringLiteral("201")); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        CDlgGhbh& dialog = Make();
        dialog.OnInitDialog();
        testsupport::AwaitOpeningReads(dialog);
        testsupport::Type(dialog, 1128, QStringLiteral("201"));
        testsupport::Type(dialog, 1129, QStringLiteral("101"));
    }
    bool Change() override { testsupport::Type(*m_dialog, 1129, QStringLiteral("301")); return true; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strbhname from tbl_base_bhsz where nbhzt=1 order by strbhname"))
               + desk.Rows(QStringLiteral("select strbhname from tbl_jz_bkxfb order by nxfjlsy"));
    }
    QStringList TakenOnce() const override { return {"101", "101"}; }
    QString Stands() const override { return QStringLiteral("201换101已经办理，不需要重新办理。"); }
    // Opened anew and pressed again, it is refused: 201 is free.
    QStringList TakenAgainOpenedAnew() const override { return TakenOnce(); }

private:
    void Settle() override { m_dialog->OnChange(); }
};

// A change of room 201's registration on bill B1 to 200.00 a day; changed: to 210.00.
class RoomRegistrationChange : public DialogPress {
public:
    int VenueKind() const override { return 1; }
    QString Kind() const override { return QStringLiteral("registration"); }
    void Prepare(FrontDeskInstallation& desk) override { OccupyRoom(desk, QStringLiteral("B1"), QStringLiteral("201")); }
    void CloseDialog() override { m_dialog.reset(); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgKfnewsGhdj>();
        m_dialog->m_strRoomNo = QStringLiteral("201");
        m_dialog->OnInitDialog();
        testsupport::AwaitOpeningReads(*m_dialog);
    }
    void Press(const std::function<void()>& arm) override
    {
        platform::ModalScript modal;
        modal.On<CDlgKfXgdjxx>([&](CDlgKfXgdjxx& edit) {
            edit.m_fPrice = m_price;
            edit.m_strRemark = QStringLiteral("续住");
            arm();
            return IDOK;
        });
        m_dialog->SelectRow(0);
        m_dialog->OnEditRegistration();
    }
    bool Change() override { m_price = 210; return true; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select fjg from tbl_jz_kdbhsyb"))
               + desk.Rows(QStringLiteral("select strbz from tbl_jz_kdjl"));
    }
    QStringList TakenOnce() const override { return {"200.00", "续住"}; }
    QStringList ChangedTakenToo() const override { return {"210.00", "续住"}; }
    QString Stands() const override
    {
        return QStringLiteral("房间201的登记修改已经保存，记在账单B1上，不需要重新保存。");
    }
    // Opened anew and pressed again: the registration reads so already, nothing changes.
    QStringList TakenAgainOpenedAnew() const override { return TakenOnce(); }

private:
    std::unique_ptr<CDlgKfnewsGhdj> m_dialog;
    double m_price = 200;
};

// 退还押金 of the 100.00 kept for the guest of settled bill B1 (of B1 and B2 owed); changed: B2's chosen.
class RoomDepositRefund : public DialogPress {
public:
    int VenueKind() const override { return 1; }
    QString Kind() const override { return QStringLiteral("roomrefund"); }
    void Prepare(FrontDeskInstallation& desk) override
    {
        for (const auto& [bill, amount] : {std::pair{"B1", 100}, std::pair{"B2", 50}})
            desk.Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, nlxbh, fzk, strzkyy, fjzje, ffkje, "
                                    "fxj, fhyk, fkh, fyhk, strdjh, dtjzsj, nzhindex, strdlzh, strbz, nxtlbIndex, fyj, "
                                    "nwtyj, nlblx) values (?, ?, 1, 0, 1, '', 0, 0, 0, 0, '', 0, '', ?, 1, 'admin', "
                                    "'', 1, ?, 1, 0)"),
                     {QString::fromLatin1(bill), kNow.addDays(-2), kNow.addDays(-1), amount});
    }
    void CloseDialog() override { m_dialog.reset(); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgKfFfyj>();
        Choose(QStringLiteral("B1"));
        m_opened = true;
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnRefund();
    }
    bool Change() override { Choose(QStringLiteral("B2")); return true; }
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
    // Opened anew, B1's deposit is refunded: no longer listed to choose.
    QString StandsOpenedAnew() const override { return QStringLiteral("请选择帐单"); }

private:
    // The deposits still owed listed again and `bill`'s marked.
    void Choose(const QString& bill)
    {
        m_dialog->OnQuery();
        testsupport::AwaitOpeningReads(*m_dialog);
        QTreeWidget* list = m_dialog->List();
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            if (list->topLevelItem(row)->text(1) == bill) {
                list->setCurrentItem(list->topLevelItem(row));
                return;
            }
        EXPECT_TRUE(m_opened) << "no deposit owed on " << bill.toStdString();
    }

    std::unique_ptr<CDlgKfFfyj> m_dialog;
    bool m_opened = false;
};

// ---- Hand tags of the earlier model ----------------------------------------------------

// A bath-fee ticket of `price`; its id.
int OldTicket(FrontDeskInstallation& desk, double price)
{
    desk.Run(QStringLiteral("insert into tbl_Base_menpiao (strName, fdanjia) values ('普通浴资', ?)"), {price});
    return desk.Count(QStringLiteral("select max(nmenpiaoid) from tbl_Base_menpiao"));
}

// Tag `name` free, or in use on `bill` since two hours ago with `ticket`
// and a line of 10.00, the bill opened when not there yet; its id.
int OldTag(FrontDeskInstallation& desk, const QString& name, const QString& bill = QString(), int ticket = 0)
{
    desk.Run(QStringLiteral("insert into tbl_Base_ShouPai (strSpName, nSpstate, strSpkaidanhao, nsfbz, iSex) "
                            "values (?, ?, ?, ?, 0)"),
             {name, bill.isEmpty() ? 0 : 1, bill, ticket});
    const int tag = desk.Count(QStringLiteral("select max(ishoupaiid) from tbl_Base_ShouPai"));
    if (bill.isEmpty())
        return tag;
    const QDateTime start = kNow.addSecs(-7200);
    if (desk.Count(QStringLiteral("select count(*) from tbl_Guest_KaiDan_Record where strKaiDanID=?"), {bill}) == 0)
        desk.Run(QStringLiteral("insert into tbl_Guest_KaiDan_Record (strKaiDanID, strBeiZhu, dtKaiDanTime, "
                                "dtStopTime, nRecordUserID, nJieZhangState, fjiesuanjine, fxiaofeijine, fXJ, fDJQ, "
                                "fXYK, strsjdh, fhyk, strhuiyuankakao, nshoukuanUserID, bjiezhang, fmenpiao) "
                                "values (?, '', ?, ?, 1, 0, 0, 0, 0, 0, 0, '', 0, '', 0, 0, 0)"),
                 {bill, start, start});
    desk.Run(QStringLiteral("insert into tbl_Guest_KaiDan_bxlist (ishoupaiid, strKaiDanID, nmenpiaoid, dtKaiDanTime, "
                            "dtStopTime, nbossbz, nstop, fhuiyuanzhekou) values (?, ?, ?, ?, ?, 0, 0, 1)"),
             {tag, bill, ticket, start, start});
    desk.Run(QStringLiteral("insert into tbl_Guest_ConsumeList (strG_CL_ID, strKaiDanbxID, ishoupaiid, nCommodityID, "
                            "strCommodityName, fUnitPrice, fCount, fspzhkou, fhuiyuanzhekou, nzhengsong, fzuidixiaofei, "
                            "strnumbername, nEmployeeID, nUserID, nTollStationID, nbumenid, dtRecordTime) "
                            "values (?, ?, ?, 1, '茶', 10, 1, 1, 1, 0, 0, '', 0, 1, 0, 0, ?)"),
             {QStringLiteral("l") + name, bill, tag, start});
    return tag;
}

QStringList OldTags(FrontDeskInstallation& desk)
{
    return desk.Rows(QStringLiteral("select strSpName,nSpstate,strSpkaidanhao from tbl_Base_ShouPai order by strSpName"));
}

// 来宾登记 of tag A01 on a new bill; changed: tag A02 listed beside it.
class OldRegistration : public SettlementPress<CDlgLbdj> {
public:
    QString Kind() const override { return QStringLiteral("oldregister"); }
    void Prepare(FrontDeskInstallation& desk) override
    {
        OldTicket(desk, 28);
        OldTag(desk, QStringLiteral("A01"));
        OldTag(desk, QStringLiteral("A02"));
    }
    void OpenDialog(FrontDeskInstallation&) override
    {
        CDlgLbdj& dialog = Make();
        dialog.OnInitDialog();
        testsupport::AwaitOpeningReads(dialog);
        List(QStringLiteral("A01"));
    }
    bool Change() override { List(QStringLiteral("A02")); return true; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strSpName,nSpstate from tbl_Base_ShouPai order by strSpName"))
               + desk.Rows(QStringLiteral("select count(*) from tbl_Guest_KaiDan_Record"));
    }
    QStringList TakenOnce() const override { return {"A01|1", "A02|0", "1"}; }
    QString Stands() const override
    {
        return QStringLiteral("账单%1的登记已经保存，不需要重新保存。").arg(m_dialog->m_strNewBillId);
    }
    // Opened anew, tag A01 is in use: it is not listed again; A02 is checked in on a bill of its own.
    QString StandsOpenedAnew() const override { return QStringLiteral("该牌号不可使用"); }
    QStringList OtherTakenOpenedAnew() const override { return {"A01|1", "A02|1", "2"}; }

private:
    void Settle() override { m_dialog->OnOK(); }
    void List(const QString& tag)
    {
        m_dialog->findChild<QLineEdit*>(QStringLiteral("1032"))->setText(tag);
        m_dialog->OnAdd();
    }
};

// 来宾登记 opened on bill r1 (tags A01 and A02 on a bath-fee ticket of
// 28.00; A03 free): a press on the row of tag A01; changed: A02's row chosen.
class OldRegisteredTagPress : public DialogPress {
public:
    void Prepare(FrontDeskInstallation& desk) override
    {
        m_ticket = OldTicket(desk, 28);
        m_otherTicket = OldTicket(desk, 38);
        OldTag(desk, QStringLiteral("A01"), QStringLiteral("r1"), m_ticket);
        OldTag(desk, QStringLiteral("A02"), QStringLiteral("r1"), m_ticket);
        OldTag(desk, QStringLiteral("A03"));
    }
    CDlgLbdj& Dialog() { return *m_dialog; }
    void CloseDialog() override { m_dialog.reset(); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgLbdj>();
        m_dialog->m_strBillId = QStringLiteral("r1");
        m_dialog->OnInitDialog();
        testsupport::AwaitOpeningReads(*m_dialog);
    }
    void Press(const std::function<void()>& arm) override
    {
        auto* list = m_dialog->findChild<QTreeWidget*>(QStringLiteral("1012"));
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            if (list->topLevelItem(row)->text(0) == m_tag)
                list->setCurrentItem(list->topLevelItem(row));
        arm();
        PressOn(*m_dialog);
    }
    bool Change() override
    {
        m_tag = QStringLiteral("A02");
        return true;
    }
    // Each tag's BOSS mark and bath-fee ticket on r1.
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select s.strSpName, b.nbossbz, b.nmenpiaoid from tbl_Guest_KaiDan_bxlist b "
                                        "join tbl_Base_ShouPai s on s.ishoupaiid=b.ishoupaiid order by s.strSpName"));
    }

protected:
    virtual void PressOn(CDlgLbdj& dialog) = 0;
    // A01's and A02's rows, each with its BOSS mark and ticket.
    QStringList Tags(int boss1, int ticket1, int boss2, int ticket2) const
    {
        return {QStringLiteral("A01|%1|%2").arg(boss1).arg(ticket1), QStringLiteral("A02|%1|%2").arg(boss2).arg(ticket2)};
    }

    int m_ticket = 0;
    int m_otherTicket = 0;
    QString m_tag = QStringLiteral("A01");
    std::unique_ptr<CDlgLbdj> m_dialog;
};

// 设置BOSS of tag A01; changed: of A02.
class OldBossMark : public OldRegisteredTagPress {
public:
    QString Kind() const override { return QStringLiteral("oldboss"); }
    QStringList TakenOnce() const override { return Tags(1, m_ticket, 0, m_ticket); }
    QStringList ChangedTakenToo() const override { return Tags(0, m_ticket, 1, m_ticket); }
    QString Stands() const override { return QStringLiteral("牌号A01的BOSS标志已经设置，不需要重新设置。"); }
    // Opened anew and pressed again: A01 is the BOSS already, nothing changes.
    QStringList TakenAgainOpenedAnew() const override { return TakenOnce(); }

protected:
    void PressOn(CDlgLbdj& dialog) override { dialog.OnSetBoss(); }
};

// 更换浴资 of tag A01 to the ticket of 38.00; changed: of A02.
class OldBathFee : public OldRegisteredTagPress {
public:
    OldBathFee()
    {
        m_modal.On<CDlgGenghuanMenpiao>([this](CDlgGenghuanMenpiao& pick) {
            pick.m_nBathFeeType = m_otherTicket;
            return IDOK;
        });
    }
    QString Kind() const override { return QStringLiteral("oldbathfee"); }
    QStringList TakenOnce() const override { return Tags(0, m_otherTicket, 0, m_ticket); }
    QStringList ChangedTakenToo() const override { return Tags(0, m_otherTicket, 0, m_otherTicket); }
    QString Stands() const override { return QStringLiteral("牌号A01的浴资类型已经更换，不需要重新更换。"); }
    // Opened anew and pressed again: A01 holds that ticket already, nothing changes.
    QStringList TakenAgainOpenedAnew() const override { return TakenOnce(); }

protected:
    void PressOn(CDlgLbdj& dialog) override { dialog.OnSetBathFee(); }

private:
    platform::ModalScript m_modal;
};

// 分拆 of tag A01 from bill s1 (A01, A02, A03) to a new bill; changed: A02 chosen.
class OldSplit : public DialogPress {
public:
    QString Kind() const override { return QStringLiteral("oldsplit"); }
    void Prepare(FrontDeskInstallation& desk) override
    {
        const int ticket = OldTicket(desk, 28);
        for (const char* tag : {"A01", "A02", "A03"})
            OldTag(desk, QString::fromLatin1(tag), QStringLiteral("s1"), ticket);
    }
    void CloseDialog() override { m_dialog.reset(); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgFenchaizd>();
        m_dialog->findChild<QLineEdit*>(QStringLiteral("1039"))->setText(QStringLiteral("A01"));
        Choose(0);
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnMove();
    }
    bool Change() override { Choose(1); return true; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strSpName, case when strSpkaidanhao='s1' then 'old' else 'new' end "
                                        "from tbl_Base_ShouPai order by strSpName"))
               + desk.Rows(QStringLiteral("select count(*) from tbl_Guest_KaiDan_Record"));
    }
    QStringList TakenOnce() const override { return {"A01|new", "A02|old", "A03|old", "2"}; }
    QStringList ChangedTakenToo() const override { return {"A01|new", "A02|new", "A03|old", "2"}; }
    // Each bill is named by a tag it holds: s1 by A02, which stays on it.
    QString Stands() const override { return QStringLiteral("手牌A01从手牌A02的账单分到新账单已经办理，不需要重新办理。"); }
    // Opened anew, tag A01 is on a bill of its own: nothing of s1 to split off with it.
    QString StandsOpenedAnew() const override { return QStringLiteral("该帐单已不能分拆"); }
    QStringList OtherTakenOpenedAnew() const override { return {}; }

private:
    // The row of the bill's list still to be split, marked.
    void Choose(int row)
    {
        auto* from = m_dialog->findChild<QTreeWidget*>(QStringLiteral("1040"));
        from->setCurrentItem(from->topLevelItem(row));
    }

    std::unique_ptr<CDlgFenchaizd> m_dialog;
};

// 合并 of tag A02's bill m2 into tag A01's bill m1; changed: tag A03 (bill m3) typed instead.
class OldMerge : public SettlementPress<CDlgHbzd> {
public:
    QString Kind() const override { return QStringLiteral("oldmerge"); }
    void Prepare(FrontDeskInstallation& desk) override
    {
        const int ticket = OldTicket(desk, 28);
        OldTag(desk, QStringLiteral("A01"), QStringLiteral("m1"), ticket);
        OldTag(desk, QStringLiteral("A02"), QStringLiteral("m2"), ticket);
        OldTag(desk, QStringLiteral("A03"), QStringLiteral("m3"), ticket);
    }
    void OpenDialog(FrontDeskInstallation&) override
    {
        CDlgHbzd& dialog = Make();
        testsupport::Type(dialog, 1036, QStringLiteral("A01"));
        testsupport::Type(dialog, 1037, QStringLiteral("A02"));
    }
    bool Change() override { testsupport::Type(*m_dialog, 1037, QStringLiteral("A03")); return true; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strKaiDanID from tbl_Guest_KaiDan_Record order by strKaiDanID"))
               + OldTags(desk);
    }
    QStringList TakenOnce() const override { return {"m1", "m3", "A01|1|m1", "A02|1|m1", "A03|1|m3"}; }
    QString Stands() const override
    {
        return QStringLiteral("手牌A02的账单并入手牌A01的账单已经办理，不需要重新办理。");
    }
    // Opened anew, A03's bill is merged into A01's too.
    QStringList OtherTakenOpenedAnew() const override { return {"m1", "A01|1|m1", "A02|1|m1", "A03|1|m1"}; }
    // Opened anew and pressed again, it is refused: the two tags share a bill.
    QStringList TakenAgainOpenedAnew() const override { return TakenOnce(); }

private:
    void Settle() override { m_dialog->OnOK(); }
};

// 顾客结账 of tag A01's bill k1 paid in cash as due; changed: 10.00 more handed over.
class OldCheckout : public SettlementPress<CDlgGukejiezhang> {
public:
    QString Kind() const override { return QStringLiteral("oldcheckout"); }
    void Prepare(FrontDeskInstallation& desk) override
    {
        OldTag(desk, QStringLiteral("A01"), QStringLiteral("k1"), OldTicket(desk, 25));
    }
    void OpenDialog(FrontDeskInstallation&) override
    {
        CDlgGukejiezhang& dialog = Make();
        dialog.OnInitDialog();
        testsupport::AwaitOpeningReads(dialog);
        testsupport::Type(dialog, 1033, QStringLiteral("A01"));
        if (m_total == 0)
            m_total = dialog.m_fTotal;
        testsupport::Type(dialog, 1140, money::Format(m_total));
    }
    bool Change() override { testsupport::Type(*m_dialog, 1140, money::Format(m_total + 10)); return true; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select bjiezhang,fXJ from tbl_Guest_KaiDan_Record"))
               + desk.Rows(QStringLiteral("select fxj from tbl_Charge_UserSkjl"));
    }
    QStringList TakenOnce() const override
    {
        return {QStringLiteral("1|") + money::Format(m_total), money::Format(m_total)};
    }
    QString Stands() const override { return QStringLiteral("账单k1已经结账，不需要重新结账。"); }
    QString StandsOpenedAnew() const override { return QStringLiteral("上次不能确定是否保存的账单k1已经结账。"); }

private:
    void Settle() override { m_dialog->OnCheckout(); }

    double m_total = 0;
};

// Bill b1 checked out, 57.00 paid in cash, without a checkout serial yet.
void OldSettledBill(FrontDeskInstallation& desk)
{
    desk.Run(QStringLiteral("insert into tbl_Guest_KaiDan_Record (strKaiDanID, strBeiZhu, dtKaiDanTime, dtStopTime, "
                            "nRecordUserID, nJieZhangState, fjiesuanjine, fxiaofeijine, fXJ, fDJQ, fXYK, strsjdh, "
                            "fhyk, strhuiyuankakao, nshoukuanUserID, bjiezhang, fmenpiao) "
                            "values ('b1', '', ?, ?, 1, 1, 57, 0, 57, 0, 0, '', 0, '', 1, 1, 25)"),
             {kNow.addSecs(-7200), kNow.addSecs(-3600)});
}

// 结账修改 of settled bill b1's remark; changed: another remark typed.
class OldSettlementChange : public DialogPress {
public:
    QString Kind() const override { return QStringLiteral("oldchange"); }
    void Prepare(FrontDeskInstallation& desk) override { OldSettledBill(desk); }
    void CloseDialog() override { m_dialog.reset(); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgGkjzRep>();
        m_dialog->m_strBillId = QStringLiteral("b1");
        m_dialog->OnInitDialog();
        testsupport::AwaitOpeningReads(*m_dialog);
        testsupport::Type(*m_dialog, 1076, QStringLiteral("改"));
    }
    void Press(const std::function<void()>& arm) override
    {
        arm();
        m_dialog->OnOK();
    }
    bool Change() override { testsupport::Type(*m_dialog, 1076, QStringLiteral("再改")); return true; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strBeiZhu,fXJ from tbl_Guest_KaiDan_Record"))
               + desk.Rows(QStringLiteral("select fjiesuanjine,fxj from tbl_Charge_UserSkjl"));
    }
    QStringList TakenOnce() const override { return {"改|57.00", "57.00|57.00"}; }
    QStringList ChangedTakenToo() const override { return {"再改|57.00", "57.00|57.00"}; }
    QString Stands() const override { return QStringLiteral("账单b1的结账方式修改已经保存，不需要重新保存。"); }
    // Opened anew and pressed again: the remark reads so already, nothing changes.
    QStringList TakenAgainOpenedAnew() const override { return TakenOnce(); }

private:
    std::unique_ptr<CDlgGkjzRep> m_dialog;
};

// 结账修改 opened on bill b1, which takes its checkout serial as it opens;
// pressed again, the dialog is opened again on b1 (an opening is pressed
// once). Nothing to change: the serial is the bill's.
class OldSettlementSerial : public DialogPress {
public:
    QString Kind() const override { return QStringLiteral("oldserial"); }
    bool PressesAsItOpens() const override { return true; }
    QSet<QString> NumberTables() const override
    {
        return {QStringLiteral("tbl_jiezhangxuhaobiao"), QStringLiteral("tbl_jz_jzxhscb")};
    }
    void Prepare(FrontDeskInstallation& desk) override { OldSettledBill(desk); }
    void CloseDialog() override { m_dialog.reset(); }
    void OpenDialog(FrontDeskInstallation&) override {}
    void Press(const std::function<void()>& arm) override
    {
        m_dialog = std::make_unique<CDlgGkjzRep>();
        m_dialog->m_strBillId = QStringLiteral("b1");
        arm();
        m_dialog->OnInitDialog();
        testsupport::AwaitOpeningReads(*m_dialog);
    }
    bool Change() override { return false; }
    // The serials kept, the number taken last, and the serial shown (past
    // its date, the server's day).
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strKaiDanID,nPrintXuhao from tbl_jiezhangxuhaobiao"))
               + desk.Rows(QStringLiteral("select nxh from tbl_jz_jzxhScb"))
               + QStringList{m_dialog ? m_dialog->m_strSerialText.mid(8) : QString()};
    }
    QStringList TakenOnce() const override { return {"b1|1", "2", "000001"}; }
    QStringList ChangedTakenToo() const override { return TakenOnce(); }
    // The serial that stands is shown, nothing told.
    QString Stands() const override { return QString(); }

private:
    std::unique_ptr<CDlgGkjzRep> m_dialog;
};

// 冲值挂帐结帐 of a member's recharge of 100.00 put on account, in cash; changed: 60.00 cash and 40.00 by card.
class OldRechargeSettlement : public SettlementPress<CDlgCzgzjz> {
public:
    QString Kind() const override { return QStringLiteral("onaccountcharge"); }
    void Prepare(FrontDeskInstallation& desk) override
    {
        desk.Run(QStringLiteral("delete from tbl_System_User where nUserID=1"));
        desk.Run(QStringLiteral("insert into tbl_System_User (nUserID, strLoginName) values (1, '前台一')"));
        desk.Run(QStringLiteral("insert into tbl_Member_Manage (strMemberNumber, strMemberName, fRemainMoney, "
                                "fIntegral, iMemberGradeID) values ('G001', '张三', 0, 0, 0)"),
                 {}, desk.MemberDb());
        const int member =
            desk.Count(QStringLiteral("select nMemberID from tbl_Member_Manage where strMemberNumber='G001'"), {},
                       desk.MemberDb());
        desk.Run(QStringLiteral("insert into tbl_Member_Consume_Record (nMemberID, strMemberNumber, strMemberName, "
                                "strcz, fChangeMoney, fRemainMoney, dtConsumeTime, nUserID, strdlzh, strdm, "
                                "bguazhang, fxianjin, fxinyongka) values (?, '', '', '冲值', 100, 0, ?, 0, '', '', "
                                "1, 0, 0)"),
                 {member, kNow.addDays(-1)}, desk.MemberDb());
        m_record =
            desk.Count(QStringLiteral("select max(nMCR_RecordID) from tbl_Member_Consume_Record"), {}, desk.MemberDb());
    }
    void OpenDialog(FrontDeskInstallation&) override
    {
        CDlgCzgzjz& dialog = Make();
        dialog.m_nRecordId = m_record;
        dialog.OnInitDialog();
        testsupport::AwaitOpeningReads(dialog);
        Pay(QStringLiteral("100"), QStringLiteral("0"));
    }
    bool Change() override { Pay(QStringLiteral("60"), QStringLiteral("40")); return true; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        // The record is marked settled from the decision by the next list when its settlement's answer was lost.
        return desk.Rows(QStringLiteral("select fxj,fxyk from tbl_Charge_UserSkjl"))
               + desk.Rows(QStringLiteral("select count(*) from tbl_jz_Posting where strPostingToken like "
                                          "'onaccount-recharge:%'"));
    }
    QStringList TakenOnce() const override { return {"100.00|0.00", "1"}; }
    QString Stands() const override { return QStringLiteral("冲值挂账100.00元已经结账，不需要重新结账。"); }
    // Opened anew, the record is settled.
    QString StandsOpenedAnew() const override { return QStringLiteral("该账单已经结帐"); }

private:
    void Settle() override { m_dialog->OnOK(); }
    void Pay(const QString& cash, const QString& credit)
    {
        testsupport::Type(*m_dialog, 1087, cash);
        testsupport::Type(*m_dialog, 1036, credit);
    }

    int m_record = 0;
};

// ---- Bill edits of numbers -----------------------------------------------------------------

// 合并 of tag 002's bill into tag 001's; changed: tag 003 typed instead.
class BillEditMerge : public SettlementPress<CDlgCfhbzd> {
public:
    QString Kind() const override { return QStringLiteral("merge"); }
    void Prepare(FrontDeskInstallation& desk) override
    {
        for (const char* number : {"001", "002", "003"})
            m_bills << desk.CheckInTags({QString::fromLatin1(number)}, 1);
    }
    void OpenDialog(FrontDeskInstallation&) override
    {
        CDlgCfhbzd& dialog = Make();
        dialog.OnInitDialog();
        testsupport::AwaitOpeningReads(dialog);
        testsupport::Type(dialog, "1155", QStringLiteral("001"));
        testsupport::Type(dialog, "1156", QStringLiteral("002"));
    }
    bool Change() override { testsupport::Type(*m_dialog, "1156", QStringLiteral("003")); return true; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strkdh from tbl_jz_kdjl order by strkdh"))
               + desk.Rows(QStringLiteral("select strbhname,strkdh from tbl_jz_kdbhsyb order by strbhname"));
    }
    QStringList TakenOnce() const override
    {
        return {m_bills[0], m_bills[2], QStringLiteral("001|") + m_bills[0], QStringLiteral("002|") + m_bills[0],
                QStringLiteral("003|") + m_bills[2]};
    }
    QString Stands() const override { return QStringLiteral("002的账单并入001的账单已经办理，不需要重新办理。"); }
    // Opened anew, 003's bill is merged into 001's too.
    QStringList OtherTakenOpenedAnew() const override
    {
        return {m_bills[0], QStringLiteral("001|") + m_bills[0], QStringLiteral("002|") + m_bills[0],
                QStringLiteral("003|") + m_bills[0]};
    }
    // Opened anew and pressed again, it is refused: the two tags share a bill.
    QStringList TakenAgainOpenedAnew() const override { return TakenOnce(); }

private:
    void Settle() override { m_dialog->OnMerge(); }

    QStringList m_bills;
};

// 保存 of a split of tag 001 off the bill of 001, 002 and 003; changed: 002 chosen to go too.
class BillEditSplit : public SettlementPress<CDlgCffczd> {
public:
    QString Kind() const override { return QStringLiteral("split"); }
    void Prepare(FrontDeskInstallation& desk) override
    {
        m_bill = desk.CheckInTags({QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("003")}, 1);
    }
    void OpenDialog(FrontDeskInstallation&) override
    {
        CDlgCffczd& dialog = Make();
        dialog.OnInitDialog();
        testsupport::AwaitOpeningReads(dialog);
        QLineEdit* number = dialog.findChild<QLineEdit*>(QStringLiteral("1149"));
        number->setText(QStringLiteral("001"));
        emit number->textEdited(number->text());
        Go();
    }
    bool Change() override { Go(); return true; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select count(*) from tbl_jz_kdjl"))
               + desk.Rows(QStringLiteral("select strbhname, case when strkdh=? then 'old' else 'new' end "
                                          "from tbl_jz_kdbhsyb order by strbhname"),
                           {m_bill});
    }
    QStringList TakenOnce() const override { return {"2", "001|new", "002|old", "003|old"}; }
    QString Stands() const override { return QStringLiteral("账单%1的拆分已经办理，不需要重新办理。").arg(m_bill); }
    // Opened anew, 001 is on a bill of its own: no number of it left to choose.
    QString StandsOpenedAnew() const override { return QStringLiteral("请选择需要拆分的牌号"); }

private:
    void Settle() override { m_dialog->OnSave(); }
    // The first number still staying chosen to go.
    void Go()
    {
        QTreeWidget* stay = m_dialog->findChild<QTreeWidget*>(QStringLiteral("1159"));
        stay->setCurrentItem(stay->topLevelItem(0));
        stay->topLevelItem(0)->setSelected(true);
        m_dialog->OnMoveRight();
    }

    QString m_bill;
};

// 保存 of an agreement check-in (来宾登记 of the agreement desk) of tag 001; changed: tag 002 listed beside it.
class AgreementCheckIn : public SettlementPress<CDlgXylbdj> {
public:
    QString Kind() const override { return QStringLiteral("agreementcheckin"); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        Make();
        List(QStringLiteral("001"));
    }
    bool Change() override { List(QStringLiteral("002")); return true; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select nzdzt from tbl_jz_kdjl order by strkdh"))
               + desk.Rows(QStringLiteral("select strbhname,nfs from tbl_jz_kdbhsyb order by nkdbhsysy"))
               + desk.Rows(QStringLiteral("select strbhname from tbl_base_bhsz where nbhzt=1 order by strbhname"));
    }
    QStringList TakenOnce() const override { return {"0", "001|1", "001"}; }
    QString Stands() const override { return QStringLiteral("牌号001已经开单，不需要重新开单。"); }
    // Opened anew, tag 001 is in use: it is not listed again; 002 is checked in on a bill of its own.
    QString StandsOpenedAnew() const override { return QStringLiteral("该编号不可用，请重新输入"); }
    QStringList OtherTakenOpenedAnew() const override { return {"0", "0", "001|1", "002|1", "001", "002"}; }
    // The save takes the bill's number in a transaction of its own.
    int LostCommit() const override { return 2; }

private:
    void Settle() override { m_dialog->OnSave(); }
    void List(const QString& number)
    {
        m_dialog->findChild<QLineEdit*>(QStringLiteral("1149"))->setText(number);
        m_dialog->OnAdd();
    }
};

// 确定 of tag A01 (on bill w1) swapped for the free tag A02; changed: A03 typed instead.
class OldSwap : public SettlementPress<CDlgGenghuansp> {
public:
    QString Kind() const override { return QStringLiteral("oldswap"); }
    void Prepare(FrontDeskInstallation& desk) override
    {
        const int ticket = OldTicket(desk, 28);
        OldTag(desk, QStringLiteral("A01"), QStringLiteral("w1"), ticket);
        OldTag(desk, QStringLiteral("A02"), QString(), ticket);
        OldTag(desk, QStringLiteral("A03"), QString(), ticket);
    }
    void OpenDialog(FrontDeskInstallation&) override
    {
        CDlgGenghuansp& dialog = Make();
        testsupport::Type(dialog, 1034, QStringLiteral("A01"));
        testsupport::Type(dialog, 1035, QStringLiteral("A02"));
    }
    bool Change() override { testsupport::Type(*m_dialog, 1035, QStringLiteral("A03")); return true; }
    QStringList Rows(FrontDeskInstallation& desk) override { return OldTags(desk); }
    QStringList TakenOnce() const override { return {"A01|0|", "A02|1|w1", "A03|0|"}; }
    QString Stands() const override { return QStringLiteral("手牌A01换A02已经办理，不需要重新办理。"); }
    // Opened anew and pressed again, it is refused: A01 is free.
    QStringList TakenAgainOpenedAnew() const override { return TakenOnce(); }

private:
    void Settle() override { m_dialog->OnOK(); }
};

// 确定 of tag 001 registered anew in the sixth timing mode; changed: the fifth chosen.
class ReRegistration : public SettlementPress<CDlgCfcxdj> {
public:
    QString Kind() const override { return QStringLiteral("reregister"); }
    void Prepare(FrontDeskInstallation& desk) override { desk.CheckInTags({QStringLiteral("001")}, 1); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        CDlgCfcxdj& dialog = Make();
        dialog.OnInitDialog();
        testsupport::Type(dialog, "1144", QStringLiteral("001"));
        Mode(5);
    }
    bool Change() override { Mode(4); return true; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select strbhname,nztbz,nfs from tbl_jz_kdbhsyb order by nkdbhsysy"));
    }
    QStringList TakenOnce() const override { return {"001|1|1", "001|0|5"}; }
    QString Stands() const override { return QStringLiteral("001的重新登记已经办理，不需要重新办理。"); }
    // Opened anew, 001 is registered anew once more, in the fifth mode.
    QStringList OtherTakenOpenedAnew() const override { return {"001|1|1", "001|1|5", "001|0|4"}; }
    // Opened anew and pressed again, 001 is registered anew once more.
    QStringList TakenAgainOpenedAnew() const override { return {"001|1|1", "001|1|5", "001|0|5"}; }

private:
    void Settle() override { m_dialog->OnOK(); }
    void Mode(int index) { m_dialog->findChild<QComboBox*>(QStringLiteral("1151"))->setCurrentIndex(index); }
};

// 保存 of tag 001's record set to the fifth timing mode and 2 persons; changed: 3 persons.
class ModeAndPersons : public SettlementPress<CDlgCfghdjset> {
public:
    QString Kind() const override { return QStringLiteral("modepersons"); }
    void Prepare(FrontDeskInstallation& desk) override
    {
        desk.CheckInTags({QStringLiteral("001")}, 1);
        m_key = desk.Count(QStringLiteral("select nkdbhsysy from tbl_jz_kdbhsyb where strbhname='001'"));
    }
    void OpenDialog(FrontDeskInstallation&) override
    {
        CDlgCfghdjset& dialog = Make();
        dialog.m_nKey = m_key;
        dialog.OnInitDialog();
        testsupport::AwaitOpeningReads(dialog);
        dialog.findChild<QComboBox*>(QStringLiteral("1151"))->setCurrentIndex(4);
        testsupport::Type(dialog, "1224", QStringLiteral("2"));
    }
    bool Change() override { testsupport::Type(*m_dialog, "1224", QStringLiteral("3")); return true; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select nfs,nddrs from tbl_jz_kdbhsyb"));
    }
    QStringList TakenOnce() const override { return {"4|2"}; }
    QString Stands() const override { return QStringLiteral("类型和人数的更换已经保存，不需要重新保存。"); }
    QStringList OtherTakenOpenedAnew() const override { return {"4|3"}; }
    // Opened anew and pressed again: the record reads so already, nothing changes.
    QStringList TakenAgainOpenedAnew() const override { return TakenOnce(); }

private:
    void Settle() override { m_dialog->OnSave(); }

    int m_key = 0;
};

// 保存 of tag 001's record ended (结束) an hour after it began; changed: half an hour after.
class TimingSettings : public SettlementPress<CDlgCfjsset> {
public:
    QString Kind() const override { return QStringLiteral("timing"); }
    void Prepare(FrontDeskInstallation& desk) override
    {
        desk.CheckInTags({QStringLiteral("001")}, 1);
        desk.Run(QStringLiteral("update tbl_jz_kdbhsyb set dtkssj=? where strbhname='001'"), {kNow.addSecs(-7200)});
        m_key = desk.Count(QStringLiteral("select nkdbhsysy from tbl_jz_kdbhsyb where strbhname='001'"));
    }
    void OpenDialog(FrontDeskInstallation&) override
    {
        CDlgCfjsset& dialog = Make();
        dialog.m_nKey = m_key;
        dialog.OnInitDialog();
        testsupport::AwaitOpeningReads(dialog);
        dialog.findChild<QCheckBox*>(QStringLiteral("1237"))->setChecked(true);
        End(3600);
    }
    bool Change() override { End(1800); return true; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select nztbz,dtkssj,dtjssj from tbl_jz_kdbhsyb"));
    }
    QStringList TakenOnce() const override
    {
        return {QStringLiteral("1|%1|%2").arg(platform::FormatDateTime(kNow.addSecs(-7200)),
                                            platform::FormatDateTime(kNow.addSecs(-3600)))};
    }
    QString Stands() const override { return QStringLiteral("计时设置已经保存，不需要重新保存。"); }
    QStringList OtherTakenOpenedAnew() const override
    {
        return {QStringLiteral("1|%1|%2").arg(platform::FormatDateTime(kNow.addSecs(-7200)),
                                            platform::FormatDateTime(kNow.addSecs(-5400)))};
    }
    // Opened anew and pressed again: the record ends so already, nothing changes.
    QStringList TakenAgainOpenedAnew() const override { return TakenOnce(); }

private:
    void Settle() override { m_dialog->OnOK(); }
    // The end `seconds` after the start.
    void End(int seconds)
    {
        m_dialog->findChild<QDateTimeEdit*>(QStringLiteral("1126"))->setDateTime(kNow.addSecs(-7200 + seconds));
    }

    int m_key = 0;
};

// ---- The shop ----------------------------------------------------------------------------

// 结账 of a pack of chewing gum (3.50 in cash) in the sale's checkout;
// changed: a second pack scanned into the sale.
class ShopSalePackAdded : public DialogPress {
public:
    int VenueKind() const override { return 6; }
    QString Kind() const override { return QStringLiteral("shopsale"); }
    void CloseDialog() override { m_sale.reset(); }
    void OpenDialog(FrontDeskInstallation&) override
    {
        m_sale = std::make_unique<CDlgCsLbdj>();
        m_sale->OnInitDialog();
        testsupport::AwaitOpeningReads(*m_sale);
        Scan(QStringLiteral("1"));
    }
    void Press(const std::function<void()>& arm) override
    {
        platform::ModalScript modal;
        modal.On<CDlgCsLbjz>([&](CDlgCsLbjz& checkout) {
            checkout.OnInitDialog();
            testsupport::AwaitOpeningReads(checkout);
            if (m_bill.isEmpty())
                m_bill = checkout.m_strBillNo;
            testsupport::Type(checkout, "1140", money::Format(m_sale->m_fTotal));
            arm();
            checkout.OnCheckout();
            return checkout.result() == QDialog::Accepted ? IDOK : IDCANCEL;
        });
        m_sale->OnCheckout();
    }
    bool Change() override { Scan(QStringLiteral("1")); return true; }
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        return desk.Rows(QStringLiteral("select ffkje,fxj from tbl_jz_kdjl order by strkdh"))
               + desk.Rows(QStringLiteral("select strczlx,ffkje from tbl_jz_skjl order by nskjlsy"))
               + desk.Rows(QStringLiteral("select strxfxmname,fsm from tbl_jz_bkxfb order by nxfjlsy"))
               + desk.Rows(QStringLiteral("select nxfxmIndex,fsl,fsysl from tbl_kc_bdb order by nkcbdIndex"));
    }
    QStringList TakenOnce() const override
    {
        return {"3.50|3.50", "超市收银|3.50", "口香糖|1.00", "13|1.00|99.00"};
    }
    QStringList ChangedTakenToo() const override
    {
        return {"3.50|3.50",   "3.50|3.50",   "超市收银|3.50", "超市收银|3.50",
                "口香糖|1.00", "口香糖|1.00", "13|1.00|99.00", "13|1.00|98.00"};
    }
    // Opened anew, the pack is scanned again beside the second: a sale of two packs of its own.
    QStringList OtherTakenOpenedAnew() const override
    {
        return {"3.50|3.50",     "7.00|7.00",     "超市收银|3.50",  "超市收银|7.00",  "口香糖|1.00",
                "口香糖|1.00",   "口香糖|1.00",   "13|1.00|99.00", "13|1.00|98.00", "13|1.00|97.00"};
    }
    QString Stands() const override
    {
        return QStringLiteral("货款3.50元已经收取，记在账单%1上，不需要重新收取。").arg(m_bill);
    }
    // Opened anew, the same pack is the next customer's sale once pressed again.
    QStringList TakenAgainOpenedAnew() const override
    {
        return {"3.50|3.50",   "3.50|3.50",   "超市收银|3.50", "超市收银|3.50",
                "口香糖|1.00", "口香糖|1.00", "13|1.00|99.00", "13|1.00|98.00"};
    }

protected:
    // The gum's code, ended by Return, with `quantity` typed before it.
    void Scan(const QString& quantity)
    {
        m_sale->findChild<QLineEdit*>(QStringLiteral("1111"))->setText(quantity);
        m_sale->CodeEdit()->setPlainText(QStringLiteral("6901234567890\n"));
    }

    std::unique_ptr<CDlgCsLbdj> m_sale;
    QString m_bill;
};

// The same; changed: the line deleted and the next customer's two packs (7.00) scanned.
class ShopSaleNextCustomer : public ShopSalePackAdded {
public:
    bool Change() override {
        m_sale->List()->SetSelectionMark(0);
        m_sale->OnDelete();
        Scan(QStringLiteral("2"));
        return true;
    }
    QStringList ChangedTakenToo() const override
    {
        return {"3.50|3.50",   "7.00|7.00",   "超市收银|3.50", "超市收银|7.00",
                "口香糖|1.00", "口香糖|2.00", "13|1.00|99.00", "13|2.00|97.00"};
    }
    QStringList OtherTakenOpenedAnew() const override { return ChangedTakenToo(); }
};

// 结账 of the pack of chewing gum opens the sale's checkout, which takes
// the sale's bill number as it opens; closed without checking out. Pressed
// again, the checkout is opened again from the same sale. Nothing to
// change: the number is the sale's.
class ShopBillNumber : public ShopSalePackAdded {
public:
    QString Kind() const override { return QStringLiteral("shopbillno"); }
    bool PressesAsItOpens() const override { return true; }
    QString KeyRead() const override { return QStringLiteral("select strPostingKey from tbl_jz_Posting"); }
    QSet<QString> NumberTables() const override { return {QStringLiteral("tbl_jz_kdhscb")}; }
    void Press(const std::function<void()>& arm) override
    {
        platform::ModalScript modal;
        modal.On<CDlgCsLbjz>([&](CDlgCsLbjz& checkout) {
            arm();
            checkout.OnInitDialog();
            testsupport::AwaitOpeningReads(checkout);
            m_bill = checkout.m_strBillNo;
            return IDCANCEL;
        });
        m_sale->OnCheckout();
    }
    bool Change() override { return false; }
    // The number taken last, the numbers kept under their keys, and the
    // number shown, each past its date (the server's day).
    QStringList Rows(FrontDeskInstallation& desk) override
    {
        QStringList rows = desk.Rows(QStringLiteral("select strPostingKey from tbl_jz_Posting where strPostingToken "
                                                    "like 'billno:%' order by strPostingKey"))
                           << m_bill;
        for (QString& number : rows)
            number = number.right(8);
        return desk.Rows(QStringLiteral("select nxh from tbl_jz_kdhscb where nxt=6")) + rows;
    }
    QStringList TakenOnce() const override { return {"2", "06000001", "06000001"}; }
    QStringList ChangedTakenToo() const override { return TakenOnce(); }
    // A sale opened after a restart is a sale of its own: its checkout
    // takes the next number, the first kept once.
    QStringList TakenAfterRestart() const override { return {"3", "06000001", "06000002", "06000002"}; }
    // The number that stands is shown, nothing told.
    QString Stands() const override { return QString(); }
    // A sale opened after a restart is another sale: nothing of the first to press.
    QStringList TakenAgainOpenedAnew() const override { return {}; }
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
    // A kept key answering for another posting: another room and amount, the
    // next guest, a pack added, the next customer.
    Row<DeskDepositTake>("DeskDepositTake"),
    Row<DeskDepositNextGuest>("DeskDepositNextGuest"),
    Row<ShopSalePackAdded>("ShopSalePackAdded"),
    Row<ShopSaleNextCustomer>("ShopSaleNextCustomer"),
    Row<ShopBillNumber>("ShopBillNumber"),
    Row<ConsumptionOrder>("ConsumptionOrder"),
    Row<ConsumptionReturn>("ConsumptionReturn"),
    Row<ConsumptionTransfer>("ConsumptionTransfer"),
    Row<ConsumptionKind>("ConsumptionKind"),
    Row<OtherLine>("OtherLine"),
    Row<CopyConsumption>("CopyConsumption"),
    Row<TechnicianStart>("TechnicianStart"),
    Row<TechnicianChange>("TechnicianChange"),
    Row<CountUse>("CountUse"),
    Row<MonthUse>("MonthUse"),
    Row<Redemption>("Redemption"),
    Row<Recharge>("Recharge"),
    Row<CardPayment>("CardPayment"),
    Row<CountTopUp>("CountTopUp"),
    Row<MonthTopUp>("MonthTopUp"),
    Row<VirtualGrant>("VirtualGrant"),
    Row<MemberRecord>("MemberRecord"),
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
    Row<OldBossMark>("OldBossMark"),
    Row<OldBathFee>("OldBathFee"),
    Row<OldSplit>("OldSplit"),
    Row<OldMerge>("OldMerge"),
    Row<OldCheckout>("OldCheckout"),
    Row<OldSettlementChange>("OldSettlementChange"),
    Row<OldSettlementSerial>("OldSettlementSerial"),
    Row<OldRechargeSettlement>("OldRechargeSettlement"),
    Row<BillEditMerge>("BillEditMerge"),
    Row<BillEditSplit>("BillEditSplit"),
    Row<AgreementCheckIn>("AgreementCheckIn"),
    Row<OldSwap>("OldSwap"),
    Row<ReRegistration>("ReRegistration"),
    Row<ModeAndPersons>("ModeAndPersons"),
    Row<TimingSettings>("TimingSettings"),
};

// While it lives, once armed, every statement this thread runs that begins
// with `sql` fails as on a lost server session.
class KeyReadsFail {
public:
    // `anyThread`: on every thread, for a press made off the window's thread.
    explicit KeyReadsFail(QString sql, bool anyThread = false)
        : m_sql(std::move(sql))
        , m_owner(std::this_thread::get_id())
        , m_anyThread(anyThread)
    {
        m_previous = tablor::SetStatementObserver([this](const QString& text, const QVariantList&) {
            if (!m_armed || (!m_anyThread && std::this_thread::get_id() != m_owner) || !text.startsWith(m_sql))
                return;
            ++m_failed;
            throw CAdoError(tablor::ConnectionLostText(), QStringLiteral("08006"));
        });
    }
    ~KeyReadsFail() { tablor::SetStatementObserver(std::move(m_previous)); }
    KeyReadsFail(const KeyReadsFail&) = delete;
    KeyReadsFail& operator=(const KeyReadsFail&) = delete;

    void Arm() { m_armed = true; }
    int Failed() const { return m_failed; }

private:
    QString m_sql;
    std::thread::id m_owner;
    bool m_anyThread = false;
    std::atomic<bool> m_armed = false;
    std::atomic<int> m_failed = 0;
    tablor::StatementObserver m_previous;
};

// What the desk was told of a press found standing: it starts with
// `stands`, or is nothing where nothing is told (a number an opening took,
// shown as it stands).
void ExpectToldStands(const QString& told, const QString& stands)
{
    if (stands.isEmpty())
        EXPECT_EQ(told, QString());
    else
        EXPECT_TRUE(told.startsWith(stands)) << told.toStdString();
}

// Whether the workstation's record holds a press of `kind`.
bool Recorded(const QString& kind)
{
    for (const pressrecord::RecordedPress& press : pressrecord::Recorded())
        if (press.kind == kind)
            return true;
    return false;
}

// Another desk holding member 80001, as a long posting of its own does:
// its row on PostgreSQL, the member database on SQLite.
class MemberHeld {
public:
    MemberHeld(FrontDeskInstallation& desk, Engine engine)
    {
        if (engine == Engine::SQLite) {
            m_holder = std::make_unique<testsupport::SqliteDatabaseHolder>(desk.MemberConnectionString(), 30000);
            return;
        }
        EXPECT_EQ(m_db.Open(desk.MemberConnectionString()), 1);
        m_db.BeginTrans();
        CADORecordset rs(&m_db);
        EXPECT_TRUE(rs.Open(QStringLiteral("select nMemberID from tbl_Member_Manage where strMemberNumber='80001' "
                                           "for update")));
    }
    ~MemberHeld()
    {
        if (m_db.IsOpen()) {
            m_db.RollbackTrans();
            m_db.Close();
        }
    }
    MemberHeld(const MemberHeld&) = delete;
    MemberHeld& operator=(const MemberHeld&) = delete;

private:
    std::unique_ptr<testsupport::SqliteDatabaseHolder> m_holder;
    CADODatabase m_db;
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
        Configure();
        m_press->Open(m_desk);
        Told();
    }
    // The desk's settings the presses work with: no card reader, receipts to a file.
    void Configure()
    {
        CLobbixApp& app = m_desk.App();
        app.m_nMemberCardKind = 0;
        app.m_strCardReaderPort = m_desk.Folder() + QStringLiteral("/no-card-reader");
        m_desk.UseReceiptFile();
    }
    void TearDown() override
    {
        // The dialogs go before the installation.
        m_press.reset();
    }

    // Boxes told since the last call, as one text; a question (answered by
    // the script with its first button) tells nothing.
    QString Told()
    {
        QStringList told;
        for (const platform::RecordedMessageBox& box : m_boxes.Boxes())
            if ((box.type & 0xF) == MB_OK)
                told << box.text;
        m_boxes.Clear();
        return told.join(QLatin1Char('\n'));
    }
    // Presses with the commit's answer lost and every read of the key after
    // it failing, as on a session lost again: the desk is told the outcome
    // is not known.
    void PressNotKnown()
    {
        {
            KeyReadsFail keyReads(m_press->KeyRead(), m_press->PressesAsItOpens());
            m_press->Press([&] {
                tablor::testing::LoseCommitAnswer(m_press->LostCommit());
                keyReads.Arm();
            });
            EXPECT_GE(keyReads.Failed(), 1);
        }
        tablor::testing::ClearFaults();
        const QString told = Told();
        EXPECT_TRUE(told.startsWith(tablor::ConnectionLostOutcomeUnknownText())) << told.toStdString();
        // Written down on the workstation under the kind of its press series.
        EXPECT_TRUE(Recorded(m_press->Kind())) << m_press->Kind().toStdString();
    }

    FrontDeskInstallation m_desk;
    platform::MessageBoxScript m_boxes;
    std::unique_ptr<DialogPress> m_press;
};

TEST_P(PressedOnceTest, EveryTransactionThePressCommitsKeepsItsKey)
{
    testsupport::PostingKeyWatch watch(m_press->NumberTables());
    m_press->Press([] {});
    EXPECT_EQ(watch.Unkeyed(), std::vector<QString>{});
    EXPECT_GE(watch.Keyed(), 1);
    EXPECT_EQ(Told(), QString());
    EXPECT_EQ(m_press->Rows(m_desk), m_press->TakenOnce());
}

TEST_P(PressedOnceTest, PressedAgainAfterAnUnknownOutcomeItIsTakenOnceAndTheDeskToldWhatStands)
{
    PressNotKnown();
    m_press->Press([] {});
    const QString told = Told();
    ExpectToldStands(told, m_press->Stands());
    EXPECT_FALSE(told.contains(ChangedPressNotTakenText())) << told.toStdString();
    EXPECT_EQ(m_press->Rows(m_desk), m_press->TakenOnce());
}

TEST_P(PressedOnceTest, ChangedAfterAnUnknownOutcomeItIsNotTakenUntilPressedAgainThenTakenOnce)
{
    PressNotKnown();
    if (!m_press->Change())
        GTEST_SKIP() << "the press has nothing to change";
    m_press->Press([] {});
    const QString told = Told();
    EXPECT_TRUE(told.startsWith(m_press->Stands())) << told.toStdString();
    EXPECT_TRUE(told.contains(ChangedPressNotTakenText())) << told.toStdString();
    EXPECT_EQ(m_press->Rows(m_desk), m_press->TakenOnce());

    m_press->Press([] {});
    EXPECT_EQ(Told(), QString());
    EXPECT_EQ(m_press->Rows(m_desk), m_press->ChangedTakenToo());
}

// The same table pressed again after a busy look-up, a restart and in a
// dialog opened anew: a suite of its own, so its cases run beside the
// others'.
class PressedOnceAgainTest : public PressedOnceTest {};

// Another desk holds the member while the press is made again: a look-up
// that must finish a two-database posting's member side cannot, so nothing
// posts, the desk is told the earlier outcome is still being checked and
// the press stays written down; the next press, the member free, finds what
// stands. A look-up that only reads answers at once.
TEST_P(PressedOnceAgainTest, BusyAtTheLookUpNothingPostsAndTheEarlierPressStaysWrittenDown)
{
    PressNotKnown();
    {
        const testsupport::BusyWaitForTest bounds{300, 1000};
        const MemberHeld held(m_desk, std::get<0>(GetParam()));
        m_press->Press([] {});
    }
    const QString told = Told();
    if (m_press->BothDatabases()) {
        // The member side stays pending (its credit not given yet) until a look-up can end it.
        EXPECT_EQ(told, PreviousOutcomeUnknownText());
        EXPECT_TRUE(Recorded(m_press->Kind()));
        m_press->Press([] {});
        const QString then = Told();
        EXPECT_TRUE(then.startsWith(m_press->Stands())) << then.toStdString();
    } else {
        ExpectToldStands(told, m_press->Stands());
    }
    EXPECT_EQ(m_press->Rows(m_desk), m_press->TakenOnce());
    EXPECT_FALSE(Recorded(m_press->Kind()));
}

// Whether any dialog that stood when it was made has ended since.
class DialogsEnded {
public:
    DialogsEnded()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget))
                QObject::connect(dialog, &QDialog::finished, &m_watch, [this] { m_ended = true; });
    }
    bool Any() const { return m_ended; }

private:
    QObject m_watch;
    bool m_ended = false;
};

// The program started anew (its application object made again, both
// databases opened again) finds the press on the workstation's record. A
// dialog opened anew with the same content cannot know whether it is that
// posting entered again or another one: it is told what stands, when it
// was pressed and that this press took nothing, it stays open, and
// pressing again takes it. A bill settled once, or content the dialog
// opened anew no longer offers, is answered by what stands.
TEST_P(PressedOnceAgainTest, AfterARestartADialogOpenedAnewWithTheSameContentTakesItOnlyWhenPressedAgain)
{
    PressNotKnown();
    m_press->CloseDialog();
    m_desk.Restart();
    Configure();
    EXPECT_TRUE(Recorded(m_press->Kind()));
    m_press->OpenDialog(m_desk);
    const QStringList again = m_press->TakenAgainOpenedAnew();
    const DialogsEnded ended;
    m_press->Press([] {});
    const QString told = Told();
    EXPECT_FALSE(told.contains(ChangedPressNotTakenText())) << told.toStdString();
    EXPECT_EQ(m_press->Rows(m_desk), m_press->TakenAfterRestart());
    if (again.isEmpty()) {
        ExpectToldStands(told, m_press->StandsOpenedAnew());
        return;
    }
    EXPECT_TRUE(told.startsWith(QStringLiteral("上次不能确定是否保存的"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("（操作时间")
                              + (std::get<0>(GetParam()) == Engine::SQLite ? platform::FormatDateTime(kNow) : QString())))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("。这次没有记账。如果这是另一笔，请再操作一次。"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("不需要重新"))) << told.toStdString();
    EXPECT_FALSE(ended.Any());
    EXPECT_FALSE(Recorded(m_press->Kind()));
    m_press->Press([] {});
    Told();
    EXPECT_EQ(m_press->Rows(m_desk), again);
    EXPECT_FALSE(Recorded(m_press->Kind()));
}

// A dialog opened anew, the first content entered and changed: what stands
// and what this press did are told together, and each content is taken
// once; or, where the first press ended what the dialog acts on, nothing
// more is taken.
TEST_P(PressedOnceAgainTest, ADialogOpenedAnewWithOtherContentIsToldBothAndTakesItsOwnOnce)
{
    PressNotKnown();
    m_press->CloseDialog();
    m_press->OpenDialog(m_desk);
    if (!m_press->Change())
        GTEST_SKIP() << "the press has nothing to change";
    Told();
    m_press->Press([] {});
    const QString told = Told();
    const QStringList taken = m_press->OtherTakenOpenedAnew();
    EXPECT_FALSE(told.contains(QStringLiteral("不需要重新"))) << told.toStdString();
    if (taken.isEmpty()) {
        EXPECT_EQ(m_press->Rows(m_desk), m_press->TakenOnce());
    } else {
        EXPECT_TRUE(told.startsWith(QStringLiteral("上次不能确定是否保存的"))) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("这次的"))) << told.toStdString();
        EXPECT_TRUE(told.startsWith(m_press->BothToldOpenedAnew())) << told.toStdString();
        EXPECT_EQ(m_press->Rows(m_desk), taken);
        EXPECT_FALSE(Recorded(m_press->Kind()));
    }
}

INSTANTIATE_TEST_SUITE_P(Presses, PressedOnceTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()), ::testing::ValuesIn(kPresses)),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param)) + std::get<1>(info.param).name;
                         });
INSTANTIATE_TEST_SUITE_P(Presses, PressedOnceAgainTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()), ::testing::ValuesIn(kPresses)),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param)) + std::get<1>(info.param).name;
                         });

// The program started anew with its settings naming the same databases
// otherwise (the server by "localhost" and with an SSL mode, the SQLite
// folder through a link): the record knows them by what they are, and a
// dialog opened anew with the same content finds the earlier press and
// takes nothing. A few rows, one for each place a key is kept in.
class PressedOnceNamedOtherwiseTest : public PressedOnceTest {};

TEST_P(PressedOnceNamedOtherwiseTest, AfterARestartOnTheDatabasesNamedOtherwiseTheSameContentFindsTheEarlierPress)
{
    PressNotKnown();
    m_press->CloseDialog();
    const QString named = m_desk.Db()->Location();
    m_desk.Restart();
    const SpelledOtherwise spelled(std::get<0>(GetParam()), m_desk.MainConnectionString(),
                                   m_desk.MemberConnectionString());
    ASSERT_EQ(g_mainGlobal.InitGlobal(spelled.main), 1);
    ASSERT_EQ(g_memberGlobal.InitGlobal(spelled.member), 1);
    ASSERT_NE(m_desk.Db()->Location(), named);
    Configure();
    m_press->OpenDialog(m_desk);
    const QStringList again = m_press->TakenAgainOpenedAnew();
    m_press->Press([] {});
    const QString told = Told();
    EXPECT_FALSE(told.contains(ChangedPressNotTakenText())) << told.toStdString();
    EXPECT_EQ(m_press->Rows(m_desk), m_press->TakenAfterRestart());
    if (again.isEmpty())
        ExpectToldStands(told, m_press->StandsOpenedAnew());
    else
        EXPECT_TRUE(told.startsWith(QStringLiteral("上次不能确定是否保存的"))
                    && told.contains(QStringLiteral("这次没有记账")))
            << told.toStdString();
    EXPECT_FALSE(Recorded(m_press->Kind()));
}

// A deposit of 押金管理 (its key in the main database), a use of 次卡消费 (in
// the member journal), a recharge (a two-database posting).
const PressCase kPlacePresses[] = {
    Row<DeskDepositTake>("DeskDepositTake"),
    Row<CountUse>("CountUse"),
    Row<Recharge>("Recharge"),
};

INSTANTIATE_TEST_SUITE_P(Presses, PressedOnceNamedOtherwiseTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::ValuesIn(kPlacePresses)),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param)) + std::get<1>(info.param).name;
                         });

// 来宾登记's buttons press through series of their own: after a BOSS mark or
// a bath-fee type whose outcome was not known, 保存 of a tag added is no
// changed press of it. The registration is saved and nothing told; the
// earlier press stays written down for its own button.
class PressedBesideTest : public PressedOnceTest {};

TEST_P(PressedBesideTest, ASaveAfterAnUnknownTagPressIsSaved)
{
    PressNotKnown();
    CDlgLbdj& dialog = dynamic_cast<OldRegisteredTagPress&>(*m_press).Dialog();
    dialog.findChild<QLineEdit*>(QStringLiteral("1032"))->setText(QStringLiteral("A03"));
    dialog.OnAdd();
    dialog.OnOK();
    EXPECT_EQ(Told(), QString());
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select s.strSpName, s.nSpstate, b.strKaiDanID from tbl_Base_ShouPai s "
                                         "join tbl_Guest_KaiDan_bxlist b on b.ishoupaiid=s.ishoupaiid "
                                         "where s.strSpName='A03'")),
              QStringList{QStringLiteral("A03|1|r1")});
    EXPECT_TRUE(Recorded(m_press->Kind()));
}

const PressCase kTagPresses[] = {
    Row<OldBossMark>("OldBossMark"),
    Row<OldBathFee>("OldBathFee"),
};

INSTANTIATE_TEST_SUITE_P(Presses, PressedBesideTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()), ::testing::ValuesIn(kTagPresses)),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param)) + std::get<1>(info.param).name;
                         });

// The press series the front desk makes, read from the sources: the kinds
// written out where a series is made, however it is made, and the places
// that make one whose kind is not written there.
struct SeriesMade {
    QSet<QString> kinds;
    QStringList unread; // "file: what makes it"
};

SeriesMade ScanSeriesMade()
{
    static const QRegularExpression comment(QStringLiteral(R"re(//[^\n]*)re"));
    // A series made on the spot: a member's or a variable's initializer
    // ("PressSeries m_x{…}", "PressSeries x(…)", "PressSeries x = {…}"), a
    // temporary ("= PressSeries(…)") or one made on the heap
    // ("make_shared<PressSeries>(…)").
    static const QRegularExpression made(
        QStringLiteral(R"re(\bPressSeries\s*>?\s*(?:\w+\s*)?(?:=\s*)?[({]\s*([^)}]*))re"));
    // A member declared without its kind, given it by a constructor.
    static const QRegularExpression bare(QStringLiteral(R"re(\bPressSeries\s+(\w+)\s*;)re"));
    static const QRegularExpression literal(QStringLiteral(R"re(^QStringLiteral\("([a-z]+)"$)re"));
    static const QRegularExpression anyLiteral(QStringLiteral(R"re(QStringLiteral\("([a-z]+)"\))re"));
    QMap<QString, QString> texts; // file (from Lobbix/) -> its text without line comments
    const QString root = testsupport::SourceDir() + QStringLiteral("/Lobbix/");
    QDirIterator files(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            texts.insert(file.fileName().mid(root.size()), QString::fromUtf8(file.readAll()).remove(comment));
    }
    SeriesMade found;
    // What makes a series: its kind read, or the place noted.
    const auto given = [&](const QString& file, const QString& what, const QString& argument) {
        const QRegularExpressionMatch kind = literal.match(argument.trimmed());
        if (kind.hasMatch())
            found.kinds << kind.captured(1);
        else
            found.unread << file + QStringLiteral(": ") + what.simplified();
    };
    QSet<QString> bareMembers;
    for (auto text = texts.cbegin(); text != texts.cend(); ++text) {
        for (QRegularExpressionMatchIterator at = made.globalMatch(text.value()); at.hasNext();) {
            const QRegularExpressionMatch match = at.next();
            given(text.key(), match.captured(0), match.captured(1));
        }
        for (QRegularExpressionMatchIterator at = bare.globalMatch(text.value()); at.hasNext();)
            bareMembers << at.next().captured(1);
    }
    // A constructor's member initializer list: ": presses(…)", ", m_presses(…)".
    for (const QString& name : bareMembers) {
        const QRegularExpression init(QStringLiteral(R"re([:,]\s*\b%1\s*[({]\s*([^)}]*))re").arg(name));
        for (auto text = texts.cbegin(); text != texts.cend(); ++text)
            for (QRegularExpressionMatchIterator at = init.globalMatch(text.value()); at.hasNext();) {
                const QRegularExpressionMatch match = at.next();
                given(text.key(), match.captured(0), match.captured(1));
            }
    }
    // A member screen names its kind last in ": CMemberLookupDialog(…,
    // QStringLiteral("kind"))", before its constructor's body.
    for (const QString& text : texts) {
        for (qsizetype at = text.indexOf(QLatin1String(": CMemberLookupDialog(")); at >= 0;
             at = text.indexOf(QLatin1String(": CMemberLookupDialog("), at + 1)) {
            const QString call = text.mid(at, text.indexOf(QLatin1String("\n{"), at) - at);
            QString kind;
            for (QRegularExpressionMatchIterator lit = anyLiteral.globalMatch(call); lit.hasNext();)
                kind = lit.next().captured(1);
            if (!kind.isEmpty())
                found.kinds << kind;
        }
    }
    return found;
}

// Every kind of press a front-desk dialog makes has its row in the table.
// 夜间审核 presses as its dialog opens and has a test of its own
// (NightAuditKeysTest). The one series whose kind the scan cannot read
// where it is made is the member screens', given by each screen.
TEST(PressedOnceKindsTest, EveryKindOfPressOfTheDialogsHasARow)
{
    QSet<QString> rows;
    for (const PressCase& c : kPresses)
        rows << c.make()->Kind();
    const SeriesMade made = ScanSeriesMade();
    EXPECT_GE(made.kinds.size(), 40);
    EXPECT_EQ(made.unread, QStringList{QStringLiteral("members/MemberLookupDialog.cpp: , m_presses(pressKind")});
    for (const QString& kind : made.kinds)
        EXPECT_TRUE(rows.contains(kind) || kind == QLatin1String("nightaudit")) << "no row of " << kind.toStdString();
    for (const QString& kind : rows)
        EXPECT_TRUE(made.kinds.contains(kind)) << "a row of no dialog's kind: " << kind.toStdString();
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
    main.RunInTransaction([&] {
        tablor::Execute(main, QStringLiteral("update tbl_jz_kdjl set ndycs=coalesce(ndycs,0)+1 where strkdh=?"),
                        {QStringLiteral("B1")});
    });
    main.RunInTransaction([&] {
        tablor::Execute(main, QStringLiteral("update tbl_jz_kdjl set ndycs=ndycs-1 where strkdh=? and ndycs=?"),
                        {QStringLiteral("B1"), 2});
    });
    EXPECT_EQ(watch.Unkeyed(), std::vector<QString>{});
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
        OccupyRoom(m_desk, QStringLiteral("B1"), QStringLiteral("201"));
        OccupyRoom(m_desk, QStringLiteral("B2"), QStringLiteral("301"));
    }
    QStringList Rent()
    {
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
        tablor::testing::LoseCommitAnswer(1);
        CDlgShYjsh audit;
        audit.OnInitDialog();
        testsupport::AwaitOpeningReads(audit);
        tablor::testing::ClearFaults();
        EXPECT_EQ(watch.Unkeyed(), std::vector<QString>{});
        EXPECT_GE(watch.Keyed(), 1);
    }
    const QStringList rent = Rent();
    EXPECT_FALSE(rent.isEmpty());
    EXPECT_EQ(QSet<QString>(rent.begin(), rent.end()).size(), rent.size());

    CDlgShYjsh again;
    again.OnInitDialog();
    testsupport::AwaitOpeningReads(again);
    EXPECT_EQ(Rent(), rent);
    EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{});
}

INSTANTIATE_TEST_SUITE_P(Engines, NightAuditKeysTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         testsupport::EngineParamName);

} // namespace

namespace {

// Over a network of the test's own (PostgreSQL), on the road of the press's
// key (the main database's for 消费登记, the member database's for 次卡消费):
// the answer to the press's COMMIT dropped with the session, or never
// coming (silence) until the press gives it up, and the connection reset at
// the read of its key after it; then the desk presses again.
struct NetworkCase {
    const char* name;
    PressCase press;
    testsupport::PostgresProxy::Fault fault;
};

void PrintTo(const NetworkCase& c, std::ostream* os)
{
    *os << c.name;
}

class PressedOnceOverNetworkTest : public ::testing::TestWithParam<NetworkCase> {
protected:
    void SetUp() override
    {
        m_press = GetParam().press.make();
        testsupport::InstallationSetup setup;
        setup.engine = Engine::PostgreSQL;
        setup.venueKind = m_press->VenueKind();
        if (!m_desk.Make(setup, kNow))
            GTEST_SKIP() << "no PostgreSQL test cluster";
        m_desk.App().m_nMemberCardKind = 0;
        m_desk.App().m_strCardReaderPort = m_desk.Folder() + QStringLiteral("/no-card-reader");
        m_desk.UseReceiptFile();
        m_press->Open(m_desk);
        m_boxes.Clear();
        const bool member = m_press->KeyRead() == kMemberKeyRead;
        m_db = member ? m_desk.MemberDb() : m_desk.Db();
        m_proxy = std::make_unique<testsupport::PostgresProxy>(member ? m_desk.MemberConnectionString()
                                                                      : m_desk.MainConnectionString());
        ASSERT_EQ(m_db->Open(m_proxy->ConnectionString()), 1);
    }
    void TearDown() override
    {
        m_press.reset();
        if (m_proxy) {
            m_db->Close();
            m_proxy.reset();
        }
    }
    QString Told()
    {
        const std::vector<QString> texts = m_boxes.Texts();
        m_boxes.Clear();
        return QStringList(texts.begin(), texts.end()).join(QLatin1Char('\n'));
    }

    FrontDeskInstallation m_desk;
    platform::MessageBoxScript m_boxes;
    std::unique_ptr<DialogPress> m_press;
    CADODatabase* m_db = nullptr;
    std::unique_ptr<testsupport::PostgresProxy> m_proxy;
};

TEST_P(PressedOnceOverNetworkTest, ACommitWhoseAnswerTheNetworkLosesIsTakenOnce)
{
    using Fault = testsupport::PostgresProxy::Fault;
    {
        // A silent answer is given up within these bounds.
        const testsupport::BusyWaitForTest bounds{300, 1000};
        m_press->Press([&] {
            m_proxy->Arm(GetParam().fault, QStringLiteral("COMMIT"));
            m_proxy->Arm(Fault::Reset, m_press->KeyRead());
        });
    }
    EXPECT_EQ(m_proxy->Struck(), 2);
    const QString told = Told();
    EXPECT_TRUE(told.startsWith(tablor::ConnectionLostOutcomeUnknownText())) << told.toStdString();
    m_proxy->Resume();

    m_press->Press([] {});
    EXPECT_TRUE(Told().startsWith(m_press->Stands()));
    EXPECT_EQ(m_press->Rows(m_desk), m_press->TakenOnce());
}

const NetworkCase kNetworkCases[] = {
    {"ConsumptionOrderAnswerDropped", Row<ConsumptionOrder>("ConsumptionOrder"),
     testsupport::PostgresProxy::Fault::DropAnswer},
    {"ConsumptionOrderSilence", Row<ConsumptionOrder>("ConsumptionOrder"), testsupport::PostgresProxy::Fault::Silence},
    {"CountUseAnswerDropped", Row<CountUse>("CountUse"), testsupport::PostgresProxy::Fault::DropAnswer},
    {"CountUseSilence", Row<CountUse>("CountUse"), testsupport::PostgresProxy::Fault::Silence},
};

INSTANTIATE_TEST_SUITE_P(Network, PressedOnceOverNetworkTest, ::testing::ValuesIn(kNetworkCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
