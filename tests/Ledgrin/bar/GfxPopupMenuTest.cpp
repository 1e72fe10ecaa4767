// The owner-drawn popup menu: toolbar images, converted entries, enabling,
// sizes and drawing.

#include <bar/GfxPopupMenu.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionMenuItem>

#include <gtest/gtest.h>

namespace {

// Command ids link the toolbar and the menu: the same number stands in the toolbar's command list
// and in an action's data, and that match gives an entry its picture. kAbout is not in the
// toolbar, so it serves as the command without a picture.
constexpr int kOpen = 57601;
constexpr int kSave = 57603;
constexpr int kPrint = 57607;
constexpr int kAbout = 57664;

// A toolbar of three 16 x 15 buttons with a separator: open, save, print.
ToolBarResource Toolbar()
{
    ToolBarResource toolbar;
    toolbar.nWidth = 16;
    toolbar.nHeight = 15;
    // The 0 is a separator and uses up no picture: the bitmap is 48 = 3 x 16 wide, and kPrint gets
    // image 2 although it stands at position 3.
    toolbar.arrCommands = {kOpen, kSave, 0, kPrint};
    toolbar.bitmap = QPixmap(48, 15);
    QPainter painter(&toolbar.bitmap);
    painter.fillRect(0, 0, 16, 15, QColor(200, 0, 0));
    painter.fillRect(16, 0, 16, 15, QColor(0, 200, 0));
    // The third picture is mask colour with a blue block inside, from (4, 4) to (11, 10) in its
    // own coordinates. Pixel (0, 0) therefore tests the mask and (6, 6) the picture.
    painter.fillRect(32, 0, 16, 15, CGfxPopupMenu::kMaskColour);
    painter.fillRect(36, 4, 8, 7, QColor(0, 0, 200));
    return toolbar;
}

QAction* AddCommand(QMenu& menu, const QString& text, int command)
{
    QAction* action = menu.addAction(text);
    // The id travels in the action's data, where RemapMenu and EnableMenuItems find it.
    action->setData(command);
    return action;
}

// The menu under test holds open, save, a separator and a help submenu; help holds about and a
// further submenu, which holds print. These are seven entries on three levels, so a walk that
// stops early misses print. The toolbar pictures are loaded before any entry is converted, since
// the records take their image numbers from them.
class PopupMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_menu.LoadToolBarImages(Toolbar()));
        m_open = AddCommand(m_menu, QStringLiteral("打开(&O)"), kOpen);
        m_open->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
        m_save = AddCommand(m_menu, QStringLiteral("保存(&S)"), kSave);
        m_separator = m_menu.addSeparator();
        m_sub = m_menu.addMenu(QStringLiteral("帮助(&H)"));
        m_about = AddCommand(*m_sub, QStringLiteral("关于管理系统(&A)..."), kAbout);
        m_deeper = m_sub->addMenu(QStringLiteral("更多"));
        m_print = AddCommand(*m_deeper, QStringLiteral("打印"), kPrint);
    }

    CGfxPopupMenu m_menu;
    QAction* m_open = nullptr;
    QAction* m_save = nullptr;
    QAction* m_separator = nullptr;
    QMenu* m_sub = nullptr;
    QAction* m_about = nullptr;
    QMenu* m_deeper = nullptr;
    QAction* m_print = nullptr;
};

TEST_F(PopupMenu, ToolbarImagesNameTheirCommands)
{
    EXPECT_EQ(m_menu.GetImageSize(), QSize(16, 15));
    EXPECT_EQ(m_menu.GetImageList().GetImageCount(), 3);
    EXPECT_EQ(m_menu.FindCommandImage(kOpen), 0);
    EXPECT_EQ(m_menu.FindCommandImage(kSave), 1);
    EXPECT_EQ(m_menu.FindCommandImage(kPrint), 2);
    EXPECT_EQ(m_menu.FindCommandImage(kAbout), -1);
    // The mask colour is transparent: the button face shows behind it.
    QImage image(16, 15, QImage::Format_ARGB32);
    // White is neither the button face nor the blue block, so a pixel that Draw failed to paint
    // would be noticed.
    image.fill(Qt::white);
    QPainter painter(&image);
    m_menu.GetImageList().Draw(painter, 2, QPoint(0, 0));
    // Painting has to be finished before the pixels are read.
    painter.end();
    EXPECT_EQ(image.pixel(0, 0), m_menu.palette().color(QPalette::Button).rgb());
    EXPECT_EQ(image.pixel(6, 6), QColor(0, 0, 200).rgb());
}

