#pragma once
// The schema tool's dialog: the connection settings of the main ("基础数据库")
// and the member ("会员数据库") database, a button that prepares each, and one
// that writes both into global.dll.

#include <Tablor/DatabaseSettings.h>

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;

class CSchemoreDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSchemoreDlg(QWidget* parent = nullptr);

    // Moves the values between the members and the controls: `save` true
    // reads the controls into the members.
    void UpdateData(bool save);

    // Fills both groups from the database sections of m_strAppDir's
    // global.dll and shows them; a group whose section the file lacks gets
    // the defaults. A stored password is never shown: its edit stays empty,
    // and an empty password edit stands for the password the file holds.
    void ReadSettings();

    // Provider names as written under PROVIDER.
    static QString SqliteProvider() { return QStringLiteral("SQLite"); }
    static QString PostgresProvider() { return QStringLiteral("PostgreSQL"); }

    QString m_strBaseProvider;
    QString m_strBaseServer;
    QString m_strBaseDatabase;
    QString m_strBaseUser;
    QString m_strBasePassword; // as typed; empty keeps the stored password
    QString m_strBaseSslMode;     // SSLMODE, PostgreSQL's TLS mode; empty: libpq's default
    QString m_strBaseSslRootCert; // SSLROOTCERT, the root the server's certificate is checked against
    QString m_strMemberProvider;
    QString m_strMemberServer;
    QString m_strMemberDatabase;
    QString m_strMemberUser;
    QString m_strMemberPassword; // as typed; empty keeps the stored password
    QString m_strMemberSslMode;
    QString m_strMemberSslRootCert;
    QString m_strAppDir;

    // The TLS modes offered, as libpq names them; empty leaves libpq's default.
    static QStringList SslModes();

public slots:
    void OnUpdateBase();   // 1008
    void OnUpdateMember(); // 1009
    void OnSaveInfo();     // 1012

private:
    struct Group {
        QComboBox* provider = nullptr;
        QLineEdit* server = nullptr;
        QLineEdit* database = nullptr;
        QLineEdit* user = nullptr;
        QLineEdit* password = nullptr;
        QComboBox* sslMode = nullptr;      // only for PostgreSQL
        QLineEdit* sslRootCert = nullptr;  // only for PostgreSQL
    };
    QWidget* BuildGroup(const QString& title, int firstId, int buttonId, Group& group);
    // The server a provider starts with: the program folder for SQLite,
    // this computer's name for PostgreSQL.
    QString DefaultServer(const QString& provider) const;
    void OnProviderChanged(Group& group, const QString& previous);
    // The TLS fields take input only for PostgreSQL.
    static void EnableTlsFields(Group& group);
    QString SettingsFile() const;
    // The fields and controls of one group.
    struct Binding {
        Group& group;
        QString& provider;
        QString& server;
        QString& database;
        QString& user;
        QString& password;
        QString& sslMode;
        QString& sslRootCert;
    };
    Binding BindingOf(bool member);
    // What a group stands for: its section as global.dll holds it now
    // (keys the dialog does not show included) with the shown fields, the
    // TLS ones too, over it; an empty password field keeps the stored
    // password.
    tablor::DatabaseSettings Settings(bool member);
    // 更新 of one group: checks its fields, runs its database's procedure
    // under a busy cursor and a status line, and tells the outcome.
    void UpdateDatabase(bool member);

    Group m_base;
    Group m_member;
    QLabel* m_status = nullptr;
};
