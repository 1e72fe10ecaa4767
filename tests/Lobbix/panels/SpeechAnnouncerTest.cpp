// The speech announcer's thread, with a voice that only records.

#include "PanelFixture.h"

#include <panels/SpeechAnnouncer.h>

namespace {

using namespace std::chrono_literals;
using paneltest::RecordingVoiceFactory;
using paneltest::VoiceRecord;

TEST(SpeechAnnouncer, SpeaksThePendingTextOnceAndEndsOnTheExitFlag)
{
    auto record = std::make_shared<VoiceRecord>();
    CSpeechAnnouncer announcer(RecordingVoiceFactory(record), 20ms);
    // Three messages before the announcer wakes: spoken once.
    announcer.SetSpeakText(QStringLiteral("Message"));
    announcer.SetSpeakText(QStringLiteral("Message"));
    announcer.SetSpeakText(QStringLiteral("Message"));
    announcer.Start();
    ASSERT_TRUE(record->WaitSpoken(1));
    EXPECT_TRUE(announcer.PendingText().isEmpty());

    announcer.SetSpeakText(QStringLiteral("Message"));
    ASSERT_TRUE(record->WaitSpoken(2));

    announcer.SetExit();
    announcer.Join();
    EXPECT_TRUE(announcer.Finished());
    EXPECT_TRUE(record->Released());
    announcer.SetSpeakText(QStringLiteral("late"));
    EXPECT_EQ(record->Spoken(), std::vector<QString>({QStringLiteral("Message"), QStringLiteral("Message")}));
    EXPECT_EQ(record->made, 1);
}

TEST(SpeechAnnouncer, AVoiceThatCannotBeMadeEndsTheThreadAtOnce)
{
    CSpeechAnnouncer announcer([]() -> std::unique_ptr<ISpeechVoice> { return nullptr; }, 20ms);
    announcer.SetSpeakText(QStringLiteral("Message"));
    announcer.Start();
    announcer.Join(); // no exit flag needed
    EXPECT_TRUE(announcer.Finished());
    EXPECT_EQ(announcer.PendingText(), QStringLiteral("Message"));
}

TEST(SpeechAnnouncer, EndingDoesNotWaitForTheNextWakeUp)
{
    auto record = std::make_shared<VoiceRecord>();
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
        CSpeechAnnouncer announcer({}, 20ms);
        announcer.SetSpeakText(QStringLiteral("Message"));
        announcer.Start();
        EXPECT_TRUE(record->WaitSpoken(1));
    }
    ReplaceSpeechVoiceFactory(previous);
    EXPECT_TRUE(record->Released());
}

} // namespace
