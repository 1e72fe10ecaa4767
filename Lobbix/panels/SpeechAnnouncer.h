#pragma once
// The speech announcer: a thread that wakes once a second and speaks the
// pending text, if any, through a voice. The message panel sets the pending
// text ("Message") when a datagram arrives or a reminder falls due, and sets
// the exit flag when it is destroyed.

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A voice that speaks synchronously; made and used on the announcer's thread.
class ISpeechVoice {
public:
    virtual ~ISpeechVoice() = default;
    // Returns when the speech has ended.
    virtual void Speak(const QString& text) = 0;
};

// Makes the voice; null when speech is not available (the announcer then
// ends at once and nothing is spoken in this run).
using SpeechVoiceFactory = std::function<std::unique_ptr<ISpeechVoice>()>;

// The voice of espeak-ng with the Mandarin voice "cmn"; null when there is
// no sound output or espeak-ng cannot be initialised with it.
std::unique_ptr<ISpeechVoice> MakeEspeakVoice();
// Whether sound can be played: a session sound server's socket in
// `runtimeFolder` (PulseAudio or PipeWire) or a playback device in
// `deviceFolder` (ALSA's /dev/snd).
bool SoundOutputAvailable(const QString& deviceFolder, const QString& runtimeFolder);

// What new announcers speak with (espeak-ng unless replaced); returns the
// factory it replaced. An empty factory restores espeak-ng.
SpeechVoiceFactory ReplaceSpeechVoiceFactory(SpeechVoiceFactory factory);
SpeechVoiceFactory CurrentSpeechVoiceFactory();

class CSpeechAnnouncer {
public:
    explicit CSpeechAnnouncer(SpeechVoiceFactory factory = {},
                              std::chrono::milliseconds period = std::chrono::milliseconds(1000));
    // Sets the exit flag and waits for the thread, which ends at its next
    // wake-up or when the speech under way has ended.
    ~CSpeechAnnouncer();
    CSpeechAnnouncer(const CSpeechAnnouncer&) = delete;
    CSpeechAnnouncer& operator=(const CSpeechAnnouncer&) = delete;

    // Starts the thread (once).
    void Start();
    // g_strSpeakText: replaces the pending text; a text set while another
    // waits replaces it, so several in one second are spoken once.
    void SetSpeakText(const QString& text);
    QString PendingText() const;
    // g_bSpeakExit: the thread ends at its next wake-up.
    void SetExit();
    bool ExitSet() const { return m_exit.load(); }
    // Waits until the thread has ended (after SetExit, or a voice that could
    // not be made).
    void Join();
    bool Finished() const { return m_finished.load(); }

private:
    // SpeakThreadProc; 1 when it ends.
    int SpeakThreadProc();
    QString TakeSpeakText();

    SpeechVoiceFactory m_factory;
    std::chrono::milliseconds m_period;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    QString m_strSpeakText;
    std::atomic<bool> m_exit{false};
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};
