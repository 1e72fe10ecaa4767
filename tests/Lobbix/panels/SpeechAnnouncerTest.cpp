// The speech announcer's thread, with a voice that only records.

#include "PanelFixture.h"

#include <panels/SpeechAnnouncer.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using namespace std::chrono_literals;
using paneltest::RecordingVoiceFactory;
using paneltest::VoiceRecord;

TEST(SpeechAnnouncer, SpeaksThePendingTextOnceAndEndsOnTheExitFlag)
{
    // The test and the voice share this record, so it can still be read after the announcer's
    // thread has let the voice go.
    auto record = std::make_shared<VoiceRecord>();
    CSpeechAnnouncer announcer(RecordingVoiceFactory(record), 20ms);
    // Three messages before the announcer wakes: spoken once.
    announcer.SetSpeakText(QStringLiteral("Message"));
    announcer.SetSpeakText(QStringLiteral("Message"));
    announcer.SetSpeakText(QStringLiteral("Message"));
    announcer.Start();
    ASSERT_TRUE(record->WaitSpoken(1));
    // This holds only if the announcer takes the text out before handing it to the voice; clearing
    // it afterwards would race with this check.
    EXPECT_TRUE(announcer.PendingText().isEmpty());

    // The same text counts as new once the earlier one has been taken, so only messages still
    // pending are merged.
    announcer.SetSpeakText(QStringLiteral("Message"));
    ASSERT_TRUE(record->WaitSpoken(2));

    announcer.SetExit();
    announcer.Join();
    EXPECT_TRUE(announcer.Finished());
    EXPECT_TRUE(record->Released());
    // The thread has already been joined, so this text must not add a third entry to the list
    // below.
    announcer.SetSpeakText(QStringLiteral("late"));
    EXPECT_EQ(record->Spoken(), std::vector<QString>({QStringLiteral("Message"), QStringLiteral("Message")}));
    // One voice serves both messages; it is not made anew for each.
    EXPECT_EQ(record->made, 1);
}

TEST(SpeechAnnouncer, AVoiceThatCannotBeMadeEndsTheThreadAtOnce)
{
    CSpeechAnnouncer announcer([]() -> std::unique_ptr<ISpeechVoice> { return nullptr; }, 20ms);
    announcer.SetSpeakText(QStringLiteral("Message"));
    announcer.Start();
    announcer.Join(); // no exit flag needed
    EXPECT_TRUE(announcer.Finished());
    // No voice took the text, so it stays pending.
    EXPECT_EQ(announcer.PendingText(), QStringLiteral("Message"));
}

TEST(SpeechAnnouncer, EndingDoesNotWaitForTheNextWakeUp)
{
    auto record = std::make_shared<VoiceRecord>();
    // With an hour between wake-ups, Join would hang the test unless SetExit cut the wait short.
    CSpeechAnnouncer announcer(RecordingVoiceFactory(record), std::chrono::hours(1));
    announcer.Start();
    announcer.SetExit();
    announcer.Join();
    EXPECT_TRUE(record->Released());
    EXPECT_TRUE(record->Spoken().empty());
}

TEST(SpeechAnnouncer, NewAnnouncersUseTheReplacedVoice)
{
    auto record = std::make_shared<VoiceRecord>();
    const SpeechVoiceFactory previous = ReplaceSpeechVoiceFactory(RecordingVoiceFactory(record));
    {
        // The empty factory makes the announcer fall back on the replaced one.
        CSpeechAnnouncer announcer({}, 20ms);
        announcer.SetSpeakText(QStringLiteral("Message"));
        announcer.Start();
        // EXPECT rather than ASSERT: a failed ASSERT would return here and leave the recording
        // factory in place for later tests.
        EXPECT_TRUE(record->WaitSpoken(1));
    }
    ReplaceSpeechVoiceFactory(previous);
    // Nothing called SetExit or Join, so leaving the scope alone must have ended the thread and
    // released the voice.
    EXPECT_TRUE(record->Released());
}

struct SoundCase {
    const char* name;
    std::vector<const char*> devices; // files in the device folder
    const char* socket;               // a socket path in the runtime folder, or ""
    bool available;
};

class SoundOutput : public ::testing::TestWithParam<SoundCase> {};

// A machine without a sound card gets no voice, so the sound library never
// complains at each message.
TEST_P(SoundOutput, FoundByAPlaybackDeviceOrTheSessionsSoundServer)
{
    const SoundCase& c = GetParam();
    QTemporaryDir devices;
    QTemporaryDir runtime;
    for (const char* name : c.devices) {
        QFile file(devices.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    if (*c.socket) {
        const QString path = runtime.filePath(QLatin1String(c.socket));
        // Opening a file does not create its parent folder, so "pulse/native" needs "pulse" made
        // first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // A plain file stands in for the socket, so the path's presence has to be enough.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(SoundOutputAvailable(devices.path(), runtime.path()), c.available);
}

// CaptureOnly and SoundCard differ only by pcmC0D0p: the final "p" marks a playback device, "c" a
// capture one.
INSTANTIATE_TEST_SUITE_P(
    Machines, SoundOutput,
    ::testing::Values(SoundCase{"NoSoundCard", {"timer", "seq"}, "", false},
                      SoundCase{"CaptureOnly", {"controlC0", "pcmC0D0c"}, "", false},
                      SoundCase{"SoundCard", {"controlC0", "pcmC0D0c", "pcmC0D0p"}, "", true},
                      SoundCase{"PulseAudio", {}, "pulse/native", true},
                      SoundCase{"PipeWire", {}, "pipewire-0", true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
