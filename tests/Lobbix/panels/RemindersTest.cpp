// Reminders: their file, the reminder dialog, and the message panel's
// 1000-ms tick that lists those that fall due.

#include "PanelFixture.h"

#include <panels/ArchiveText.h>
#include <panels/DlgSjtx.h>
#include <panels/FormStat.h>
#include <panels/Reminders.h>

#include <platform/Gbk.h>
#include <platform/MessageBox.h>

#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

using paneltest::PanelFolder;

const QDateTime kT0(QDate(2026, 5, 1), QTime(9, 30, 0));

using testsupport::ReadFile;

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// "no|yyyy-MM-dd HH:mm:ss|text" per reminder of a file, in order.
QStringList FileRows(const QString& path)
{
    QStringList rows;
    for (const CReminderItem& item : CReminderList::Deserialize(ReadFile(path)))
        rows << item.m_strNo + QLatin1Char('|') + item.m_dtTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                    QLatin1Char('|') + item.m_strText;
    return rows;
}

TEST(ReminderFile, LayoutOfOneReminder)
{
    const QByteArray bytes =
        CReminderList::Serialize({CReminderItem(QStringLiteral("A1"), kT0, QStringLiteral("叫醒"))});
    QByteArray expected = QByteArray::fromHex("01000000" // count
                                              "00"       // reserved, empty
                                              "024131"); // "A1"
    expected += QByteArray::fromHex("13") + QByteArray("2026-05-01 09:30:00");
    expected += QByteArray::fromHex("04") + platform::ToGbk(QStringLiteral("叫醒"));
    EXPECT_EQ(bytes.toHex(' '), expected.toHex(' '));
}

class ReminderFileTest : public PanelFolder {};

TEST_F(ReminderFileTest, RoundTripKeepsOrderTextsAndTimes)
{
    const QString path = FilePath(QStringLiteral("myJsb.dat"));
    CReminderList list;
    list.Load(path); // missing: no reminders
    EXPECT_EQ(list.Count(), 0);
    list.Append(CReminderItem(QStringLiteral("301"), kT0, QStringLiteral("退房提醒")));
    list.Append(CReminderItem(QString(), kT0.addDays(1), QString()));
    list.Append(CReminderItem(QStringLiteral("长"), kT0.addSecs(59), QString(200, QChar(0x623F))));

    CReminderList back;
    back.Load(path);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.At(0).m_strNo, QStringLiteral("301"));
    EXPECT_EQ(back.At(0).m_strText, QStringLiteral("退房提醒"));
    EXPECT_EQ(back.At(0).m_dtTime, kT0);
    EXPECT_TRUE(back.At(1).m_strNo.isEmpty());
    EXPECT_TRUE(back.At(1).m_strText.isEmpty());
    EXPECT_EQ(back.At(2).m_dtTime, kT0.addSecs(59));
    EXPECT_EQ(back.At(2).m_strText, QString(200, QChar(0x623F)));
}

TEST_F(ReminderFileTest, EveryChangeIsOnDiskAtOnce)
{
    // Nothing waits for the program's end: a crash after any change loses nothing.
    const QString path = FilePath(QStringLiteral("myJsb.dat"));
    CReminderList list;
    list.Load(path);
    list.Append(CReminderItem(QStringLiteral("1"), kT0, QStringLiteral("a")));
    list.Append(CReminderItem(QStringLiteral("2"), kT0.addSecs(60), QStringLiteral("b")));
    EXPECT_EQ(FileRows(path), QStringList({QStringLiteral("1|2026-05-01 09:30:00|a"),
                                           QStringLiteral("2|2026-05-01 09:31:00|b")}));
    list.Replace(0, CReminderItem(QStringLiteral("1x"), kT0.addSecs(120), QStringLiteral("a2")));
    EXPECT_EQ(FileRows(path).front(), QStringLiteral("1x|2026-05-01 09:32:00|a2"));
    list.RemoveAt(1);
    EXPECT_EQ(FileRows(path), QStringList({QStringLiteral("1x|2026-05-01 09:32:00|a2")}));
    EXPECT_EQ(list.TakeDue(kT0.addSecs(121)).size(), 1u);
    EXPECT_TRUE(FileRows(path).isEmpty());
    EXPECT_EQ(ReadFile(path), QByteArray::fromHex("00000000"));
}

