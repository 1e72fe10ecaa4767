/*
 * Speaks messages on a thread of its own, so a caller of SetSpeakText does not wait for the
 * speech. The pending text is a single slot under m_mutex, which the thread empties before it
 * speaks. Start launches the thread, SetExit raises the flag and wakes it, and Join waits for its
 * end; the destructor runs the last two in that order. The factory for new announcers is shared by
 * the process and has its own mutex.
 */
#include "SpeechAnnouncer.h"

#include <espeak-ng/speak_lib.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

// Created only after espeak_Initialize succeeded, so the destructor's espeak_Terminate has a
// matching start.
class CEspeakVoice : public ISpeechVoice {
public:
    CEspeakVoice() = default;
    ~CEspeakVoice() override { espeak_Terminate(); }

    void Speak(const QString& text) override
    {
        // The size passed on includes the closing zero byte: "房费" is six bytes in UTF-8 and is
        // passed as 7. Waiting for espeak_Synchronize is what makes Speak return only after the
        // speech.
        const QByteArray utf8 = text.toUtf8();
        espeak_Synth(utf8.constData(), static_cast<size_t>(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                     espeakCHARS_UTF8, nullptr, nullptr);
        espeak_Synchronize();
    }
};

std::mutex& FactoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to the shared slot, so callers hold FactoryMutex while they use it.
SpeechVoiceFactory& FactorySlot()
{
    static SpeechVoiceFactory factory;
    return factory;
}

} // namespace

bool SoundOutputAvailable(const QString& deviceFolder, const QString& runtimeFolder)
{
    // A sound server of the session plays for the programs.
    if (!runtimeFolder.isEmpty())
        for (const char* socket : {"pulse/native", "pipewire-0"})
            if (QFileInfo::exists(runtimeFolder + QLatin1Char('/') + QLatin1String(socket)))
                return true;
    // Otherwise a playback device of a sound card.
    const QStringList playback =
        QDir(deviceFolder)
            .entryList({QStringLiteral("pcmC*D*p")}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    // The pattern takes pcmC0D0p (playback) but not pcmC0D0c (capture). QDir::System is needed
    // because device nodes are not regular files.
    return !playback.isEmpty();
}

std::unique_ptr<ISpeechVoice> MakeEspeakVoice()
{
    // Without a sound output the sound library would complain at every
    // message: the announcer stays quiet instead.
    if (!SoundOutputAvailable(QStringLiteral("/dev/snd"), qEnvironmentVariable("XDG_RUNTIME_DIR")))
        return nullptr;
    if (espeak_Initialize(AUDIO_OUTPUT_SYNCH_PLAYBACK, 0, nullptr, 0) < 0)
        return nullptr;
    // Without the Mandarin voice the default one still speaks.
    espeak_SetVoiceByName("cmn");
    return std::make_unique<CEspeakVoice>();
}

SpeechVoiceFactory ReplaceSpeechVoiceFactory(SpeechVoiceFactory factory)
{
    std::lock_guard lock(FactoryMutex());
    // The result is empty when nothing had been set; passing it back later then restores
    // espeak-ng. Announcers already built keep the factory they took.
    SpeechVoiceFactory previous = std::move(FactorySlot());
    FactorySlot() = std::move(factory);
    return previous;
}

SpeechVoiceFactory CurrentSpeechVoiceFactory()
{
    std::lock_guard lock(FactoryMutex());
    if (FactorySlot())
        return FactorySlot();
    return &MakeEspeakVoice;
}

CSpeechAnnouncer::CSpeechAnnouncer(SpeechVoiceFactory factory, std::chrono::milliseconds period)
    : m_factory(factory ? std::move(factory) : CurrentSpeechVoiceFactory())
    , m_period(period)
{
}

CSpeechAnnouncer::~CSpeechAnnouncer()
{
    SetExit();
    Join();
}

void CSpeechAnnouncer::Start()
{
    std::lock_guard lock(m_mutex);
    if (m_thread.joinable())
        return;
    m_thread = std::thread([this] { SpeakThreadProc(); });
}

void CSpeechAnnouncer::SetSpeakText(const QString& text)
{
    std::lock_guard lock(m_mutex);
    m_strSpeakText = text;
}

QString CSpeechAnnouncer::PendingText() const
{
    std::lock_guard lock(m_mutex);
    return m_strSpeakText;
}

QString CSpeechAnnouncer::TakeSpeakText()
{
    // Reading and emptying under one lock means that a text set during speech stays for the next
    // round and none is spoken twice.
    std::lock_guard lock(m_mutex);
    QString text;
    text.swap(m_strSpeakText);
    return text;
}

void CSpeechAnnouncer::SetExit()
{
    {
        // The flag is set under the mutex although it is atomic. Otherwise it could change between
        // the thread's test and its sleep, and the wake-up would be lost for a whole period.
        std::lock_guard lock(m_mutex);
        m_exit = true;
    }
    // Wakes the sleeping thread so the program's end does not wait a second.
    m_wake.notify_all();
}

void CSpeechAnnouncer::Join()
{
    // The handle is moved out under the lock and joined outside it, because the thread needs
    // m_mutex to finish. A second call finds an empty handle and returns.
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        thread.swap(m_thread);
    }
    if (thread.joinable())
        thread.join();
}

int CSpeechAnnouncer::SpeakThreadProc()
{
    std::unique_ptr<ISpeechVoice> voice = m_factory ? m_factory() : nullptr;
    if (voice) {
        while (!m_exit) {
            const QString text = TakeSpeakText();
            if (!text.isEmpty())
                voice->Speak(text);
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, m_period, [this] { return m_exit.load(); });
        }
        // The voice is gone before m_finished is set, so Finished() also means that the speech
        // library was released.
        voice.reset();
    }
    m_finished = true;
    return 1;
}
