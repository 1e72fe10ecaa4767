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

#include <DatabaseHolder.h>
#include <DatabaseTest.h>
#include <PostgresProxy.h>
#include <TestSupport.h>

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
#include <technicians/DlgGhjs.h>
#include <technicians/DlgJsszQd.h>
#include <technicians/TechnicianQueue.h>

#include <money/PressSeries.h>

#include <Tablor/AdoError.h>
#include <Tablor/FaultInjection.h>

#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>

#include <common/ControlLibrary.h>

#include <QLineEdit>
#include <QTreeWidget>

#include <platform/ResultList.h>
#include <platform/RowList.h>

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
    // Opens the dialog (and whatever must stand before it) and enters what the press posts.
    virtual void Open(FrontDeskInstallation& desk) = 0;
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
    // The commit whose answer is lost: a two-database posting's second
    // (the main side's) decides it.
    virtual int LostCommit() const { return 1; }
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
    void Open(FrontDeskInstallation& desk) override
    {
        m_bill = desk.CheckInTags({QStringLiteral("001")}, 2);
        OpenMore(desk);
        m_dialog = std::make_unique<CDlgXiaofeidengji>();
        m_dialog->m_strNumber = QStringLiteral("001");
        m_dialog->OnInitDialog();
        for (const auto& [item, quantity] : {std::pair{kGreenTea, "2"}, std::pair{kFruitPlate, "1"}}) {
            Type(*m_dialog, "1033", QString::fromLatin1(quantity));
            m_dialog->OnItemPicked(item);
        }
        m_dialog->OnConfirm();
        m_dialog->OnOpenBill();
        EXPECT_EQ(m_dialog->RowCount(), 2);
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
    platform::ModalScript m_modal;
    std::unique_ptr<CDlgXiaofeidengji> m_dialog;
};

// 退单 of the tea; changed: of the fruit plate.
class ConsumptionReturn : public ConsumptionLinePress {
public:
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

protected:
    void PressOn(CDlgXiaofeidengji& dialog) override { dialog.OnReturn(); }
};

// 转单 of the tea to tag 002; changed: of the fruit plate.
class ConsumptionTransfer : public ConsumptionLinePress {
public:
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

protected:
    void OpenMore(FrontDeskInstallation& desk) override { m_target = desk.CheckInTags({QStringLiteral("002")}, 2); }
    void PressOn(CDlgXiaofeidengji& dialog) override { dialog.OnTransfer(); }

private:
    QString m_target;
};

// 修改类型 of the tea to a gift; changed: of the fruit plate.
class ConsumptionKind : public ConsumptionLinePress {
public:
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

protected:
    void PressOn(CDlgXiaofeidengji& dialog) override { dialog.OnChangeKind(); }
};

// ---- 其它消费, 消费复制, 技师上钟 ----------------------------------------------------------------

// 保存 of a towel, 25.00, on tag 001; changed: its price typed as 30.
class OtherLine : public DialogPress {
public:
    void Open(FrontDeskInstallation& desk) override
    {
        m_bill = desk.CheckInTags({QStringLiteral("001")}, 2);
        m_dialog = std::make_unique<CDlgWupinpeichang>();
        m_dialog->OnInitDialog();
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

private:
    QString m_bill;
    std::unique_ptr<CDlgWupinpeichang> m_dialog;
};

// 确定 of the lines of tag 001 (a towel) copied onto tag 002; changed: onto tag 003.
class CopyConsumption : public DialogPress {
public:
    void Open(FrontDeskInstallation& desk) override
    {
        for (const char* tag : {"001", "002", "003"})
            desk.CheckInTags({QString::fromLatin1(tag)}, 2);
        desk.Run(QStringLiteral("insert into tbl_jz_bkxfb (nlxbh, strbhname, strkdh, nbhIndex, nxfxmIndex, strxfxmname, "
                                "fjg, fsm, dtjlsj, nzs, nzhindex, strdlzh, nxtlbIndex, fxfzkl) select 0, strbhname, "
                                "strkdh, nbhIndex, 0, '毛巾', 25, 1, ?, 0, 1, 'admin', 2, 1 from tbl_base_bhsz "
                                "where strbhname='001' and nxtlbIndex=2"),
                 {kNow});
        m_dialog = std::make_unique<CDlgXfCopy>();
        m_dialog->m_strSource = QStringLiteral("001");
        m_dialog->OnInitDialog();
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

private:
    std::unique_ptr<CDlgXfCopy> m_dialog;
};

// A foot massage picked for tag 001 by technician 01; changed: by technician 03.
class TechnicianStart : public DialogPress {
public:
    void Open(FrontDeskInstallation& desk) override
    {
        desk.CheckInTags({QStringLiteral("001")}, 2);
        for (const char* technician : {"01", "03"})
            EXPECT_EQ(technicians::CheckIn(*desk.Db(), QString::fromLatin1(technician)).outcome, TechnicianOutcome::Done);
        m_dialog = std::make_unique<CDlgJsszQd>();
        m_dialog->OnInitDialog();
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

private:
    std::unique_ptr<CDlgJsszQd> m_dialog;
};

// 更换技师 of technician 01's foot massage on tag 001 to technician 03;
// changed: 03's to 02, which the first press leaves serving.
class TechnicianChange : public DialogPress {
public:
    void Open(FrontDeskInstallation& desk) override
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
    void Open(FrontDeskInstallation& desk) override
    {
        Prepare(desk);
        m_dialog = std::make_unique<Dialog>();
        m_dialog->OnInitDialog();
        Type(*m_dialog, NumberEdit(), QStringLiteral("80001"));
        m_dialog->LoadMember();
        EXPECT_TRUE(m_dialog->MemberLoaded());
        Enter();
    }

protected:
    virtual const char* NumberEdit() const { return "1061"; }
    virtual void Prepare(FrontDeskInstallation&) {}
    virtual void Enter() {}

