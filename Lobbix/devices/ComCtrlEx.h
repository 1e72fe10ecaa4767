#pragma once
// The serial member-card reader: while a screen is open, a reader thread
// waits for characters on the port, takes the card number from them and
// tells the screen through CardNoRead (the suite's WM_CARDNO_READ).

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QThread;

class CComCtrlEx : public QObject {
    Q_OBJECT
public:
    CComCtrlEx();
    ~CComCtrlEx() override;
    CComCtrlEx(const CComCtrlEx&) = delete;
    CComCtrlEx& operator=(const CComCtrlEx&) = delete;

    // Opens the port named by the setting (COMn or a '/' path; see
    // platform::MapDeviceName) at 1200 baud 8N1, exclusively, and starts the
    // reader thread. 1 on success; 0 when the port cannot be opened or set
    // up, or when this reader already holds a port (the first thread stays).
    // CardNoRead is emitted only while an owner is set.
    int Open(QObject* owner, const QString& port);
    // Stops the thread (waiting at most about 4.1 s) and closes the port;
    // nothing when not open. No CardNoRead follows a Close.
    void Close();
    bool IsOpen() const;

    // Reads what waits in the input queue, at most maxBytes, as the reader
    // thread does after its pause; the count read, 0 when nothing waits, on
    // an error or when not open.
    int ReadData(void* buffer, int maxBytes);

    // The last card number read: at most the first 10 characters that
    // arrived, trimmed. Set on this object's thread just before CardNoRead,
    // so the owner reads it without a lock.
    QString m_strCardNo;

signals:
    // A card number has been stored in m_strCardNo.
    void CardNoRead();

public:
    struct ThreadBlock;
    // Queued by the reader thread onto this object's thread for each number
    // it took; numbers of an earlier opening are dropped.
    void StoreCardNoFromThread(quint64 session, const QString& cardNo);

private:
    std::shared_ptr<ThreadBlock> m_block;
    QThread* m_thread = nullptr;
    QPointer<QObject> m_owner;
    quint64 m_session = 0;
};
