// Reminders: their file, the reminder dialog, and the message panel's
// 1000-ms tick that lists those that fall due.

#include "PanelFixture.h"

#include <OtherUser.h>

#include <panels/ArchiveText.h>
#include <panels/DlgSjtx.h>
#include <panels/FormStat.h>
#include <panels/Reminders.h>

#include <platform/Gbk.h>
#include <platform/MessageBox.h>
#include <platform/ProgramFiles.h>

#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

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

// Asked for the newest few, a tick still takes every due reminder away.
TEST_F(ReminderFileTest, TakingTheNewestDueStillTakesEveryDueReminder)
{
    const QString path = FilePath(QStringLiteral("myJsb.dat"));
    std::vector<CReminderItem> items;
    for (int i = 0; i < 10; ++i)
        items.emplace_back(QString::number(i), i == 4 ? kT0.addDays(1) : kT0, QStringLiteral("t"));
    WriteFile(path, CReminderList::Serialize(items));
    CReminderList list;
    list.Load(path);
    const std::vector<CReminderItem> due = list.TakeDue(kT0.addSecs(1), 3);
    ASSERT_EQ(due.size(), 3u);
    EXPECT_EQ(due[0].m_strNo, QStringLiteral("7"));
    EXPECT_EQ(due[2].m_strNo, QStringLiteral("9"));
    EXPECT_EQ(FileRows(path), QStringList{QStringLiteral("4|2026-05-02 09:30:00|t")});
    EXPECT_TRUE(list.TakeDue(kT0.addSecs(2), 0).empty());
    EXPECT_EQ(list.Count(), 1);
}

