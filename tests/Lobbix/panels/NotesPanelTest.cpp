// The notes panel and its file mybq.dat.

#include "PanelFixture.h"

#include <OtherUser.h>

#include <panels/ArchiveText.h>
#include <panels/FormBq.h>

#include <platform/Gbk.h>
#include <platform/MessageBox.h>
#include <platform/PlainText.h>
#include <platform/ProgramFiles.h>

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>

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

// A note of one line of two million characters, as another tool may leave
// one: the panel opens at once showing the line cut, and cannot edit it;
// 插入时间 and 保存 keep the whole note.
TEST_F(NotesPanelTest, ANoteOfAnyLengthIsShownCutAndKeptWhole)
{
    const QString note = QStringLiteral("交班") + QString(2'000'000, u'x');
    {
        QByteArray bytes;
        panels::WriteArchiveText(bytes, note);
        QFile file(FilePath(QStringLiteral("mybq.dat")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    CFormBq notes;
    EXPECT_EQ(notes.m_strNote, note);
    EXPECT_EQ(notes.NoteEdit()->toPlainText(),
              note.left(platform::kWindowTextLineLength) + QChar(platform::kDisplayCutMark));
    EXPECT_TRUE(notes.NoteEdit()->isReadOnly());
    notes.show();
    notes.grab();

    notes.OnInsertTime();
    notes.OnSave();
    const QString saved = note + QStringLiteral("\r\n2026-05-01 14:00:05\r\n");
    EXPECT_EQ(notes.m_strNote, saved);
    CFormBq again;
    EXPECT_EQ(again.m_strNote, saved);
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

// A note is never written through a link another user put in the program
// folder while the front desk ran, nor into a file of theirs: the save is
// refused with the file named, what the link names is never made and their
// file stays theirs.
TEST_F(NotesPanelTest, APlantOfAnotherUserIsNeverWrittenThrough)
{
    if (!testsupport::CanPlantAsAnotherUser())
        GTEST_SKIP() << testsupport::kCannotPlantReason;
    QTemporaryDir own;
    const QString victim = own.filePath(QStringLiteral("authorized_keys"));
    const QString path = FilePath(QStringLiteral("mybq.dat"));
    const std::pair<const char*, std::function<void()>> plants[] = {
        {"linkToAFileNotMadeYet",
         [&] {
             ASSERT_TRUE(QFile::link(victim, path));
             ASSERT_TRUE(testsupport::GiveToAnotherUser(path));
         }},
        {"theirFile",
         [&] {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.close();
             ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
             ASSERT_TRUE(testsupport::GiveToAnotherUser(path));
         }},
    };
    for (const auto& [name, plant] : plants) {
        SCOPED_TRACE(name);
        QFile::remove(path);
        platform::MessageBoxScript boxes;
        CFormBq notes;
        plant();
        notes.NoteEdit()->setPlainText(QStringLiteral("ssh-ed25519 AAAA"));
        notes.OnSave();
        EXPECT_FALSE(QFileInfo::exists(victim));
        EXPECT_EQ(testsupport::OwnerOf(path), long(testsupport::kOtherUserId));
        EXPECT_FALSE(FileBytes().contains("ssh-ed25519"));
        ASSERT_EQ(boxes.Texts().size(), 2u);
        EXPECT_EQ(boxes.Texts()[0], platform::RefusedWriteText(path));
        EXPECT_EQ(boxes.Texts()[1], QStringLiteral("便签无法写入文件%1，没有保存，请检查程序目录").arg(path));
        EXPECT_EQ(notes.NoteEdit()->toPlainText(), QStringLiteral("ssh-ed25519 AAAA"));
    }
}

// A note that cannot reach its file is refused when the clerk saves it,
// with a message naming the file; it stays in the edit and the file as it
// was: never lost without a word, never written over a file refused at start.
struct UnsavableNote {
    const char* name;
    const char* message; // part of the message
    // Makes the notes file one the panel cannot write; the panel is made after it.
    std::function<void(const QString& path)> arrange;
    // Runs once the panel has loaded; returns the path the save goes to.
    std::function<QString(CLobbixApp& app, const QString& path)> afterLoad;
};

void PrintTo(const UnsavableNote& c, std::ostream* out)
{
    *out << c.name;
}

class UnsavableNoteTest : public NotesPanelTest, public ::testing::WithParamInterface<UnsavableNote> {};

TEST_P(UnsavableNoteTest, IsRefusedAtOnceWithAMessage)
{
    const QString file = FilePath(QStringLiteral("mybq.dat"));
    GetParam().arrange(file);
    const QByteArray before = FileBytes();
    platform::MessageBoxScript boxes;
    CFormBq notes;
    const QString path = GetParam().afterLoad(*m_app, file);
    boxes.Clear(); // the refusal of the file itself, at start
    notes.NoteEdit()->setPlainText(QStringLiteral("交班：8201 退房"));
    notes.OnSave();

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("提示"));
    EXPECT_TRUE(boxes.Boxes()[0].text.contains(QString::fromUtf8(GetParam().message))) << boxes.Boxes()[0].text.toStdString();
    EXPECT_TRUE(boxes.Boxes()[0].text.contains(path)) << boxes.Boxes()[0].text.toStdString();
    EXPECT_EQ(notes.NoteEdit()->toPlainText(), QStringLiteral("交班：8201 退房"));
    EXPECT_EQ(FileBytes(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnsavableNoteTest,
    ::testing::Values(
        UnsavableNote{"refusedAtStartAboveItsLimit", "在启动时没有读入",
                      [](const QString& path) {
                          QFile file(path);
                          ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                          file.write(QByteArray(platform::kProgramDataFileLimit + 1, 'x'));
                      },
                      [](CLobbixApp&, const QString& path) { return path; }},
        UnsavableNote{"refusedAtStartAsADevice", "在启动时没有读入",
                      [](const QString& path) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), path)); },
                      [](CLobbixApp&, const QString& path) { return path; }},
        UnsavableNote{"folderGone", "无法写入", [](const QString&) {},
                      [](CLobbixApp& app, const QString&) {
                          app.m_strAppDir += QStringLiteral("/gone");
                          return app.m_strAppDir + QStringLiteral("/mybq.dat");
                      }}),
    [](const ::testing::TestParamInfo<UnsavableNote>& info) { return info.param.name; });

} // namespace
