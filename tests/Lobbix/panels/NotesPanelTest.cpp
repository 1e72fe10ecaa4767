// The notes panel and its file mybq.dat.

#include "PanelFixture.h"

#include <panels/ArchiveText.h>
#include <panels/FormBq.h>

#include <platform/Gbk.h>
#include <platform/MessageBox.h>
#include <platform/ProgramFiles.h>

#include <QFile>
#include <QPlainTextEdit>

#include <sys/stat.h>

#include <functional>
#include <utility>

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

TEST_F(NotesPanelTest, TheSavedFileIsReadableByItsOwnerOnly)
{
    CFormBq notes;
    notes.NoteEdit()->setPlainText(QStringLiteral("会员张三 13900000000"));
    notes.OnSave();
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(FilePath(QStringLiteral("mybq.dat"))).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(NotesPanelTest, ALinkToADeviceOrAnOversizeFileIsRefusedByName)
{
    const QString path = FilePath(QStringLiteral("mybq.dat"));
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"linkToDevZero", [&] { QFile::link(QStringLiteral("/dev/zero"), path); }},
        {"oversize",
         [&] {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray(platform::kProgramDataFileLimit + 1, 'x'));
         }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        QFile::remove(path);
        make();
        platform::MessageBoxScript boxes;
        CFormBq notes;
        EXPECT_TRUE(notes.m_strNote.isEmpty());
        ASSERT_EQ(boxes.Texts().size(), 1u);
        EXPECT_EQ(boxes.Texts()[0], platform::RefusedFileText(path, platform::kProgramDataFileLimit));
    }
}

} // namespace
