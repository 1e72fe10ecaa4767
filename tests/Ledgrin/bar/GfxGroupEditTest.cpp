// The in-place caption editor: commit with Enter or by leaving it, cancel
// with Escape, the owner's reply, where it opens, and how it grows.

#include "BarFixture.h"

#include <bar/GfxGroupEdit.h>

#include <QPointer>
#include <QKeyEvent>
#include <QTest>

namespace {

using bartest::BarTest;

// Each test opens an editor through StartItemRename or StartFolderRename, picks it up as a child
// of the bar and sends it keys. What became of the edit shows in m_notices and in the bar's
// captions. The fixture's record handler hands m_reply back as the owner's answer at the moment of
// the notice, so a test that cares about the answer sets it before the editor closes.
class GroupEdit : public BarTest {
protected:
    void SetUp() override
    {
        BarTest::SetUp();
        Fill(4, 0);
        // Fill(4, 0) leaves folder 0 empty, so these two become items 0 and 1. They need real
        // captions, because Fill's own items have none to edit.
        m_bar->InsertItem(0, -1, QStringLiteral("技师提成"), 0, 0);
        m_bar->InsertItem(0, -1, QStringLiteral("部门汇总"), 1, 0);
        m_host->activateWindow();
        // A widget only holds the keyboard focus inside an active window. Without this wait the
        // focus check and the commit on leaving the editor would depend on timing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_host.get()));
    }
    // Null when no editor is open. An editor that waits for its deferred delete is still a child
    // of the bar and would be found, so tests call Settle before they open the next one.
    CGfxGroupEdit* Editor() const { return m_bar->findChild<CGfxGroupEdit*>(); }
    // Lets posted closes and deferred deletes run.
    static void Settle()
    {
        // The order matters: the first pass runs posted closes, which may queue a deferred delete.
        // processEvents does not deliver such deletes here, so they are sent by hand, and the last
        // pass handles whatever the deletion posted.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    void Key(QWidget* target, Qt::Key key) { QTest::keyClick(target, key); }
    // Types text of any script, one character per key press.
    static void Type(QWidget* target, const QString& text)
    {
        // The event carries the character as text with key code 0, so Chinese characters, which
        // have no key code of their own, still arrive as typed input.
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(target, &press);
        }
    }
};

TEST_F(GroupEdit, EnterWithTheCaptionUnchangedStillReportsIt)
{
    m_reply = 1;
    m_bar->StartItemRename(1);
    // The editor deletes itself, so a plain pointer would dangle after Settle. The QPointer turns
    // null instead, which the last check relies on.
    QPointer<CGfxGroupEdit> edit = Editor();
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->GetText(), QStringLiteral("部门汇总"));
    Key(edit, Qt::Key_Return);
    Settle();
    // Enter commits, and the closing editor then gives up the focus, which is a way to commit too.
    // Exactly one notice shows that the two together report once.
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].code, BAR_ITEM_EDITED);
    EXPECT_EQ(m_notices[0].info.nIndex, 1);
    EXPECT_EQ(m_notices[0].info.pszText, QStringLiteral("部门汇总"));
    EXPECT_FALSE(edit); // closed and deleted itself
}

TEST_F(GroupEdit, ANonzeroReplyRenamesTheItem)
{
    m_reply = 1;
    m_bar->StartItemRename(0);
    CGfxGroupEdit* edit = Editor();
    // Selecting everything first makes the typed text replace the old caption instead of being
    // added to it.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("commission"));
    // This is the keypad's Enter; the other tests send Key_Return, so both keys are covered.
    Key(edit, Qt::Key_Enter);
    Settle();
    EXPECT_EQ(m_bar->GetItemText(0), QStringLiteral("commission"));
}

TEST_F(GroupEdit, AZeroReplyKeepsTheCaption)
{
    // With a reply of 0 the owner still receives the notice with the typed "Z", but the bar leaves
    // the folder at "F2".
    m_reply = 0;
    m_bar->StartFolderRename(2);
    CGfxGroupEdit* edit = Editor();
    EXPECT_EQ(edit->m_nNotifyCode, BAR_FOLDER_EDITED);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Z"));
    Key(edit, Qt::Key_Return);
    Settle();
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].code, BAR_FOLDER_EDITED);
    EXPECT_EQ(m_notices[0].info.pszText, QStringLiteral("Z"));
    EXPECT_EQ(m_bar->GetFolderText(2), QStringLiteral("F2"));
}

