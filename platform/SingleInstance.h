#pragma once
// One running copy of a program per user: a lock file plus a local server,
// so a second start asks the first to come to the front and ends. Both are
// in a folder only the user can write (the runtime folder when it is the
// user's own, else a folder of the user's own in their cache folder), so
// no other account can take their names first.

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

    // True when this is the first copy (it now holds the lock and listens),
    // or when there is no folder of the user's own to hold the lock in.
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