TEST_F(PopupMenu, AFurtherToolbarCountsOnFromTheListsEnd)
{
    ToolBarResource more = Toolbar();
    more.arrCommands = {kAbout, 0, 0};
    // Cut down to the first picture to match the single command in the list. The list already
    // holds images 0 to 2, so the new one becomes 3.
    more.bitmap = more.bitmap.copy(0, 0, 16, 15);
    ASSERT_TRUE(m_menu.AddToolBarImages(more));
    EXPECT_EQ(m_menu.FindCommandImage(kAbout), 3);
    EXPECT_EQ(m_menu.GetImageSize(), QSize(16, 15));
    // Ties a second command to image 1, which is already in the list, without adding a picture.
    m_menu.AddImageCommand(1, 999);
    EXPECT_EQ(m_menu.FindCommandImage(999), 1);
}

TEST_F(PopupMenu, AToolbarOfAnotherVersionIsRefused)
{
    ToolBarResource old = Toolbar();
    old.nVersion = 2;
    // Both calls refuse the toolbar before touching the list, which keeps its three pictures.
    EXPECT_FALSE(m_menu.LoadToolBarImages(old));
    EXPECT_FALSE(m_menu.AddToolBarImages(old));
    EXPECT_EQ(m_menu.GetImageList().GetImageCount(), 3);
    CGfxPopupMenu fresh;
    // The toolbar itself is valid here. It is refused because this menu has not loaded a first
    // toolbar that the pictures could be added to.
    EXPECT_FALSE(fresh.AddToolBarImages(Toolbar()));
}

TEST_F(PopupMenu, RemapMenuGivesEveryEntryItsRecord)
{
    m_menu.RemapMenu(&m_menu);
    const PopupItemRecord* open = m_menu.GetItemRecord(m_open);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->nCmd, kOpen);
    EXPECT_EQ(open->nImage, 0);
    // The shortcut follows the caption after a tab. Its spelling differs between platforms, so the
    // expected text is built with the same native format.
    EXPECT_EQ(open->strText, QStringLiteral("打开(&O)\t") + QKeySequence(QStringLiteral("Ctrl+O")).toString(QKeySequence::NativeText));
    EXPECT_EQ(m_menu.GetItemRecord(m_save)->nImage, 1);
    const PopupItemRecord* separator = m_menu.GetItemRecord(m_separator);
    ASSERT_NE(separator, nullptr);
    EXPECT_EQ(separator->nCmd, POPUP_SEPARATOR);
    EXPECT_EQ(separator->nImage, POPUP_SEPARATOR);
    EXPECT_EQ(separator->strText, QStringLiteral("--"));
    // First-level submenu captions are titles, deeper ones plain entries.
    EXPECT_EQ(m_menu.GetItemRecord(m_sub->menuAction())->nCmd, POPUP_TITLE);
    // The level decides: help hangs directly in the converted menu and becomes a title, while the
    // submenu inside it is recorded as an ordinary submenu entry.
    EXPECT_EQ(m_menu.GetItemRecord(m_deeper->menuAction())->nCmd, POPUP_SUBMENU);
    EXPECT_EQ(m_menu.GetItemRecord(m_about)->nImage, -1);
    EXPECT_EQ(m_menu.GetItemRecord(m_print)->nImage, 2);
    // Open, save, separator, help, about, the deeper submenu and print. A second pass that
    // converted entries again would show up here or in the repeated check below.
    EXPECT_EQ(m_menu.GetRecordCount(), 7);
    // Converted entries are not converted again.
    m_menu.RemapMenu(&m_menu);
    EXPECT_EQ(m_menu.GetRecordCount(), 7);
    // The submenu shares the style object of the main menu, so its entries are measured and drawn
    // in the same way.
    EXPECT_EQ(m_sub->style(), m_menu.style());
}

