// Qt's own dialogs at a Chinese counter: run under LANG=zh_CN.UTF-8 (see
// CMakeLists.txt), the translations the programs load at start-up put the
// print dialog's and the print preview's buttons in Chinese.

#include <platform/Application.h>

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Texts of a window's buttons and actions that still hold a Latin word.
QStringList EnglishTexts(QWidget& window)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    QStringList english;
    auto check = [&](QString text) {
        text.remove(QLatin1Char('&'));
        if (text.contains(word))
            english << text;
    };
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        // A tool button shows its action's text, checked below.
        if (!qobject_cast<QToolButton*>(button))
            check(button->text());
    }
    for (QAction* action : window.findChildren<QAction*>()) {
        if (!action->isSeparator())
            check(action->text());
    }
    return english;
}

class QtTranslation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QLocale().language(), QLocale::Chinese) << "run under LANG=zh_CN.UTF-8";
        // As the programs do at start-up, once.
        static const bool installed = platform::InstallQtTranslations();
        ASSERT_TRUE(installed) << "Qt's Chinese translations are not installed";
    }
};

TEST_F(QtTranslation, ThePrintPreviewsButtonsAreInChinese)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer);
    EXPECT_EQ(EnglishTexts(preview), QStringList());
    // The words a clerk saw in English.
    bool zoomIn = false;
    for (QAction* action : preview.findChildren<QAction*>())
        zoomIn = zoomIn || action->text() == QCoreApplication::translate("QPrintPreviewDialog", "Zoom in");
    EXPECT_TRUE(zoomIn);
    EXPECT_NE(QCoreApplication::translate("QPrintPreviewDialog", "Zoom in"), QStringLiteral("Zoom in"));
    EXPECT_NE(QCoreApplication::translate("QPrintPreviewDialog", "Page setup"), QStringLiteral("Page setup"));
}

TEST_F(QtTranslation, ThePrintDialogsButtonsAreInChinese)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer);
    dialog.ensurePolished();
    EXPECT_EQ(EnglishTexts(dialog), QStringList());
    QStringList buttons;
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        buttons << button->text();
    // 打印, 取消, 属性 and the options button are there, in Chinese.
    EXPECT_GE(buttons.size(), 4) << buttons.join(QLatin1Char('|')).toStdString();
}

} // namespace