TEST_F(ReminderFileTest, DamagedFileKeepsWholeRemindersAndListsUnreadableTimes)
{
    const QString path = FilePath(QStringLiteral("myJsb.dat"));
    QByteArray bytes = CReminderList::Serialize(
        {CReminderItem(QStringLiteral("1"), kT0, QStringLiteral("a")),
         CReminderItem(QStringLiteral("2"), kT0, QStringLiteral("b"))});
    bytes.chop(1); // the second reminder's text is cut short
    bytes.replace(QByteArray("2026-05-01 09:30:00"), QByteArray("2026-13-45 99:99:99"));
    WriteFile(path, bytes);

    CReminderList list;
    list.Load(path);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.At(0).m_strNo, QStringLiteral("1"));
    EXPECT_FALSE(list.At(0).m_dtTime.isValid());
    // A time without a moment cannot be waited for: it is listed at once.
    EXPECT_EQ(list.TakeDue(kT0.addDays(-365)).size(), 1u);
}

// A file written full (as the 4 MiB limit allows about a million empty
// reminders) gives only the first kMaxItems; the list then takes no more.
TEST_F(ReminderFileTest, AFileAboveTheItemBoundKeepsTheFirstOnesOnly)
{
    const QString path = FilePath(QStringLiteral("myJsb.dat"));
    constexpr int kWritten = CReminderList::kMaxItems + 500;
    std::vector<CReminderItem> items;
    for (int i = 0; i < kWritten; ++i)
        items.emplace_back(QString::number(i), kT0.addSecs(i), QStringLiteral("t"));
    QByteArray bytes = CReminderList::Serialize(items);
    // The count claims far more than the file holds, as a crafted file would.
    bytes.replace(0, 4, QByteArray::fromHex("ffffff7f"));
    WriteFile(path, bytes);

    CReminderList list;
    list.Load(path);
    ASSERT_EQ(list.Count(), CReminderList::kMaxItems);
    EXPECT_EQ(list.At(0).m_strNo, QStringLiteral("0"));
    EXPECT_EQ(list.At(CReminderList::kMaxItems - 1).m_strNo, QString::number(CReminderList::kMaxItems - 1));

    EXPECT_FALSE(list.Append(CReminderItem(QStringLiteral("more"), kT0, QStringLiteral("x"))));
    EXPECT_EQ(list.Count(), CReminderList::kMaxItems);
    list.RemoveAt(0);
    EXPECT_TRUE(list.Append(CReminderItem(QStringLiteral("more"), kT0, QStringLiteral("x"))));
    EXPECT_EQ(FileRows(path).size(), CReminderList::kMaxItems);
    EXPECT_EQ(FileRows(path).last(), QStringLiteral("more|2026-05-01 09:30:00|x"));
}

// The message panel's tick, with the workstation clock in the test's hand.
class ReminderTickTest : public PanelFolder {
protected:
    std::unique_ptr<CFormStat> MakePanel()
    {
        FormStatSetup setup = paneltest::LoopbackSetup();
        setup.reminders = &m_reminders;
        setup.now = [this] { return m_now; };
        return std::make_unique<CFormStat>(nullptr, setup);
    }

    CReminderList m_reminders;
    QDateTime m_now = kT0;
};