TEST_F(PopupMenu, LongTextsAreCutTo127Characters)
{
    QAction* longer = AddCommand(m_menu, QString(200, QChar(0x4E2D)), 1);
    m_menu.RemapMenu(&m_menu);
    // There is no shortcut, so the record's text is the caption alone and the limit applies to its
    // 200 characters.
    EXPECT_EQ(m_menu.GetItemRecord(longer)->strText.size(), 127);
}

TEST_F(PopupMenu, EnableMenuItemsReachesSubmenus)
{
    // The callback is asked by command id. Print lies two levels down, so its state shows that the
    // walk goes all the way, while a submenu's caption stays enabled even though entries below it
    // are not.
    m_menu.EnableMenuItems(&m_menu, [](int command) { return command != kSave && command != kPrint; });
    EXPECT_TRUE(m_open->isEnabled());
    EXPECT_FALSE(m_save->isEnabled());
    EXPECT_TRUE(m_about->isEnabled());
    EXPECT_FALSE(m_print->isEnabled());
    EXPECT_TRUE(m_sub->menuAction()->isEnabled());
}

TEST_F(PopupMenu, EntrySizes)
{
    const QFontMetrics metrics(m_menu.GetMenuFont());
    // The fields are image, command and text, in that order. A separator has a fixed size that
    // does not depend on its text.
    PopupItemRecord separator{POPUP_SEPARATOR, POPUP_SEPARATOR, QStringLiteral("--")};
    EXPECT_EQ(m_menu.MeasureItem(separator), QSize(10, 6));
    // An entry with neither text nor picture falls back to 100 x 20.
    PopupItemRecord empty{-1, 5, QString()};
    EXPECT_EQ(m_menu.MeasureItem(empty), QSize(100, 20));
    PopupItemRecord command{0, kOpen, QStringLiteral("打开\tCtrl+O")};
    // Tabs are expanded because the shortcut is set off by one, and the mnemonic flag keeps an
    // ampersand from counting as a visible character.
    const QSize text = metrics.size(Qt::TextSingleLine | Qt::TextExpandTabs | Qt::TextShowMnemonic, command.strText);
    const int height = std::max(20, text.height());
    // The image square is as wide as the row is high, but at least 16. With text 60 x 15 the row
    // is 20 high and 60 + 17 + 20 = 97 wide.
    EXPECT_EQ(m_menu.MeasureItem(command), QSize(text.width() + 17 + std::max(16, height), height));
    PopupItemRecord title{POPUP_TITLE, POPUP_TITLE, QStringLiteral("帮助")};
    // A title has no image square and no minimum height; it measures exactly its text.
    EXPECT_EQ(m_menu.MeasureItem(title), metrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, title.strText));
}

TEST_F(PopupMenu, TheConvertedMenuLaysItsEntriesOutWithThoseSizes)
{
    m_menu.RemapMenu(&m_menu);
    m_menu.popup(QPoint(10, 10));
    // Lets the popup be shown and laid out before the geometry of its entries is read.
    QCoreApplication::processEvents();
    const QSize save = m_menu.MeasureItem(*m_menu.GetItemRecord(m_save));
    // Only heights are compared, since a menu stretches its entries to a common width.
    EXPECT_EQ(m_menu.actionGeometry(m_save).height(), save.height());
    EXPECT_EQ(m_menu.actionGeometry(m_separator).height(), 6);
    // The entries are drawn by the menu: the image square of "save" holds
    // its picture.
    const QImage image = m_menu.grab().toImage();
    const QRect square = m_menu.actionGeometry(m_save);
    // The image square starts at the left edge and is as wide as the row is high, so its centre is
    // half a row height in: 10 pixels for a row of 20.
    const QPoint centre(square.left() + square.height() / 2, square.center().y());
    EXPECT_EQ(image.pixel(centre), QColor(0, 200, 0).rgb());
    // An open popup holds on to mouse and keyboard input, so it is closed before the next test.
    m_menu.hide();
}

// Draws one entry of 150 x 24 and returns the picture.
QImage Draw(const CGfxPopupMenu& menu, const PopupItemRecord& record, const CGfxPopupMenu::ItemState& state)
{
    QImage image(150, 24, QImage::Format_ARGB32);
    // White marks the pixels that DrawItem leaves alone; the separator test depends on this.
    image.fill(Qt::white);
    QPainter painter(&image);
    menu.DrawItem(painter, QRect(0, 0, 150, 24), record, state);
    return image;
}

