/*
 * Exercises three pieces of user interface with GoogleTest and Qt Test: the about box, the splash
 * window and the picture file dialog. The splash tests work on state held by the class itself,
 * namely an enable flag and the current splash, so they set the flag before asking for a splash,
 * and their fixture puts both back afterwards. They then send input to a real main window and
 * check whether it arrives or is used up by the splash. The picture tests write real files to a
 * temporary folder, emit the dialog's signals by hand and read the result from labels found by
 * object name.
 */
#include <app/AboutDlg.h>
#include <common/MyFileDialogEx.h>
#include <platform/SplashWnd.h>

#include <platform/ModalRunner.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// ---- About box ----

TEST(AboutDlg, ShowsCaptionIconAndVersionWithoutButtons)
{
    CAboutDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("关于Vq5系统"));
    auto* icon = dialog.findChild<QLabel*>(QStringLiteral("1000"));
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());
    // The version label is not looked up by name, so one match among all the labels is enough,
    // wherever it stands in the dialog.
    bool versionShown = false;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        versionShown |= label->text() == QStringLiteral("Vq5系统5.00 版");
    EXPECT_TRUE(versionShown);
    EXPECT_TRUE(dialog.findChildren<QAbstractButton*>().isEmpty());
    EXPECT_EQ(dialog.findChild<QDialogButtonBox*>(), nullptr);
}

TEST(AboutDlg, EscapeAndCloseBoxCloseIt)
{
    CAboutDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    // A second dialog is needed because Escape has already hidden the first. close() returns true
    // only when the dialog accepts the close event, so a refusal would show up here.
    CAboutDlg closed;
    closed.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&closed));
    EXPECT_TRUE(closed.close());
    EXPECT_FALSE(closed.isVisible());
}

// ---- Splash window ----

// A main window that counts the presses it receives.
class PressCounter : public QWidget {
public:
    PressCounter()
    {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        layout->addWidget(edit);
        resize(400, 300);
    }
    int presses = 0;
    QLineEdit* edit = nullptr;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// The current splash and the enable flag outlive a single test, so a splash left open by one test
// would be found by the next. GoogleTest runs TearDown before it destroys the fixture, so a
// remaining splash is dismissed while main still exists. TearDown also runs when the assertion in
// SetUp fails.
class SplashWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    }
    void TearDown() override
    {
        // Calling the timer handler directly dismisses the splash at once instead of waiting out
        // its interval.
        if (CSplashWnd::Current())
            CSplashWnd::Current()->OnTimer();
        // Pending deleteLater calls are normally carried out by an event loop, and none is running
        // here. Naming DeferredDelete explicitly makes Qt carry them out now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CSplashWnd::EnableSplashScreen(false);
    }
    PressCounter main;
};

TEST_F(SplashWndTest, StartWithoutTheFlagShowsNoSplash)
{
    CSplashWnd::EnableSplashScreen(false);
    CSplashWnd::ShowSplashScreen(&main);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
}

