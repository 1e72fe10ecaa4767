#pragma once
// Points the simulated device libraries at a card file, a call log and a
// failure list of the test's own, and reads back what they recorded.

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class SimDeviceEnvironment {
public:
    SimDeviceEnvironment()
    {
        qputenv("SUITE_SIM_CARD_FILE", CardPath().toLocal8Bit());
        qputenv("SUITE_SIM_LOG_FILE", m_folder.filePath(QStringLiteral("calls.log")).toLocal8Bit());
        qputenv("SUITE_SIM_FAIL_FILE", m_folder.filePath(QStringLiteral("fail.txt")).toLocal8Bit());
        qputenv("SUITE_SIM_FAIL", "");
    }
    ~SimDeviceEnvironment()
    {
        for (const char* name : {"SUITE_SIM_CARD_FILE", "SUITE_SIM_LOG_FILE", "SUITE_SIM_FAIL_FILE", "SUITE_SIM_FAIL"})
            qunsetenv(name);
    }
    SimDeviceEnvironment(const SimDeviceEnvironment&) = delete;
    SimDeviceEnvironment& operator=(const SimDeviceEnvironment&) = delete;

    QString CardPath() const { return m_folder.filePath(QStringLiteral("card.txt")); }

    // Makes the named calls fail ("Name" or "Name=result", comma-separated).
    void Fail(const QByteArray& functions) { qputenv("SUITE_SIM_FAIL", functions); }

    // The calls one library recorded, "Function(arguments) = result".
    QStringList Calls(const QString& library) const
    {
        QFile log(m_folder.filePath(QStringLiteral("calls.log")));
        QStringList calls;
        if (!log.open(QIODevice::ReadOnly))
            return calls;
        const QString prefix = library + QStringLiteral(": ");
        for (const QByteArray& line : log.readAll().split('\n'))
            if (line.startsWith(prefix.toUtf8()))
                calls << QString::fromUtf8(line.mid(prefix.size()));
        return calls;
    }
    void ClearCalls() const { QFile::remove(m_folder.filePath(QStringLiteral("calls.log"))); }

    // The card file as key -> value; empty when there is no card.
    QMap<QString, QString> Card() const
    {
        QMap<QString, QString> card;
        QFile file(CardPath());
        if (!file.open(QIODevice::ReadOnly))
            return card;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0)
                card.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
        }
        return card;
    }
    void PutCard(const QMap<QString, QString>& card) const
    {
        QFile file(CardPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        for (auto it = card.begin(); it != card.end(); ++it)
            file.write((it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n')).toUtf8());
    }

private:
    QTemporaryDir m_folder;
};
