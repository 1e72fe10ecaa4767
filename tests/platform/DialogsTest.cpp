// Message boxes, modal dialogs, escaped errors, single instance, clock and
// vendor libraries.

#include <OtherUser.h>
#include <TestSupport.h>

#include <platform/AppDir.h>
#include <platform/Application.h>
#include <platform/Clock.h>
#include <platform/ModalRunner.h>
#include <platform/Reporting.h>
#include <platform/SingleInstance.h>
#include <platform/VendorLibrary.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

class CDlgSample : public QDialog {
    Q_OBJECT
public:
    QString m_strName;
};

class CDlgOther : public QDialog {
    Q_OBJECT
};

TEST(MessageBoxTest, ScriptRecordsAndAnswersEveryBox)
{
    platform::MessageBoxScript script;
    script.Answer(IDNO);
    EXPECT_EQ(MessageBox(nullptr, QStringLiteral("是否继续？"), QStringLiteral("提示"), MB_YESNO), IDNO);
    // An empty queue answers with the set's first button.
    EXPECT_EQ(MessageBox(nullptr, QStringLiteral("门锁接口连接失败，是否继续？"), QStringLiteral("提示"), MB_YESNO), IDYES);
    EXPECT_EQ(MessageBox(nullptr, QStringLiteral("x"), QStringLiteral("错误"), MB_OKCANCEL), IDOK);
    {
        platform::MessageBoxScript inner;
        inner.SetDefaultAnswer(IDCANCEL);
        platform::SetProgramTitle(QStringLiteral("Lobbix"));
        EXPECT_EQ(AfxMessageBox(QStringLiteral("数据库初始化失败")), IDCANCEL);
        ASSERT_EQ(inner.Boxes().size(), 1u);
        EXPECT_EQ(inner.Boxes()[0].caption, QStringLiteral("Lobbix"));
        platform::SetProgramTitle(QString());
    }
    ASSERT_EQ(script.Boxes().size(), 3u);
    EXPECT_EQ(script.Boxes()[1].text, QStringLiteral("门锁接口连接失败，是否继续？"));
    EXPECT_EQ(script.Boxes()[1].caption, QStringLiteral("提示"));
    EXPECT_EQ(script.Boxes()[1].type, unsigned(MB_YESNO));
}

TEST(ReportingTest, ReportsBecomeMessageBoxesOnceTheReporterIsInstalled)
{
    // The test entry installs the message-box reporter, as the programs do.
    platform::MessageBoxScript boxes;
    platform::Report(QStringLiteral("口令错误，请重新输入"), QStringLiteral("错误"));
    platform::SetProgramTitle(QStringLiteral("Lobbix"));
    platform::ReportError(QStringLiteral("连接已断开"));
    platform::SetProgramTitle(QString());
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("口令错误，请重新输入"));
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("错误"));
    EXPECT_EQ(boxes.Boxes()[0].type, unsigned(MB_OK));
    EXPECT_EQ(boxes.Boxes()[1].caption, QStringLiteral("Lobbix"));

    // Another reporter takes over until the previous one is put back.
    std::vector<QString> seen;
    platform::Reporter previous =
        platform::SetReporter([&](const QString& text, const QString& caption) { seen.push_back(caption + text); });
    platform::Report(QStringLiteral("x"), QStringLiteral("y"));
    platform::SetReporter(previous);
    EXPECT_EQ(seen, std::vector<QString>{QStringLiteral("yx")});
    EXPECT_EQ(boxes.Boxes().size(), 2u);
}

TEST(MessageBoxTest, RealBoxAnswersWithThePressedButton)
{
    // Without a script the box is shown; press its second button.
    QTimer::singleShot(0, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                for (QAbstractButton* button : box->buttons())
                    if (button->text().startsWith(QStringLiteral("否")))
                        button->click();
            }
    });
    EXPECT_EQ(MessageBox(nullptr, QStringLiteral("删除？"), QStringLiteral("提示"), MB_YESNO), IDNO);
}

