#include "ComCtrlEx.h"

#include <platform/Devices.h>
#include <platform/ProgramFiles.h>
#include <platform/Gbk.h>

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// What the reader thread shares with its reader. The thread holds its own
// reference, so a thread that outlives Close never touches freed memory.
struct CComCtrlEx::ThreadBlock {
    int port = -1;
    int wake = -1; // eventfd: Close wakes the thread's wait with it
    std::atomic<bool> running{false};
    std::mutex mutex;
    CComCtrlEx* reader = nullptr; // cleared by Close; guarded by mutex
    quint64 session = 0;

    ~ThreadBlock()
    {
        if (wake >= 0)
            ::close(wake);
        if (port >= 0)
            ::close(port);
    }
};

namespace {

constexpr int kReadBufferSize = 20;
constexpr int kCardNoLength = 10;
constexpr int kPauseMs = 100;
constexpr int kCloseWaitMs = 4100;

int ReadQueued(int port, void* buffer, int maxBytes)
{
    if (port < 0 || maxBytes <= 0)
        return 0;
    int waiting = 0;
    if (::ioctl(port, FIONREAD, &waiting) != 0 || waiting <= 0)
        return 0;
    const int wanted = waiting < maxBytes ? waiting : maxBytes;
    ssize_t got = -1;
    do {
        got = ::read(port, buffer, static_cast<size_t>(wanted));
    } while (got < 0 && errno == EINTR);
    if (got < 0 && errno == EAGAIN) {
        // The bytes were counted but are not there yet: give them 2 s.
        pollfd ready{port, POLLIN, 0};
        if (::poll(&ready, 1, 2000) > 0)
            got = ::read(port, buffer, static_cast<size_t>(wanted));
    }
    return got > 0 ? static_cast<int>(got) : 0;
}

// True when Close asked the thread to stop within timeoutMs.
bool WaitForWake(int wake, int timeoutMs)
{
    pollfd woken{wake, POLLIN, 0};
    return ::poll(&woken, 1, timeoutMs) > 0;
}

void RunReader(const std::shared_ptr<CComCtrlEx::ThreadBlock>& block)
{
    while (block->running.load()) {
        pollfd events[2] = {{block->port, POLLIN, 0}, {block->wake, POLLIN, 0}};
        const int ready = ::poll(events, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (events[1].revents != 0)
            break;
        if ((events[0].revents & POLLIN) == 0) {
            // A hang-up or line error without data: wait instead of spinning.
            if (WaitForWake(block->wake, kPauseMs))
                break;
            continue;
        }
        // Let the rest of the card's characters arrive, then take them at once.
        if (WaitForWake(block->wake, kPauseMs))
            break;
        char buffer[kReadBufferSize] = {};
        const int count = ReadQueued(block->port, buffer, kReadBufferSize);
        if (count <= 0)
            continue;
        const QByteArray bytes(buffer, qstrnlen(buffer, static_cast<uint>(count)));
        const QString cardNo = platform::FromGbk(bytes).left(kCardNoLength).trimmed();

        std::lock_guard lock(block->mutex);
        if (CComCtrlEx* reader = block->reader) {
            const quint64 session = block->session;
            QMetaObject::invokeMethod(
                reader, [reader, session, cardNo] { reader->StoreCardNoFromThread(session, cardNo); },
                Qt::QueuedConnection);
        }
    }
}

} // namespace

CComCtrlEx::CComCtrlEx() = default;

CComCtrlEx::~CComCtrlEx()
{
    Close();
}

bool CComCtrlEx::IsOpen() const
{
    return m_block != nullptr;
}

int CComCtrlEx::Open(QObject* owner, const QString& port)
{
    if (m_block)
        return 0;
    const QString path = platform::MapDeviceName(port);
    if (path.isEmpty())
        return 0;

    auto block = std::make_shared<ThreadBlock>();
    // A device root owns (or a file of the user's), never through a link
    // or to a device another user put at the name.
    block->port = platform::OpenDevicePort(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (block->port < 0)
        return 0;
    // Not shared: one reader at a time, also against root, whom TIOCEXCL
    // does not stop.
    if (::flock(block->port, LOCK_EX | LOCK_NB) != 0)
        return 0;
    ::ioctl(block->port, TIOCEXCL);

    termios line{};
    if (::tcgetattr(block->port, &line) != 0)
        return 0;
    ::cfmakeraw(&line);
    ::cfsetispeed(&line, B1200);
    ::cfsetospeed(&line, B1200);
    line.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    if (::tcsetattr(block->port, TCSANOW, &line) != 0)
        return 0;
    ::tcflush(block->port, TCOFLUSH);

    block->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (block->wake < 0)
        return 0;

    block->reader = this;
    block->session = ++m_session;
    block->running = true;
    m_owner = owner;
    m_block = block;
    m_thread = QThread::create([block] { RunReader(block); });
    m_thread->start(QThread::TimeCriticalPriority);
    return 1;
}

void CComCtrlEx::Close()
{
    if (!m_block)
        return;
    m_owner = nullptr;
    ::tcflush(m_block->port, TCOFLUSH);
    {
        std::lock_guard lock(m_block->mutex);
        m_block->reader = nullptr;
    }
    m_block->running = false;
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t woken = ::write(m_block->wake, &one, sizeof one);

    if (m_thread->wait(QDeadlineTimer(kCloseWaitMs))) {
        delete m_thread;
    } else {
        // Give up on it; it holds its own block and frees itself when done.
        QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    }
    m_thread = nullptr;
    m_block.reset(); // closes the port once the thread has let go of it
}

int CComCtrlEx::ReadData(void* buffer, int maxBytes)
{
    return m_block ? ReadQueued(m_block->port, buffer, maxBytes) : 0;
}

void CComCtrlEx::StoreCardNoFromThread(quint64 session, const QString& cardNo)
{
    if (session != m_session)
        return; // read by an earlier opening of this reader
    m_strCardNo = cardNo;
    if (m_owner)
        emit CardNoRead();
}
