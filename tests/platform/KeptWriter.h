#pragma once
// What opened a program file for writing while it could, and keeps what
// it opened: a descriptor of the test's own process, or LibraryWriter,
// built beside these tests' sources, run as the test's user or as another
// account (tests that run as root).

#include <OtherUser.h>
#include <TestSupport.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

// Who holds the file open for writing.
enum class Writer {
    ThisProcess,    // a descriptor of the program's own process
    UsersProcess,   // another process of the program's user
    AnotherAccount, // a process of another account (tests that run as root)
};

class KeptWriter {
public:
    KeptWriter() = default;
    KeptWriter(const KeptWriter&) = delete;
    KeptWriter& operator=(const KeptWriter&) = delete;
    ~KeptWriter() { Close(); }

    // Opens `file` for writing; empty, or why it could not.
    QString Start(const QString& file, Writer writer)
    {
        if (writer == Writer::ThisProcess) {
            m_file = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CLOEXEC);
            return m_file >= 0 ? QString() : QString::fromLocal8Bit(std::strerror(errno));
        }
        const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/platform/LibraryWriter");
        QString program = helper;
        QStringList arguments{file};
        if (writer == Writer::AnotherAccount) {
            program = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (program.isEmpty())
                return QStringLiteral("setpriv is not installed");
            arguments = QStringList{QStringLiteral("--reuid=%1").arg(kOtherUserId),
                                    QStringLiteral("--regid=%1").arg(kOtherUserId), QStringLiteral("--clear-groups"),
                                    QStringLiteral("--"), helper, file};
        }
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(60000))
            return m_process.errorString();
        const QByteArray answer = Answer();
        return answer == "ready" ? QString()
                                 : QStringLiteral("the writer did not open it: ") + QString::fromLocal8Bit(answer);
    }

    // Puts the bytes of `source` in place of the file's through what it holds.
    bool Write(const QString& source)
    {
        if (m_file < 0) {
            m_process.write("write " + QFile::encodeName(source) + '\n');
            return Answer() == "written";
        }
        const QByteArray bytes = ReadFile(source);
        return ::ftruncate(m_file, 0) == 0
            && ::pwrite(m_file, bytes.constData(), size_t(bytes.size()), 0) == bytes.size();
    }

    // Lets what it holds go: the writer's process ends.
    void Close()
    {
        if (m_file >= 0)
            ::close(m_file);
        m_file = -1;
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(60000))
                m_process.kill();
        }
    }

private:
    QByteArray Answer()
    {
        while (!m_process.canReadLine() && m_process.waitForReadyRead(60000)) {
        }
        return m_process.readLine().trimmed();
    }

    int m_file = -1;
    QProcess m_process;
};

} // namespace testsupport
