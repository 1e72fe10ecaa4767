// The notes panel and its file mybq.dat.

#include "PanelFixture.h"

#include <panels/ArchiveText.h>
#include <panels/FormBq.h>

#include <platform/Gbk.h>

#include <QFile>
#include <QPlainTextEdit>

namespace {

class NotesPanelTest : public paneltest::PanelInstallation {
protected:
    QByteArray FileBytes()
    {
        QFile file(FilePath(QStringLiteral("mybq.dat")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(NotesPanelTest, MissingFileLeavesTheNotesEmpty)
{
    CFormBq notes;
    EXPECT_TRUE(notes.m_strNote.isEmpty());
    EXPECT_TRUE(notes.NoteEdit()->toPlainText().isEmpty());
}

TEST_F(NotesPanelTest, InsertTimeOnAnEmptyNoteStartsWithAnEmptyLine)
{
    CFormBq notes;
    notes.OnInsertTime();
    EXPECT_EQ(notes.m_strNote, QStringLiteral("\r\n2026-05-01 14:00:05\r\n"));
    EXPECT_EQ(notes.NoteEdit()->toPlainText(), QStringLiteral("\n2026-05-01 14:00:05\n"));
}

TEST_F(NotesPanelTest, SavedNoteLongerThan254BytesComesBackUnchanged)
{
    const QString text = QStringLiteral("交班：") + QString(150, QChar(0x623F)) + QStringLiteral("\n第二行");
    {
        CFormBq notes;
        notes.NoteEdit()->setPlainText(text);
        notes.OnSave();
        EXPECT_EQ(notes.m_strNote, QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
    }
    const QByteArray stored = platform::ToGbk(QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
    ASSERT_GT(stored.size(), 254);
    QByteArray expected = QByteArray::fromHex("ff");
    expected.append(static_cast<char>(stored.size() & 0xFF));
    expected.append(static_cast<char>(stored.size() >> 8));
    expected.append(stored);
    EXPECT_EQ(FileBytes().toHex(), expected.toHex());

    CFormBq again;
    EXPECT_EQ(again.NoteEdit()->toPlainText(), text);
    EXPECT_EQ(again.m_strNote, QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
}

TEST_F(NotesPanelTest, ClosingDoesNotSave)
{
    {
        CFormBq notes;
        notes.NoteEdit()->setPlainText(QStringLiteral("未保存"));
    }
    EXPECT_FALSE(QFile::exists(FilePath(QStringLiteral("mybq.dat"))));
}

} // namespace