TEST(MessageBoxTest, RealBoxShowsMarkupAsItIs)
{
    Qt::TextFormat shown = Qt::AutoText;
    QString text;
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                shown = box->textFormat();
                text = box->text();
                box->accept();
            }
    });
    MessageBox(nullptr, QStringLiteral("<b>房间</b><img src=x>"), QStringLiteral("提示"));
    EXPECT_EQ(shown, Qt::PlainText);
    EXPECT_EQ(text, QStringLiteral("<b>房间</b><img src=x>"));
}

TEST(MessageBoxTest, ANoticeStaysOnScreenAndWaitsForNoAnswer)
{
    QWidget owner;
    owner.show();
    ShowNotice(&owner, QStringLiteral("自动夜间审核没有完成"), QStringLiteral("提示"));
    // Back at once: nothing modal, the owner takes input, the notice is up.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QPointer<QMessageBox> notice = owner.findChild<QMessageBox*>();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("自动夜间审核没有完成"));
    EXPECT_EQ(notice->windowTitle(), QStringLiteral("提示"));
    notice->buttons().front()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(notice);

    platform::MessageBoxScript boxes;
    ShowNotice(nullptr, QStringLiteral("x"), QStringLiteral("y"));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(boxes.Boxes()[0].notice);
}

// What goes wrong while no one is at the desk is kept, not shown; reports
// of other threads, and those after it, are shown as before.
TEST(ReportingTest, ACollectorKeepsTheReportsOfItsThread)
{
    platform::MessageBoxScript boxes;
    {
        platform::ReportCollector collector;
        platform::ReportError(QStringLiteral("连接已断开"));
        std::thread([] { platform::Report(QStringLiteral("读卡器"), QStringLiteral("提示")); }).join();
        EXPECT_EQ(collector.Texts(), QStringList{QStringLiteral("连接已断开")});
    }
    platform::Report(QStringLiteral("之后"), QStringLiteral("提示"));
    EXPECT_EQ(boxes.Texts(), (std::vector<QString>{QStringLiteral("读卡器"), QStringLiteral("之后")}));
}

// Collectors of two threads that end in the other order than they began
// (a worker given up runs on beside the next one) each keep their own
// thread's reports.
TEST(ReportingTest, CollectorsOfThreadsEndInAnyOrder)
{
    platform::MessageBoxScript boxes;
    std::promise<void> started;
    std::promise<void> finish;
    QStringList first;
    std::thread worker([&] {
        platform::ReportCollector collector;
        started.set_value();
        finish.get_future().wait();
        platform::Report(QStringLiteral("甲"), QStringLiteral("提示"));
        first = collector.Texts();
    });
    started.get_future().wait();
    {
        platform::ReportCollector collector;
        finish.set_value();
        worker.join();
        platform::Report(QStringLiteral("乙"), QStringLiteral("提示"));
        EXPECT_EQ(collector.Texts(), QStringList{QStringLiteral("乙")});
    }
    EXPECT_EQ(first, QStringList{QStringLiteral("甲")});
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST(ModalRunnerTest, HandlersAnswerDialogsByClass)
{
    platform::ModalScript script;
    script.On<CDlgSample>([](CDlgSample& dialog) {
        dialog.m_strName = QStringLiteral("101");
        return IDOK;
    });
    CDlgSample sample;
    EXPECT_EQ(RunModal(sample), IDOK);
    EXPECT_EQ(sample.m_strName, QStringLiteral("101"));
    CDlgOther other;
    EXPECT_EQ(RunModal(other), IDCANCEL); // no handler
    script.OnClass(QStringLiteral("CDlgOther"), [](QDialog&) { return 0; });
    EXPECT_EQ(RunModal(other), IDCANCEL); // rejected
    EXPECT_EQ(script.Opened(), (std::vector<QString>{"CDlgSample", "CDlgOther", "CDlgOther"}));
    EXPECT_EQ(script.Count(QStringLiteral("CDlgOther")), 2);
}

TEST(ModalRunnerTest, RealDialogResultIsMappedToIdOkAndIdCancel)
{
    CDlgSample dialog;
    QTimer::singleShot(0, &dialog, &QDialog::accept);
    EXPECT_EQ(RunModal(dialog), IDOK);
    QTimer::singleShot(0, &dialog, &QDialog::reject);
    EXPECT_EQ(RunModal(dialog), IDCANCEL);
    QTimer::singleShot(0, &dialog, [&] { dialog.done(IDYES); });
    EXPECT_EQ(RunModal(dialog), IDYES);
}

TEST(ApplicationTest, EscapedErrorRunsCleanupsShowsItsTextAndTheProgramGoesOn)
{
    platform::MessageBoxScript boxes;
    int cleanups = 0;
    const int id = platform::Application::AddEscapeCleanup([&] { ++cleanups; });
    // An error thrown by a slot reaches the application's dispatch.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [] { throw std::runtime_error("连接已断开"); });
    timer.start(0);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    QCoreApplication::processEvents();
    platform::Application::RemoveEscapeCleanup(id);
    EXPECT_EQ(cleanups, 1);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("连接已断开"));
    EXPECT_TRUE(platform::RunGuarded([] {}));
}