// A file above the list's bound (one carried over from an older
// installation, or crafted) keeps every reminder: the first kMaxItems are
// listed, the rest wait in the file in order and move up as room is made.
TEST_F(ReminderFileTest, AFileAboveTheItemBoundKeepsEveryReminder)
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
    EXPECT_EQ(list.Waiting(), 500);
    EXPECT_EQ(list.Total(), kWritten);
    EXPECT_TRUE(list.IsFull());
    EXPECT_EQ(list.At(0).m_strNo, QStringLiteral("0"));
    EXPECT_EQ(list.At(CReminderList::kMaxItems - 1).m_strNo, QString::number(CReminderList::kMaxItems - 1));

    EXPECT_EQ(list.Append(CReminderItem(QStringLiteral("more"), kT0, QStringLiteral("x"))),
              CReminderList::Change::ListFull);
    EXPECT_EQ(list.Count(), CReminderList::kMaxItems);
    // A deleted reminder makes room for the first one waiting.
    list.RemoveAt(0);
    EXPECT_EQ(list.Count(), CReminderList::kMaxItems);
    EXPECT_EQ(list.Waiting(), 499);
    EXPECT_EQ(list.At(CReminderList::kMaxItems - 1).m_strNo, QString::number(CReminderList::kMaxItems));
    EXPECT_EQ(list.Append(CReminderItem(QStringLiteral("more"), kT0, QStringLiteral("x"))),
              CReminderList::Change::ListFull);
    const QStringList rows = FileRows(path);
    ASSERT_EQ(rows.size(), kWritten - 1);
    EXPECT_EQ(rows.first(), QStringLiteral("1|2026-05-01 09:30:01|t"));
    EXPECT_EQ(rows.last(), QStringLiteral("%1|%2|t").arg(kWritten - 1).arg(
                               kT0.addSecs(kWritten - 1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    // The count now says what the file holds.
    EXPECT_EQ(ReadFile(path).left(4), QByteArray::fromHex("c3090000"));
    list.Release();
    EXPECT_EQ(FileRows(path), rows);
}

// Files above the bound, as the venues met them: every reminder survives
// the panel's start and end (the program's start and exit), in order, and
// the clerk is told once how many there are and that the list is full.
struct OversizeFile {
    const char* name;
    int reminders;
};

void PrintTo(const OversizeFile& c, std::ostream* out)
{
    *out << c.name;
}

class OversizeReminderFileTest : public PanelFolder, public ::testing::WithParamInterface<OversizeFile> {};

TEST_P(OversizeReminderFileTest, EveryReminderSurvivesThePanelAndTheClerkIsToldOnce)
{
    const QString path = FilePath(QStringLiteral("myJsb.dat"));
    std::vector<CReminderItem> items;
    for (int i = 0; i < GetParam().reminders; ++i)
        items.emplace_back(QString::number(i), kT0.addDays(1).addSecs(i), QStringLiteral("事件%1").arg(i));
    const QByteArray written = CReminderList::Serialize(items);
    WriteFile(path, written);

    platform::MessageBoxScript boxes;
    CReminderList reminders;
    FormStatSetup setup = paneltest::LoopbackSetup();
    setup.reminders = &reminders;
    setup.now = [] { return kT0; }; // nothing falls due
    auto panel = std::make_unique<CFormStat>(nullptr, setup);
    EXPECT_EQ(reminders.Count(), std::min(GetParam().reminders, CReminderList::kMaxItems));
    EXPECT_EQ(reminders.Total(), GetParam().reminders);
    panel->OnTimer();
    panel->OnTimer();
    if (GetParam().reminders > CReminderList::kMaxItems) {
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_TRUE(boxes.Boxes()[0].notice); // the start goes on
        EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("提示"));
        EXPECT_EQ(boxes.Boxes()[0].text, CReminderList::FullListText(GetParam().reminders));
        EXPECT_TRUE(boxes.Boxes()[0].text.contains(QString::number(GetParam().reminders)));
        EXPECT_TRUE(boxes.Boxes()[0].text.contains(QStringLiteral("列表已满")));
    } else {
        EXPECT_TRUE(boxes.Boxes().empty());
    }
    panel->OnDestroy();
    EXPECT_EQ(ReadFile(path), written);

    // And the next start finds them all again.
    CReminderList again;
    again.Load(path);
    EXPECT_EQ(again.Total(), GetParam().reminders);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OversizeReminderFileTest,
                         ::testing::Values(OversizeFile{"atTheBound", CReminderList::kMaxItems},
                                           OversizeFile{"oneAbove", CReminderList::kMaxItems + 1},
                                           OversizeFile{"twoAndAHalfThousand", 2500},
                                           OversizeFile{"tenThousand", 10000}),
                         [](const ::testing::TestParamInfo<OversizeFile>& info) { return info.param.name; });

// A file the programs refuse at start-up (larger than they read) is left as
// it is: writing the empty list over it would lose every reminder. A
// reminder added meanwhile could never be saved, so it is refused at once.
TEST_F(ReminderFileTest, ARefusedFileIsNeverWrittenOver)
{
    const QString path = FilePath(QStringLiteral("myJsb.dat"));
    QByteArray big = CReminderList::Serialize({CReminderItem(QStringLiteral("1"), kT0, QStringLiteral("a"))});
    big.append(QByteArray(platform::kProgramDataFileLimit, 'x'));
    WriteFile(path, big);
    platform::MessageBoxScript boxes;
    CReminderList list;
    list.Load(path);
    EXPECT_EQ(list.Total(), 0);
    EXPECT_EQ(boxes.Boxes().size(), 1u); // the refusal, named
    EXPECT_EQ(list.Append(CReminderItem(QStringLiteral("2"), kT0, QStringLiteral("b"))),
              CReminderList::Change::FileKept);
    EXPECT_EQ(list.Total(), 0);
    EXPECT_FALSE(list.Save());
    list.Release();
    EXPECT_EQ(ReadFile(path), big);
}

// What is written is read back whole at the next start: a change that
// would make the file larger than the programs read is refused.
TEST_F(ReminderFileTest, AChangeThatWouldOutgrowTheFileLimitIsRefused)
{
    const QString path = FilePath(QStringLiteral("myJsb.dat"));
    // The list full of empty reminders, and enough waiting ones that the
    // file lacks only twelve bytes of the limit.
    const qint32 count = static_cast<qint32>((platform::kProgramDataFileLimit - 4 - 12) / 4);
    QByteArray bytes;
    panels::WriteArchiveInt32(bytes, count);
    bytes.append(QByteArray(count * 4, '\0'));
    ASSERT_EQ(bytes.size(), platform::kProgramDataFileLimit - 12);
    WriteFile(path, bytes);

    CReminderList list;
    list.Load(path);
    ASSERT_EQ(list.Total(), count);
    EXPECT_EQ(list.Replace(0, CReminderItem(QStringLiteral("1"), kT0, QString(20, QLatin1Char('x')))),
              CReminderList::Change::FileTooLarge);
    EXPECT_TRUE(list.At(0).m_strText.isEmpty());
    EXPECT_EQ(ReadFile(path), bytes);
    // A change that still fits is written.
    EXPECT_EQ(list.Replace(0, CReminderItem(QString(), QDateTime(), QStringLiteral("x"))), CReminderList::Change::Saved);
    EXPECT_EQ(ReadFile(path).size(), bytes.size() + 1);
    list.RemoveAt(1);
    EXPECT_EQ(list.Total(), count - 1);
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

// Reminders that wait in the file move up as due ones leave; those that
// are due themselves are listed in the same tick, in file order.
TEST_F(ReminderTickTest, WaitingRemindersMoveUpAndFallDueInTheSameTick)
{
    constexpr int kWritten = CReminderList::kMaxItems + 300;
    std::vector<CReminderItem> items;
    for (int i = 0; i < kWritten; ++i) {
        // The first ten and the last hundred are due at the tick.
        const bool due = i < 10 || i >= kWritten - 100;
        items.emplace_back(QString::number(i), due ? kT0.addSecs(-60) : kT0.addDays(1), QStringLiteral("t"));
    }
    const QString path = FilePath(QStringLiteral("myJsb.dat"));
    WriteFile(path, CReminderList::Serialize(items));
    platform::MessageBoxScript boxes;
    auto panel = MakePanel();
    ASSERT_EQ(m_reminders.Waiting(), 300);

    panel->OnTimer();
    // Ten leave the list and ten move up, none of them due.
    QStringList rows = panel->MessageRows();
    ASSERT_EQ(rows.size(), 11);
    EXPECT_EQ(rows[1], QStringLiteral("0:t"));
    EXPECT_EQ(rows.last(), QStringLiteral("9:t"));
    EXPECT_EQ(m_reminders.Count(), CReminderList::kMaxItems);
    EXPECT_EQ(m_reminders.Waiting(), 290);
    EXPECT_EQ(m_reminders.At(CReminderList::kMaxItems - 1).m_strNo, QString::number(CReminderList::kMaxItems + 9));
    EXPECT_EQ(FileRows(path).size(), kWritten - 10);

    // A day on, everything is due: the list and all that wait are listed.
    m_now = kT0.addDays(2);
    panel->OnTimer();
    EXPECT_EQ(m_reminders.Total(), 0);
    EXPECT_EQ(panel->MessageRows().last(), QStringLiteral("%1:t").arg(kWritten - 1));
    EXPECT_TRUE(FileRows(path).isEmpty());
    EXPECT_EQ(boxes.Boxes().size(), 1u); // the notice of the start only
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

// Reminders are never written through a link another user put in place of
// their file while the front desk ran: not when one is added, not when one
// falls due, not when the panel ends. What the link names is never made;
// the refusal names the file.
TEST_F(ReminderTickTest, ALinkAnotherUserPlantedIsNeverWrittenThrough)
{
    if (!testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    const QString path = FilePath(QStringLiteral("myJsb.dat"));
    WriteFile(path, CReminderList::Serialize({CReminderItem(QStringLiteral("8201"), kT0.addSecs(10),
                                                            QStringLiteral("叫醒服务")),
                                              CReminderItem(QStringLiteral("later"), kT0.addSecs(3600),
                                                            QStringLiteral("x"))}));
    auto panel = MakePanel();
    ASSERT_EQ(m_reminders.Count(), 2);
    QTemporaryDir own;
    const QString victim = own.filePath(QStringLiteral("authorized_keys"));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(victim, path));
    ASSERT_TRUE(testsupport::GiveToAnotherUser(path));
    platform::MessageBoxScript boxes;

    EXPECT_EQ(m_reminders.Append(CReminderItem(QStringLiteral("k"), kT0.addDays(1), QStringLiteral("ssh-ed25519 AAAA"))),
              CReminderList::Change::NotWritten);
    m_now = kT0.addSecs(11);
    panel->OnTimer();
    EXPECT_EQ(panel->MessageRows().last(), QStringLiteral("8201:叫醒服务"));
    panel->OnDestroy();

    EXPECT_FALSE(QFileInfo::exists(victim));
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(testsupport::OwnerOf(path), long(testsupport::kOtherUserId));
    const std::vector<QString> texts = boxes.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), platform::RefusedWriteText(path)), 1);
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

// Deleting a row of a full list brings the first reminder that waited in
// the file into the list and its row into the dialog.
TEST_F(ReminderDialogTest, DeletingFromAFullListShowsTheReminderThatMovesUp)
{
    std::vector<CReminderItem> items;
    for (int i = 0; i < CReminderList::kMaxItems + 2; ++i)
        items.emplace_back(QString::number(i), kT0, QStringLiteral("t"));
    WriteFile(FilePath(QStringLiteral("myJsb.dat")), CReminderList::Serialize(items));
    m_reminders.Load(FilePath(QStringLiteral("myJsb.dat")));
    platform::MessageBoxScript boxes;
    CDlgSjtx dlg(nullptr, &m_reminders, [this] { return m_now; });
    ASSERT_EQ(Rows(dlg).size(), CReminderList::kMaxItems);
    dlg.SelectRow(5);
    dlg.OnDelete();
    const QStringList rows = Rows(dlg);
    ASSERT_EQ(rows.size(), CReminderList::kMaxItems);
    EXPECT_EQ(rows[5], QStringLiteral("6|2026-05-01 09:30:00|t"));
    EXPECT_EQ(rows.last(), QStringLiteral("%1|2026-05-01 09:30:00|t").arg(CReminderList::kMaxItems));
    EXPECT_EQ(m_reminders.Waiting(), 1);
    EXPECT_EQ(OnDisk().size(), CReminderList::kMaxItems + 1);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Saving a change that would make the file larger than the programs read
// at start-up is refused with a message; the list and the file stay.
TEST_F(ReminderDialogTest, AChangeTheFileCannotHoldIsRefusedWithAMessage)
{
    // The list full of empty reminders and a file twelve bytes short of the limit.
    const qint32 count = static_cast<qint32>((platform::kProgramDataFileLimit - 4 - 12) / 4);
    QByteArray bytes;
    panels::WriteArchiveInt32(bytes, count);
    bytes.append(QByteArray(count * 4, '\0'));
    WriteFile(FilePath(QStringLiteral("myJsb.dat")), bytes);
    m_reminders.Load(FilePath(QStringLiteral("myJsb.dat")));
    platform::MessageBoxScript boxes;
    CDlgSjtx dlg(nullptr, &m_reminders, [this] { return m_now; });
    dlg.SelectRow(0);
    dlg.OnUpdate();
    dlg.m_strText = QString(20, QLatin1Char('x'));
    dlg.UpdateData(false);
    dlg.OnSave();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              QStringLiteral("提醒事件文件将超过%1字节，没有保存，请缩短事件或删除不再需要的提醒")
                  .arg(platform::kProgramDataFileLimit));
    EXPECT_TRUE(m_reminders.At(0).m_strText.isEmpty());
    EXPECT_TRUE(Rows(dlg).first().endsWith(QLatin1Char('|')));
    EXPECT_EQ(ReadFile(FilePath(QStringLiteral("myJsb.dat"))), bytes);
}

// A reminder that cannot reach its file is refused when the clerk saves
// it, with a message naming the file: never listed and lost at the end.
struct UnsavableReminder {
    const char* name;
    const char* message; // part of the message
    // Points the list at a file it cannot write.
    std::function<QString(const QString& folder)> arrange;
};

void PrintTo(const UnsavableReminder& c, std::ostream* out)
{
    *out << c.name;
}

class UnsavableReminderTest : public ReminderDialogTest, public ::testing::WithParamInterface<UnsavableReminder> {};

TEST_P(UnsavableReminderTest, IsRefusedAtOnceWithAMessage)
{
    const QString path = GetParam().arrange(m_folder.path());
    const QByteArray before = ReadFile(path);
    platform::MessageBoxScript boxes;
    m_reminders.Load(path);
    boxes.Clear(); // the refusal of the file itself, at start
    CDlgSjtx dlg(nullptr, &m_reminders, [this] { return m_now; });
    const int rows = Rows(dlg).size();
    dlg.OnAdd();
    dlg.m_strNo = QStringLiteral("lost");
    dlg.m_strText = QStringLiteral("叫醒");
    dlg.UpdateData(false);
    dlg.OnSave();

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("提示"));
    EXPECT_TRUE(boxes.Boxes()[0].text.contains(QString::fromUtf8(GetParam().message))) << boxes.Boxes()[0].text.toStdString();
    EXPECT_TRUE(boxes.Boxes()[0].text.contains(path)) << boxes.Boxes()[0].text.toStdString();
    EXPECT_EQ(Rows(dlg).size(), rows);
    EXPECT_EQ(m_reminders.Total(), rows);
    EXPECT_EQ(dlg.m_strNo, QStringLiteral("lost")); // still there to save once the file is mended
    m_reminders.Release();
    EXPECT_EQ(ReadFile(path), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnsavableReminderTest,
    ::testing::Values(
        UnsavableReminder{"refusedAtStartAboveItsLimit", "在启动时没有读入",
                          [](const QString& folder) {
                              const QString path = folder + QStringLiteral("/myJsb.dat");
                              QByteArray big = CReminderList::Serialize({CReminderItem(QStringLiteral("1"), kT0, QStringLiteral("a"))});
                              big.append(QByteArray(platform::kProgramDataFileLimit, 'x'));
                              WriteFile(path, big);
                              return path;
                          }},
        UnsavableReminder{"refusedAtStartAsADevice", "在启动时没有读入",
                          [](const QString& folder) {
                              const QString path = folder + QStringLiteral("/myJsb.dat");
                              QFile::remove(path);
                              EXPECT_TRUE(QFile::link(QStringLiteral("/dev/null"), path));
                              return path;
                          }},
        UnsavableReminder{"folderGone", "无法写入",
                          [](const QString& folder) { return folder + QStringLiteral("/gone/myJsb.dat"); }}),
    [](const ::testing::TestParamInfo<UnsavableReminder>& info) { return info.param.name; });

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