TEST_F(ReminderTickTest, DueRemindersAreListedInTheSameTickAndLeaveTheFile)
{
    const QString path = FilePath(QStringLiteral("myJsb.dat"));
    WriteFile(path, CReminderList::Serialize({CReminderItem(QStringLiteral("8201"), kT0.addSecs(10),
                                                            QStringLiteral("叫醒服务")),
                                              CReminderItem(QStringLiteral("later"), kT0.addSecs(3600),
                                                            QStringLiteral("x")),
                                              CReminderItem(QString(), kT0.addSecs(10), QString())}));
    auto panel = MakePanel();
    EXPECT_EQ(panel->ReminderTimer()->interval(), 1000);
    EXPECT_TRUE(panel->ReminderTimer()->isActive());
    ASSERT_EQ(m_reminders.Count(), 3);

    m_now = kT0.addSecs(10); // not earlier than now yet
    panel->OnTimer();
    EXPECT_EQ(panel->MessageRows(), QStringList({QStringLiteral("接收信息记录")}));
    EXPECT_TRUE(panel->Announcer().PendingText().isEmpty());

    m_now = kT0.addSecs(11);
    panel->OnTimer();
    EXPECT_EQ(panel->MessageRows(), QStringList({QStringLiteral("接收信息记录"), QStringLiteral("8201:叫醒服务"),
                                                 QStringLiteral(":")}));
    EXPECT_EQ(panel->Announcer().PendingText(), QStringLiteral("Message"));
    EXPECT_EQ(FileRows(path), QStringList({QStringLiteral("later|2026-05-01 10:30:00|x")}));

    panel->OnTimer(); // listed once, then gone
    EXPECT_EQ(panel->MessageRows().size(), 3);
}

TEST_F(ReminderTickTest, AFullListFallingDueAtOnceShowsTheNewestRowsAndAnnouncesOnce)
{
    std::vector<CReminderItem> items;
    for (int i = 0; i < CReminderList::kMaxItems; ++i)
        items.emplace_back(QString::number(i), kT0.addSecs(i), QStringLiteral("t"));
    WriteFile(FilePath(QStringLiteral("myJsb.dat")), CReminderList::Serialize(items));
    auto panel = MakePanel();
    ASSERT_EQ(m_reminders.Count(), CReminderList::kMaxItems);

    m_now = kT0.addDays(1);
    panel->OnTimer();
    const QStringList rows = panel->MessageRows();
    ASSERT_EQ(rows.size(), CFormStat::kMaxMessageRows);
    EXPECT_EQ(rows.first(), QStringLiteral("接收信息记录"));
    // The heading stays; the newest reminders fill the rest, in order.
    const int first = CReminderList::kMaxItems - (CFormStat::kMaxMessageRows - 1);
    EXPECT_EQ(rows[1], QStringLiteral("%1:t").arg(first));
    EXPECT_EQ(rows.last(), QStringLiteral("%1:t").arg(CReminderList::kMaxItems - 1));
    EXPECT_EQ(panel->Announcer().PendingText(), QStringLiteral("Message"));
    EXPECT_EQ(m_reminders.Count(), 0);
    EXPECT_EQ(FileRows(FilePath(QStringLiteral("myJsb.dat"))), QStringList());
}

TEST_F(ReminderTickTest, NothingFallsDueWhileTheDialogIsOpen)
{
    WriteFile(FilePath(QStringLiteral("myJsb.dat")),
              CReminderList::Serialize({CReminderItem(QStringLiteral("1"), kT0.addDays(-1), QStringLiteral("a"))}));
    auto panel = MakePanel();
    m_app->m_bReminderDlgOpen = true;
    panel->OnTimer();
    EXPECT_EQ(panel->MessageRows().size(), 1);
    m_app->m_bReminderDlgOpen = false;
    panel->OnTimer();
    EXPECT_EQ(panel->MessageRows().last(), QStringLiteral("1:a"));
}

TEST_F(ReminderTickTest, PanelEndSetsTheExitFlagAndWritesTheRest)
{
    auto panel = MakePanel();
    m_reminders.Append(CReminderItem(QStringLiteral("9"), kT0.addDays(2), QStringLiteral("z")));
    CSpeechAnnouncer& announcer = panel->Announcer();
    panel->OnDestroy();
    EXPECT_TRUE(announcer.ExitSet());
    EXPECT_EQ(m_reminders.Count(), 0);
    EXPECT_EQ(FileRows(FilePath(QStringLiteral("myJsb.dat"))),
              QStringList({QStringLiteral("9|2026-05-03 09:30:00|z")}));
}