TEST_F(SplashWndTest, ShowsTheBitmapCentredForOneAndAHalfSeconds)
{
    CSplashWnd::EnableSplashScreen(true);
    CSplashWnd::ShowSplashScreen(&main);
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->size(), QSize(480, 352));
    EXPECT_EQ(CSplashWnd::SplashBitmap().size(), QSize(480, 352));
    // QRect::center() rounds down, and both sides round alike. On a 1920x1080 screen at the
    // origin, a 480x352 splash placed at (720, 364) spans x 720 to 1199 and y 364 to 715, which
    // gives (959, 539) for both.
    EXPECT_EQ(splash->geometry().center(), main.screen()->geometry().center());
    EXPECT_TRUE(splash->Timer().isActive());
    EXPECT_EQ(splash->Timer().interval(), 1500);
    EXPECT_TRUE(splash->Timer().isSingleShot());

    // A second request while one is shown changes nothing.
    CSplashWnd::ShowSplashScreen(&main);
    EXPECT_EQ(CSplashWnd::Current(), splash);

    // QPointer turns null when its object is destroyed, so the checks below can tell hidden from
    // deleted. Right after OnTimer either state is accepted; once the deferred deletes have run,
    // the splash must be gone.
    QPointer<CSplashWnd> watch(splash);
    splash->OnTimer();
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    EXPECT_FALSE(watch && watch->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

TEST_F(SplashWndTest, DisappearsByItself)
{
    CSplashWnd::EnableSplashScreen(true);
    CSplashWnd::ShowSplashScreen(&main);
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    // qWaitFor keeps processing events, which lets the real timer fire, and returns as soon as the
    // condition holds. The 5000 ms are only an upper limit, well above the 1500 ms interval.
    EXPECT_TRUE(QTest::qWaitFor([] { return CSplashWnd::Current() == nullptr; }, 5000));
}

// The same click is sent twice. The first is used up in removing the splash and leaves the count
// at 0; the second finds no splash, reaches the window and makes it 1.
TEST_F(SplashWndTest, ClickOnTheMainWindowOnlyRemovesTheSplash)
{
    CSplashWnd::EnableSplashScreen(true);
    CSplashWnd::ShowSplashScreen(&main);
    ASSERT_NE(CSplashWnd::Current(), nullptr);

    QTest::mouseClick(&main, Qt::LeftButton, Qt::NoModifier, QPoint(200, 250));
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    EXPECT_EQ(main.presses, 0);

    QTest::mouseClick(&main, Qt::LeftButton, Qt::NoModifier, QPoint(200, 250));
    EXPECT_EQ(main.presses, 1);
}

TEST_F(SplashWndTest, KeyPressOnlyRemovesTheSplash)
{
    CSplashWnd::EnableSplashScreen(true);
    CSplashWnd::ShowSplashScreen(&main);
    ASSERT_NE(CSplashWnd::Current(), nullptr);

    // Without a Shift modifier Key_A types a lower-case "a". An empty edit therefore means that
    // the key was swallowed, and the repeat below shows that the edit does accept it once the
    // splash has gone.
    QTest::keyClick(main.edit, Qt::Key_A);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    EXPECT_EQ(main.edit->text(), QString());

    QTest::keyClick(main.edit, Qt::Key_A);
    EXPECT_EQ(main.edit->text(), QStringLiteral("a"));
}

TEST_F(SplashWndTest, ShortcutKeyOnlyRemovesTheSplash)
{
    int fired = 0;
    QShortcut shortcut(QKeySequence(Qt::Key_F2), &main);
    // With the default window context the count could stay at 0 merely because main is not the
    // active window. The application context rules that out, so 0 means that the splash took the
    // key.
    shortcut.setContext(Qt::ApplicationShortcut);
    QObject::connect(&shortcut, &QShortcut::activated, [&fired] { ++fired; });
    CSplashWnd::EnableSplashScreen(true);
    CSplashWnd::ShowSplashScreen(&main);
    ASSERT_NE(CSplashWnd::Current(), nullptr);

    QTest::keyClick(main.edit, Qt::Key_F2);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    EXPECT_EQ(fired, 0);

    // The window system gives the focus back once the splash has gone.
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(main.edit, Qt::Key_F2);
    EXPECT_EQ(fired, 1);
}

// Calls the filter function directly to pin down its return value: true means the event is used
// up, false lets it pass. A press on the window frame is used up only while a splash is shown, so
// the same event gives true first and false afterwards. The events are bare QEvent objects that
// carry just a type, so the function must judge these by type() and not cast them to a mouse
// event.
TEST_F(SplashWndTest, OtherEventsPassWhileShown)
{
    CSplashWnd::EnableSplashScreen(true);
    CSplashWnd::ShowSplashScreen(&main);
    QEvent move(QEvent::MouseMove);
    EXPECT_FALSE(CSplashWnd::PreTranslateAppMessage(&main, &move));
    EXPECT_NE(CSplashWnd::Current(), nullptr);
    QEvent nonClient(QEvent::NonClientAreaMouseButtonPress);
    EXPECT_TRUE(CSplashWnd::PreTranslateAppMessage(&main, &nonClient));
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
    EXPECT_FALSE(CSplashWnd::PreTranslateAppMessage(&main, &nonClient));
}

// ---- Picture file dialog ----

const QString kPictureFilter = QStringLiteral("图片文件(*.bmp;*.jpg;*.png)") + QChar(u'\0') +
                               QStringLiteral("*.bmp;*.jpg;*.png") + QChar(u'\0') + QStringLiteral("所有文件(*.*)") +
                               QChar(u'\0') + QStringLiteral("*.*") + QChar(u'\0') + QChar(u'\0');

// Each test gets its own folder, which QTemporaryDir deletes with the fixture, so a test may
// remove or change the files freely.
class PictureDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        picture = folder.filePath(QStringLiteral("photo.png"));
        // Width and height differ on purpose: if the dialog swapped them, the labels would read 20
        // and 30 instead of 30 and 20.
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(picture));
        text = folder.filePath(QStringLiteral("notes.txt"));
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    }

    // Returns a marker text when no label has that object name, so a comparison fails with a
    // readable message instead of dereferencing null.
    static QString Label(CMyFileDialogEx& dialog, const char* id)
    {
        auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(id));
        return label ? label->text() : QStringLiteral("<missing>");
    }

    QTemporaryDir folder;
    QString picture;
    QString text;
};