TEST_F(PopupMenu, ASelectedEntryFillsItsTextAreaWithTheSelectionColour)
{
    const QPalette colours = m_menu.palette();
    PopupItemRecord open{0, kOpen, QStringLiteral("打开")};
    CGfxPopupMenu::ItemState selected;
    selected.bSelected = true;
    QImage image = Draw(m_menu, open, selected);
    // Near the right end and the top, clear of the short caption and the image square.
    EXPECT_EQ(image.pixel(140, 2), colours.color(QPalette::Highlight).rgb());
    // The image square keeps its raised frame and the picture.
    EXPECT_EQ(image.pixel(0, 0), colours.color(QPalette::Light).rgb());
    // The row is 24 high, so the square covers columns and rows 0 to 23. Light at its first corner
    // and dark at its last make it look raised, and the red picture lies centred in it.
    EXPECT_EQ(image.pixel(23, 23), colours.color(QPalette::Dark).rgb());
    EXPECT_EQ(image.pixel(12, 12), QColor(200, 0, 0).rgb());

    // Without an image or check the whole entry is filled.
    PopupItemRecord about{-1, kAbout, QStringLiteral("关于")};
    image = Draw(m_menu, about, selected);
    // The same place would belong to the image square if there were a picture. Without one the
    // highlight starts at the left edge.
    EXPECT_EQ(image.pixel(2, 2), colours.color(QPalette::Highlight).rgb());
    image = Draw(m_menu, about, CGfxPopupMenu::ItemState{});
    EXPECT_EQ(image.pixel(2, 2), colours.color(QPalette::Window).rgb());
}

TEST_F(PopupMenu, ADisabledEntryGreysItsPicture)
{
    PopupItemRecord open{0, kOpen, QStringLiteral("打开")};
    CGfxPopupMenu::ItemState disabled;
    disabled.bEnabled = false;
    const QImage image = Draw(m_menu, open, disabled);
    // The exact grey is left open; it only matters that the red is gone.
    EXPECT_NE(image.pixel(12, 12), QColor(200, 0, 0).rgb());
}

TEST_F(PopupMenu, SeparatorsAreEtchedLines)
{
    const QPalette colours = m_menu.palette();
    PopupItemRecord separator{POPUP_SEPARATOR, POPUP_SEPARATOR, QStringLiteral("--")};
    const QImage image = Draw(m_menu, separator, CGfxPopupMenu::ItemState{});
    // The lines lie in rows 2 and 3, the middle of the 6 rows a separator is given in a menu. They
    // start a little way in, so column 1 keeps the white background.
    EXPECT_EQ(image.pixel(50, 2), colours.color(QPalette::Dark).rgb());
    EXPECT_EQ(image.pixel(50, 3), colours.color(QPalette::Light).rgb());
    EXPECT_EQ(image.pixel(1, 2), QColor(Qt::white).rgb());
}

TEST_F(PopupMenu, ACheckedEntryWithoutPictureShowsTheCheckMark)
{
    PopupItemRecord about{-1, kAbout, QStringLiteral("关于")};
    CGfxPopupMenu::ItemState checked;
    checked.bChecked = true;
    const QImage image = Draw(m_menu, about, checked);
    bool dark = false;
    // The shape and position of the mark are left open, so the whole 24 x 24 image square is
    // searched for one dark pixel, with lightness taken on a scale of 0 to 255.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            dark = dark || image.pixelColor(x, y).lightness() < 80;
    EXPECT_TRUE(dark);
}

TEST(PopupMenuFonts, TheBoldFontIsTheMenuFontAtWeight700)
{
    CGfxPopupMenu menu;
    EXPECT_EQ(menu.GetBoldFont().weight(), QFont::Bold);
    EXPECT_EQ(menu.GetBoldFont().family(), menu.GetMenuFont().family());
    // Before any toolbar is loaded the image size is 20 x 20; a loaded toolbar replaces it with
    // its own, as the 16 x 15 above shows.
    EXPECT_EQ(menu.GetImageSize(), QSize(20, 20));
}

} // namespace