// The dialog, its file written at every step.
class ReminderDialogTest : public PanelFolder {
protected:
    void SetUp() override
    {
        PanelFolder::SetUp();
        m_reminders.Load(FilePath(QStringLiteral("myJsb.dat")));
        m_reminders.Append(CReminderItem(QStringLiteral("1"), kT0, QStringLiteral("a")));
        m_reminders.Append(CReminderItem(QStringLiteral("2"), kT0.addSecs(60), QStringLiteral("b")));
    }
    QStringList Rows(CDlgSjtx& dlg)
    {
        QStringList rows;
        for (int i = 0; i < dlg.List()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = dlg.List()->topLevelItem(i);
            rows << item->text(0) + QLatin1Char('|') + item->text(1) + QLatin1Char('|') + item->text(2);
        }
        return rows;
    }
    QStringList OnDisk() { return FileRows(FilePath(QStringLiteral("myJsb.dat"))); }

    CReminderList m_reminders;
    QDateTime m_now = kT0.addDays(1);
};

TEST_F(ReminderDialogTest, ShowsTheListWithEditingOff)
{
    CDlgSjtx dlg(nullptr, &m_reminders, [this] { return m_now; });
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("事件提醒"));
    EXPECT_EQ(Rows(dlg), QStringList({QStringLiteral("1|2026-05-01 09:30:00|a"),
                                      QStringLiteral("2|2026-05-01 09:31:00|b")}));
    const QTreeWidgetItem* header = dlg.List()->headerItem();
    EXPECT_EQ(header->text(0), QStringLiteral("编号"));
    EXPECT_EQ(header->text(1), QStringLiteral("时间"));
    EXPECT_EQ(header->text(2), QStringLiteral("事件"));
    EXPECT_EQ(dlg.List()->columnWidth(2), 350);
    EXPECT_TRUE(dlg.Button(1067)->isEnabled());
    EXPECT_FALSE(dlg.Button(1193)->isEnabled());
    EXPECT_FALSE(dlg.findChild<QWidget*>(QStringLiteral("1144"))->isEnabled());
}

TEST_F(ReminderDialogTest, UpdateAndDeleteWantASelectedRow)
{
    platform::MessageBoxScript boxes;
    CDlgSjtx dlg(nullptr, &m_reminders, [this] { return m_now; });
    dlg.OnUpdate();
    dlg.OnDelete();
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("请选择需要更新的项目"));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(boxes.Boxes()[1].text, QStringLiteral("请选择需要删除的项目"));
    EXPECT_EQ(m_reminders.Count(), 2);
}