TEST_F(GroupEdit, AFolderRenameTakesTheNewCaption)
{
    m_reply = 1;
    m_bar->StartFolderRename(1);
    CGfxGroupEdit* edit = Editor();
    edit->selectAll();
    Type(edit, QStringLiteral("系统管理"));
    Key(edit, Qt::Key_Return);
    Settle();
    EXPECT_EQ(m_bar->GetFolderText(1), QStringLiteral("系统管理"));
}

TEST_F(GroupEdit, AnEmptyTextIsNeverReported)
{
    // The reply would accept a rename, so the unchanged caption comes from the editor holding back
    // the empty text and not from a refusal.
    m_reply = 1;
    m_bar->StartItemRename(0);
    QPointer<CGfxGroupEdit> edit = Editor();
    edit->clear();
    Key(edit, Qt::Key_Return);
    Settle();
    EXPECT_TRUE(m_notices.empty());
    EXPECT_EQ(m_bar->GetItemText(0), QStringLiteral("技师提成"));
    EXPECT_FALSE(edit);
}

TEST_F(GroupEdit, EscapeAfterTypingCancels)
{
    m_reply = 1;
    m_bar->StartItemRename(0);
    QPointer<CGfxGroupEdit> edit = Editor();
    // Typed into the caption without selecting it first, so Escape has a real change to throw
    // away.
    QTest::keyClicks(edit, QStringLiteral("xyz"));
    Key(edit, Qt::Key_Escape);
    Settle();
    EXPECT_TRUE(m_notices.empty());
    EXPECT_EQ(m_bar->GetItemText(0), QStringLiteral("技师提成"));
    EXPECT_FALSE(edit);
}

TEST_F(GroupEdit, ClickingElsewhereCommits)
{
    m_reply = 1;
    m_bar->StartItemRename(0);
    QPointer<CGfxGroupEdit> edit = Editor();
    edit->selectAll();
    Type(edit, QStringLiteral("新名称"));
    // The bar takes the focus when it is pressed.
    Press(QPoint(10, 300));
    // Ends the click at the same point, so that the bar is not left with a held button while
    // events settle.
    Release(QPoint(10, 300));
    Settle();
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_bar->GetItemText(0), QStringLiteral("新名称"));
    EXPECT_FALSE(edit);
}

TEST_F(GroupEdit, TheBarDrawsNoHoverWhileTheEditorHasTheFocus)
{
    m_bar->StartItemRename(0);
    // No button is held, so this is a plain hover over a folder button. The -1 means that no
    // folder is marked.
    Move(FolderCentre(3), false);
    EXPECT_EQ(m_bar->GetHoverFolder(), -1);
    Key(Editor(), Qt::Key_Escape);
    Settle();
}

TEST_F(GroupEdit, EditorsOpenOverTheButtonOrTheCaption)
{
    m_bar->StartFolderRename(3);
    QRect button;
    m_bar->GetFolderRect(3, button);
    // The editor sits two pixels inside the button on each side, so it is 4 narrower and 4 lower
    // than the button.
    EXPECT_EQ(Editor()->geometry(), button.adjusted(2, 2, -2, -2));
    EXPECT_EQ(Editor()->m_nIndex, 3);
    EXPECT_EQ(Editor()->objectName(), QStringLiteral("1"));
    EXPECT_EQ(Editor()->lineWrapMode(), QTextEdit::WidgetWidth);
    Key(Editor(), Qt::Key_Escape);
    Settle();

    const QRect label = m_bar->GetLabelRect(0, 1);
    m_bar->StartItemRename(1);
    // In a bar 200 wide, x 5 and width 190 leave a margin of 5 on both sides. The height is the
    // caption's plus 5.
    EXPECT_EQ(Editor()->geometry(), QRect(5, label.top(), 190, label.height() + 5));
    EXPECT_EQ(Editor()->m_bSingleLine, 0);
    Key(Editor(), Qt::Key_Escape);
    Settle();

    m_bar->SetSmallIconView(true);
    // Read after the view is switched, because the label and icon rectangles differ between the
    // two views. The editor starts one pixel past the icon's width and 6 pixels higher than the
    // label.
    const QRect small = m_bar->GetLabelRect(0, 1).translated(m_bar->GetIconRect(0, 1).width() + 1, -6);
    m_bar->StartItemRename(1);
    EXPECT_EQ(Editor()->geometry(), small);
    EXPECT_EQ(Editor()->m_bSingleLine, 1);
    EXPECT_EQ(Editor()->lineWrapMode(), QTextEdit::NoWrap);
    Key(Editor(), Qt::Key_Escape);
    Settle();
}

