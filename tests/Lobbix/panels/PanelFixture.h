#pragma once
// What the panel tests share: a program folder of their own with an
// application object pointing at it, a recording voice that never makes a
// sound, and (for the chat) both databases with a fixed server clock and a
// logged-in account.

#include <Installation.h>
#include <TestSupport.h>

#include <common/AppContext.h>
#include <common/LobbixApp.h>
#include <panels/FormStat.h>
#include <panels/SpeechAnnouncer.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/ServerClock.h>
#include <Varnik/Global.h>

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace paneltest {

// What a recording voice was asked to do, shared with the test.
struct VoiceRecord {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<QString> spoken;
    int made = 0;
    bool released = false;

    std::vector<QString> Spoken()
    {
        std::lock_guard lock(mutex);
        return spoken;
    }
    bool Released()
    {
        std::lock_guard lock(mutex);
        return released;
    }
    // Waits (at most a few seconds) until `count` texts were spoken.
    bool WaitSpoken(size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return spoken.size() >= count; });
    }
};

class RecordingVoice : public ISpeechVoice {
public:
    explicit RecordingVoice(std::shared_ptr<VoiceRecord> record)
        : m_record(std::move(record))
    {
    }
    ~RecordingVoice() override
    {
        std::lock_guard lock(m_record->mutex);
        m_record->released = true;
        m_record->changed.notify_all();
    }
    void Speak(const QString& text) override
    {
        std::lock_guard lock(m_record->mutex);
        m_record->spoken.push_back(text);
        m_record->changed.notify_all();
    }

private:
    std::shared_ptr<VoiceRecord> m_record;
};

inline SpeechVoiceFactory RecordingVoiceFactory(const std::shared_ptr<VoiceRecord>& record)
{
    return [record]() -> std::unique_ptr<ISpeechVoice> {
        {
            std::lock_guard lock(record->mutex);
            ++record->made;
        }
        return std::make_unique<RecordingVoice>(record);
    };
}

// A voice that cannot be made: the announcer ends at once and whatever
// the panel sets stays pending, for the test to read.
inline SpeechVoiceFactory NoVoice()
{
    return []() -> std::unique_ptr<ISpeechVoice> { return nullptr; };
}

// A message panel set-up that sends only to 127.0.0.1:`sendPort`, listens
// on a free port of 127.0.0.1 and speaks with no voice.
inline FormStatSetup LoopbackSetup(quint16 sendPort = 9)
{
    FormStatSetup setup;
    setup.endpoint.sendAddress = QHostAddress(QHostAddress::LocalHost);
    setup.endpoint.sendPort = sendPort;
    setup.endpoint.listenAddress = QHostAddress(QHostAddress::LocalHost);
    setup.endpoint.listenPort = 0;
    setup.voice = NoVoice();
    return setup;
}

// A two-frame animation of one pixel of `color`.
inline QByteArray OnePixelAnimation(QRgb color)
{
    QByteArray gif = QByteArray::fromHex("474946383961" "0100" "0100" "80" "00" "00");
    gif += char(qRed(color));
    gif += char(qGreen(color));
    gif += char(qBlue(color));
    gif += QByteArray::fromHex("000000");
    // Each frame: its delay, then the pixel (colour 0) coded at its least width.
    const QByteArray frame = QByteArray::fromHex("21f904000a000000" "2c00000000010001000002024401" "00");
    return gif + frame + frame + ';';
}

// Runs the event loop until `done` or a few seconds have passed.
inline bool WaitFor(const std::function<bool()>& done, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A program folder and an application object made current on it; any
// voice made while it lives only records.
class PanelFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_app = std::make_unique<CLobbixApp>();
        m_app->m_strAppDir = m_folder.path();
        SetCurrentLobbixApp(m_app.get());
        m_previousVoice = ReplaceSpeechVoiceFactory(RecordingVoiceFactory(m_voice));
    }
    void TearDown() override
    {
        ReplaceSpeechVoiceFactory(m_previousVoice);
        SetCurrentLobbixApp(nullptr);
        m_app.reset();
    }

    QString FilePath(const QString& name) const { return m_folder.filePath(name); }

    QTemporaryDir m_folder;
    std::unique_ptr<CLobbixApp> m_app;
    std::shared_ptr<VoiceRecord> m_voice = std::make_shared<VoiceRecord>();
    SpeechVoiceFactory m_previousVoice;
};

// The server time of the chat and notes tests.
inline const QDateTime kServerNow(QDate(2026, 5, 1), QTime(14, 0, 5));

// PanelFolder on a temporary installation: both databases open, the server
// clock fixed at kServerNow, and the account "前台甲" logged in.
class PanelInstallation : public PanelFolder {
protected:
    void SetUp() override
    {
        testsupport::InstallationSetup setup;
        setup.sampleVenue = false;
        m_installation = std::make_unique<testsupport::TemporaryInstallation>(setup);
        ASSERT_TRUE(m_installation->Available());
        ASSERT_EQ(g_mainGlobal.InitGlobal(m_installation->MainConnectionString()), 1);
        ASSERT_EQ(g_memberGlobal.InitGlobal(m_installation->MemberConnectionString()), 1);
        tablor::FixServerClock(kServerNow);
        {
            CADORecordset rs(g_mainGlobal.GetConnection());
            ASSERT_EQ(rs.Open(QStringLiteral("insert into tbl_system_zhm (strdlzh, strdlkl, strName, strqx) "
                                             "values (?, '', ?, '')"),
                              {QStringLiteral("前台甲"), QStringLiteral("前台甲")}),
                      1);
            ASSERT_EQ(rs.Open(QStringLiteral("select nzhindex from tbl_system_zhm where strdlzh=?"),
                              {QStringLiteral("前台甲")}),
                      1);
            g_mainGlobal.m_nzhindex = rs.FieldInt(0);
        }
        PanelFolder::SetUp();
        m_app->m_strAppDir = m_installation->Folder();
    }
    void TearDown() override
    {
        PanelFolder::TearDown();
        g_mainGlobal.m_nzhindex = 0;
        g_mainGlobal.GetConnection()->Close();
        g_memberGlobal.GetConnection()->Close();
        tablor::ReleaseServerClock();
        m_installation.reset();
    }

    QString FilePath(const QString& name) const { return m_installation->Folder() + QLatin1Char('/') + name; }

    std::unique_ptr<testsupport::TemporaryInstallation> m_installation;
};

} // namespace paneltest