TEST_F(ReminderDialogTest, AddUpdateDeleteReachTheFileAtOnce)
{
    platform::MessageBoxScript boxes;
    CDlgSjtx dlg(nullptr, &m_reminders, [this] { return m_now; });

    dlg.OnAdd();
    EXPECT_EQ(dlg.m_nEditIndex, CDlgSjtx::kNewReminder);
    EXPECT_EQ(dlg.m_dtTime, m_now);
    EXPECT_TRUE(dlg.Button(1193)->isEnabled());
    EXPECT_FALSE(dlg.Button(1067)->isEnabled());
    dlg.m_strNo = QStringLiteral("3");
    dlg.m_dtTime = kT0.addSecs(-60);
    dlg.m_strText = QStringLiteral("新事件");
    dlg.UpdateData(false);
    dlg.OnSave();
    EXPECT_EQ(OnDisk().last(), QStringLiteral("3|2026-05-01 09:29:00|新事件"));
    EXPECT_EQ(Rows(dlg).last(), QStringLiteral("3|2026-05-01 09:29:00|新事件"));
    EXPECT_TRUE(dlg.m_strNo.isEmpty());
    EXPECT_EQ(dlg.m_dtTime, m_now);
    EXPECT_TRUE(dlg.Button(1067)->isEnabled());

    dlg.SelectRow(0);
    dlg.OnUpdate();
    EXPECT_EQ(dlg.m_nEditIndex, 0);
    EXPECT_EQ(dlg.m_strText, QStringLiteral("a"));
    dlg.m_strText = QStringLiteral("a改");
    dlg.UpdateData(false);
    dlg.OnSave();
    EXPECT_EQ(m_reminders.Count(), 3);
    EXPECT_EQ(OnDisk().first(), QStringLiteral("1|2026-05-01 09:30:00|a改"));
    EXPECT_EQ(Rows(dlg).first(), QStringLiteral("1|2026-05-01 09:30:00|a改"));

    dlg.SelectRow(1);
    dlg.OnDelete();
    EXPECT_EQ(OnDisk(), QStringList({QStringLiteral("1|2026-05-01 09:30:00|a改"),
                                     QStringLiteral("3|2026-05-01 09:29:00|新事件")}));
    EXPECT_EQ(Rows(dlg).size(), 2);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ReminderDialogTest, AddingBeyondTheBoundIsRefusedWithAMessage)
{
    std::vector<CReminderItem> full(m_reminders.Items());
    full.resize(CReminderList::kMaxItems, CReminderItem(QStringLiteral("f"), kT0, QStringLiteral("f")));
    WriteFile(FilePath(QStringLiteral("myJsb.dat")), CReminderList::Serialize(full));
    m_reminders.Load(FilePath(QStringLiteral("myJsb.dat")));
    platform::MessageBoxScript boxes;
    CDlgSjtx dlg(nullptr, &m_reminders, [this] { return m_now; });
    dlg.OnAdd();
    dlg.m_strNo = QStringLiteral("over");
    dlg.UpdateData(false);
    dlg.OnSave();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("提醒事件已达2000条，请先删除不再需要的提醒"));
    EXPECT_EQ(m_reminders.Count(), CReminderList::kMaxItems);
    EXPECT_EQ(Rows(dlg).size(), CReminderList::kMaxItems);
    EXPECT_EQ(OnDisk().size(), CReminderList::kMaxItems);
    EXPECT_EQ(dlg.m_strNo, QStringLiteral("over")); // still there to save once room is made
}

TEST_F(ReminderDialogTest, AbandonStoresNothing)
{
    CDlgSjtx dlg(nullptr, &m_reminders, [this] { return m_now; });
    dlg.OnAdd();
    dlg.m_strNo = QStringLiteral("x");
    dlg.UpdateData(false);
    dlg.OnAbandon();
    EXPECT_EQ(m_reminders.Count(), 2);
    EXPECT_EQ(OnDisk().size(), 2);
    EXPECT_TRUE(dlg.m_strNo.isEmpty());
    EXPECT_FALSE(dlg.Button(1193)->isEnabled());
}

TEST_F(ReminderDialogTest, AReminderSavedInThePastIsListedAtTheFirstTickAfterTheDialog)
{
    {
        CDlgSjtx dlg(nullptr, &m_reminders, [this] { return m_now; });
        m_app->m_bReminderDlgOpen = true;
        dlg.OnAdd();
        dlg.m_strNo = QStringLiteral("p");
        dlg.m_dtTime = m_now.addSecs(-3600);
        dlg.m_strText = QStringLiteral("past");
        dlg.UpdateData(false);
        dlg.OnSave();
        m_app->m_bReminderDlgOpen = false;
    }
    FormStatSetup setup = paneltest::LoopbackSetup();
    CReminderList programList; // the panel loads what the dialog wrote
    setup.reminders = &programList;
    setup.now = [this] { return m_now; };
    CFormStat panel(nullptr, setup);
    panel.OnTimer();
    EXPECT_EQ(panel.MessageRows().mid(1),
              QStringList({QStringLiteral("1:a"), QStringLiteral("2:b"), QStringLiteral("p:past")}));
}

} // namespace