// The system list holds pairs of description and patterns, each part ended by a NUL, with one more
// NUL closing the list. A pair becomes "description (patterns)" with the semicolons turned into
// spaces: "*.bmp;*.jpg;*.png" gives "(*.bmp *.jpg *.png)". The description keeps its own bracketed
// list, so the brackets appear twice.
TEST_F(PictureDialogTest, SystemFilterListBecomesNameFilters)
{
    EXPECT_EQ(CMyFileDialogEx::NameFiltersFromSystemList(kPictureFilter),
              QStringList({QStringLiteral("图片文件(*.bmp;*.jpg;*.png) (*.bmp *.jpg *.png)"),
                           QStringLiteral("所有文件(*.*) (*.*)")}));
    EXPECT_TRUE(CMyFileDialogEx::NameFiltersFromSystemList(QString()).isEmpty());
}

TEST_F(PictureDialogTest, SelectionShowsThePictureSize)
{
    CMyFileDialogEx dialog(true, QString(), QString(), CMyFileDialogEx::OFN_HIDEREADONLY, kPictureFilter);
    dialog.setDirectory(folder.path());
    EXPECT_NE(dialog.findChild<QLabel*>(QStringLiteral("1041")), nullptr);

    // Emitting the signal stands for a user highlighting the file, so the dialog need not be
    // shown.
    emit dialog.currentChanged(picture);
    EXPECT_EQ(Label(dialog, "1039"), QStringLiteral("宽度: 30 pixels"));
    EXPECT_EQ(Label(dialog, "1040"), QStringLiteral("高度: 20 pixels"));
    EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("1041"))->pixmap().isNull());

    // Not a picture: the sizes the preview reports for it.
    emit dialog.currentChanged(text);
    EXPECT_EQ(Label(dialog, "1039"), QStringLiteral("宽度: 0 pixels"));
    EXPECT_EQ(Label(dialog, "1040"), QStringLiteral("高度: 0 pixels"));
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("1041"))->pixmap().isNull());
}

// No currentChanged follows the folder change, so the labels must be refreshed by directoryEntered
// alone. Otherwise they would go on showing 30 for a picture that is no longer selected.
TEST_F(PictureDialogTest, FolderChangeAloneRefreshesTheLabels)
{
    CMyFileDialogEx dialog(true, QString(), QString(), CMyFileDialogEx::OFN_HIDEREADONLY, kPictureFilter);
    emit dialog.currentChanged(picture);
    ASSERT_EQ(Label(dialog, "1039"), QStringLiteral("宽度: 30 pixels"));
    dialog.setDirectory(folder.filePath(QStringLiteral("sub")));
    emit dialog.directoryEntered(folder.filePath(QStringLiteral("sub")));
    EXPECT_EQ(Label(dialog, "1039"), QStringLiteral("宽度: 0 pixels"));
    EXPECT_EQ(Label(dialog, "1040"), QStringLiteral("高度: 0 pixels"));
}

TEST_F(PictureDialogTest, TypeChangeRefreshesThePreview)
{
    CMyFileDialogEx dialog(true, QString(), QString(), CMyFileDialogEx::OFN_HIDEREADONLY, kPictureFilter);
    emit dialog.currentChanged(picture);
    // Deleting the file makes the refresh visible. If the type change did not read the picture
    // again, the width would stay at 30 instead of dropping to 0.
    QFile::remove(picture);
    dialog.selectNameFilter(dialog.nameFilters().value(1));
    emit dialog.filterSelected(dialog.nameFilters().value(1));
    EXPECT_EQ(Label(dialog, "1039"), QStringLiteral("宽度: 0 pixels"));
}

TEST_F(PictureDialogTest, DoModalReturnsTheChosenPath)
{
    platform::ModalScript script;
    const QString chosen = picture;
    // The handler plays the user: it selects the file, and the value it returns becomes the result
    // of DoModal. It has to be registered before DoModal is called.
    script.On<CMyFileDialogEx>([chosen](CMyFileDialogEx& dialog) {
        dialog.selectFile(chosen);
        return int(IDOK);
    });
    CMyFileDialogEx dialog(true, QString(), QString(), CMyFileDialogEx::OFN_HIDEREADONLY, kPictureFilter);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathName(), picture);
}

} // namespace
