#pragma once
// One running copy of a program per user: a lock file in the runtime folder
// plus a local server, so a second start asks the first to come to the
// front and ends.

#include <platform/PlatformExport.h>

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;
class QWidget;

namespace platform {

class PLATFORM_UI_EXPORT SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this is the first copy (it now holds the lock and listens).
    // False when another copy runs: it has been asked to come to the front.
    bool Acquire();

signals:
    // Another start asked this copy to come to the front.
    void activationRequested();

private:
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

// Brings the first copy's main window to the front when a second start
// asks for it (restored when minimised); nothing for a null window.
PLATFORM_UI_EXPORT void BringToFront(QWidget* window);

} // namespace platform