// A first start of `name` runs, and a second asks it to come forward.
void ExpectOneCopyThatASecondStartActivates(const QString& name)
{
    platform::SingleInstance first(name);
    ASSERT_TRUE(first.Acquire());
    QSignalSpy activated(&first, &platform::SingleInstance::activationRequested);
    platform::SingleInstance second(name);
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(activated.wait(2000));
}

TEST(SingleInstanceTest, SecondStartAsksTheFirstToComeForward)
{
    ExpectOneCopyThatASecondStartActivates(QStringLiteral("SuiteTest-%1").arg(QCoreApplication::applicationPid()));
}

// Another account can neither keep a start from running nor take its
// activation: when the runtime folder is not the user's own (another
// account's, or one others may write), the lock and the socket live in a
// folder of the user's own, and a stale lock or a listening socket of the
// program's name that another account left there count for nothing.
TEST(SingleInstanceTest, AnotherAccountsLockOrSocketNeverEndsAStart)
{
    QTemporaryDir home;
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 01777), 0);
    if (testsupport::CanPlantAsAnotherUser()) {
        ASSERT_TRUE(testsupport::GiveToAnotherUser(runtime));
    }
    const QString name = QStringLiteral("SuiteTest-%1").arg(QCoreApplication::applicationPid());
    const QString planted = runtime + QLatin1Char('/') + name + QLatin1Char('-') + QString::number(::getuid());
    {
        // A lock file naming a live process, as a copy that runs would leave.
        QFile lock(planted + QStringLiteral(".lock"));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                   + QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
    }
    QLocalServer theirs;
    ASSERT_TRUE(theirs.listen(planted));
    const auto keep = [](const char* variable) {
        return qEnvironmentVariableIsSet(variable) ? std::optional(qgetenv(variable)) : std::nullopt;
    };
    const std::optional<QByteArray> previousRuntime = keep("XDG_RUNTIME_DIR");
    const std::optional<QByteArray> previousCache = keep("XDG_CACHE_HOME");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    const auto restore = qScopeGuard([&] {
        for (const auto& [variable, value] : {std::pair{"XDG_RUNTIME_DIR", previousRuntime},
                                              std::pair{"XDG_CACHE_HOME", previousCache}}) {
            if (value)
                qputenv(variable, *value);
            else
                qunsetenv(variable);
        }
    });

    ExpectOneCopyThatASecondStartActivates(name);
    EXPECT_FALSE(theirs.hasPendingConnections());
    const QString own = home.filePath(QStringLiteral("cache/venue-suite"));
    EXPECT_EQ(testsupport::OwnerOf(own), long(::geteuid()));
    EXPECT_EQ(testsupport::ModeOf(own) & 077, 0);
}