    platform::ModalScript m_modal;
    std::unique_ptr<Dialog> m_dialog;
};

// 次卡消费 of 3 uses of 10; changed: 2 uses.
class CountUse : public CardDialogPress<CDlgHyCkxf> {
public:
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
    int LostCommit() const override { return 2; }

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

protected:
    void Enter() override { Type(*m_dialog, "1059", QStringLiteral("30")); }
};

// 次卡充值 of 10 uses for 100.00 in cash; changed: 5 uses for the same.
class CountTopUp : public CardDialogPress<CDlgHyCscz> {
public:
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
    void Open(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgHqjflr>();
        m_dialog->m_strMemberNumber = QStringLiteral("80001");
        m_dialog->OnInitDialog();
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
    void Open(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgMemberXncz>();
        m_dialog->OnInitDialog();
        m_dialog->OnQuery();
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

private:
    QString m_amount = QStringLiteral("60");
    platform::ModalScript m_modal;
    std::unique_ptr<CDlgMemberXncz> m_dialog;
};

// 会员管理's 保存 of member 80001 with its points typed as 150 (of 120);
// changed: typed as 160.
class MemberRecord : public DialogPress {
public:
    void Open(FrontDeskInstallation&) override
    {
        m_dialog = std::make_unique<CDlgMemmage>();
        m_dialog->OnInitDialog();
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
    QString KeyRead() const override { return kMemberKeyRead; }

private:
    std::unique_ptr<CDlgMemmage> m_dialog;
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
};

// While it lives, once armed, every statement this thread runs that begins
// with `sql` fails as on a lost server session.
class KeyReadsFail {
public:
    explicit KeyReadsFail(QString sql)
        : m_sql(std::move(sql))
        , m_owner(std::this_thread::get_id())
    {
        m_previous = tablor::SetStatementObserver([this](const QString& text, const QVariantList&) {
            if (!m_armed || std::this_thread::get_id() != m_owner || !text.startsWith(m_sql))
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
    bool m_armed = false;
    int m_failed = 0;
    tablor::StatementObserver m_previous;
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
    // Presses with the commit's answer lost and every read of the key after
    // it failing, as on a session lost again: the desk is told the outcome
    // is not known.
    void PressNotKnown()
    {
        {
            KeyReadsFail keyReads(m_press->KeyRead());
            m_press->Press([&] {
                tablor::testing::LoseCommitAnswer(m_press->LostCommit());
                keyReads.Arm();
            });
            EXPECT_GE(keyReads.Failed(), 1);
        }
        tablor::testing::ClearFaults();
        const QString told = Told();
        EXPECT_TRUE(told.startsWith(tablor::ConnectionLostOutcomeUnknownText())) << told.toStdString();
    }

    FrontDeskInstallation m_desk;
    platform::MessageBoxScript m_boxes;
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
    m_press->Press([] {});
    EXPECT_TRUE(Told().startsWith(m_press->Stands()));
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