TEST_F(GroupEdit, AMultiLineEditorGrowsDownToTheBarsBottomEdge)
{
    m_bar->StartItemRename(0);
    CGfxGroupEdit* edit = Editor();
    const QRect start = edit->geometry();
    edit->selectAll();
    // 180 characters with spaces wrap onto further lines, so only the height may change. The 1200
    // characters that follow would need more room than the bar has, and the bottom stops at the
    // bar's last row.
    for (int i = 0; i < 60; ++i)
        QTest::keyClicks(edit, QStringLiteral("ab "));
    const QRect grown = edit->geometry();
    EXPECT_EQ(grown.width(), start.width());
    EXPECT_GT(grown.height(), start.height());
    for (int i = 0; i < 400; ++i)
        QTest::keyClicks(edit, QStringLiteral("ab "));
    EXPECT_EQ(edit->geometry().bottom(), m_bar->rect().bottom());
    Key(edit, Qt::Key_Escape);
    Settle();
}

TEST_F(GroupEdit, AWordWiderThanTheEditorWidensItToTheRightEdge)
{
    m_bar->StartItemRename(0);
    CGfxGroupEdit* edit = Editor();
    // A known start: left 40, width 60. One "W" fits and changes nothing; sixty more without a
    // space cannot wrap, so the right side moves out to the bar's last column, 199, while the left
    // stays at 40.
    edit->setGeometry(QRect(40, 100, 60, 30));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("W"));
    EXPECT_EQ(edit->geometry().width(), 60);
    QTest::keyClicks(edit, QString(60, QLatin1Char('W')));
    EXPECT_EQ(edit->geometry().left(), 40);
    EXPECT_EQ(edit->geometry().right(), m_bar->rect().right());
    Key(edit, Qt::Key_Escape);
    Settle();
}

TEST_F(GroupEdit, ASingleLineEditorFollowsItsTextToTheRight)
{
    m_bar->SetSmallIconView(true);
    m_bar->StartItemRename(0);
    CGfxGroupEdit* edit = Editor();
    const int left = edit->geometry().left();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("ab"));
    const int shortWidth = edit->geometry().width();
    QTest::keyClicks(edit, QStringLiteral("cdefgh"));
    EXPECT_GT(edit->geometry().width(), shortWidth);
    EXPECT_EQ(edit->geometry().left(), left);
    QTest::keyClicks(edit, QString(80, QLatin1Char('x')));
    // The single-line editor stops one pixel earlier than the multi-line one: at 198 in a bar
    // whose last column is 199.
    EXPECT_EQ(edit->geometry().right(), m_bar->rect().right() - 1);
    Key(edit, Qt::Key_Escape);
    Settle();
}

TEST_F(GroupEdit, AFolderEditorDoesNotGrow)
{
    m_bar->StartFolderRename(0);
    CGfxGroupEdit* edit = Editor();
    const QRect start = edit->geometry();
    // Far more text than a folder button can show; the editor must still keep the button's inner
    // rectangle.
    QTest::keyClicks(edit, QString(80, QLatin1Char('x')));
    EXPECT_EQ(edit->geometry(), start);
    Key(edit, Qt::Key_Escape);
    Settle();
}

} // namespace