TEST(ClockTest, SetterIsReplacedInTests)
{
    auto& recorded = testsupport::RecordedClockSettings();
    const size_t before = recorded.size();
    const QDateTime moment(QDate(2026, 12, 12), QTime(9, 0));
    platform::SetWorkstationClock(moment);
    ASSERT_EQ(recorded.size(), before + 1);
    EXPECT_EQ(recorded.back(), moment);
}

// The workstation clock is the machine's clock plus the server's offset;
// setting it moves only the offset.
TEST(ClockTest, KeepsTheOffsetToTheServerAndFollowsTheMachine)
{
    const QDateTime machine(QDate(2026, 12, 12), QTime(9, 0));
    testsupport::WorkstationClockScope clock(machine);
    EXPECT_EQ(platform::WorkstationNow(), machine);

    const struct {
        const char* name;
        qint64 serverMinusMachine; // seconds
    } cases[] = {{"same", 0}, {"serverBehind", -3725}, {"serverAhead", 86400 + 59}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock.machineNow = machine;
        platform::SetWorkstationClock(machine.addSecs(c.serverMinusMachine));
        EXPECT_EQ(platform::WorkstationClockOffset(), c.serverMinusMachine * 1000);
        EXPECT_EQ(platform::WorkstationNow(), machine.addSecs(c.serverMinusMachine));
        // The machine's clock runs on; the offset goes with it.
        clock.machineNow = machine.addSecs(90);
        EXPECT_EQ(platform::WorkstationNow(), machine.addSecs(90 + c.serverMinusMachine));
    }
    // A server time that could not be read keeps the last offset.
    platform::SetWorkstationClock(QDateTime());
    EXPECT_EQ(platform::WorkstationClockOffset(), (86400 + 59) * 1000);
}

TEST(VendorLibraryTest, LoadsByNameFromTheProgramFolderAndResolvesFunctions)
{
    QTemporaryDir folder;
    // Built beside this test's sources in the build tree, away from the programs.
    const QString sample = QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/platform/libvendorsample.so");
    ASSERT_TRUE(QFile::copy(sample, folder.filePath(QStringLiteral("libvendorsample.so"))));
    qputenv(platform::kAppDirVariable, folder.path().toLocal8Bit());
    platform::VendorLibrary library;
    const bool loaded = platform::LoadVendorLibrary(library, QStringLiteral("vendorsample"));
    qunsetenv(platform::kAppDirVariable);
    ASSERT_TRUE(loaded) << library.ErrorText().toStdString();
    EXPECT_EQ(library.Path(), folder.filePath(QStringLiteral("libvendorsample.so")));
    auto add = library.Get<int (*)(int, int)>("VendorAdd");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
    EXPECT_EQ(library.Resolve("NoSuchFunction"), nullptr);

    platform::VendorLibrary missing;
    EXPECT_FALSE(missing.Load(QStringLiteral("no_such_vendor_library")));
    EXPECT_FALSE(missing.ErrorText().isEmpty());
    EXPECT_EQ(missing.Resolve("VendorAdd"), nullptr);
}

TEST(AppDirTest, EnvironmentNamesTheProgramFolder)
{
    qputenv(platform::kAppDirVariable, "/tmp/some/install/");
    EXPECT_EQ(platform::AppDir(), QStringLiteral("/tmp/some/install"));
    EXPECT_EQ(platform::AppFile(QStringLiteral("global.dll")), QStringLiteral("/tmp/some/install/global.dll"));
    qunsetenv(platform::kAppDirVariable);
    EXPECT_EQ(platform::AppDir(), platform::ExecutableDir());
}

#include "DialogsTest.moc"
