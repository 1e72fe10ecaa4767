#pragma once
// The schema tool's dialog: the connection settings of the main ("基础数据库")
// and the member ("会员数据库") database, a button that prepares each, and one
// that writes both into global.dll.

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;

class CSchemoreDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSchemoreDlg(QWidget* parent = nullptr);

    // Moves the values between the members and the controls: `save` true
    // reads the controls into the members.
    void UpdateData(bool save);

    // Provider names as written under PROVIDER.
    static QString SqliteProvider() { return QStringLiteral("SQLite"); }
    static QString PostgresProvider() { return QStringLiteral("PostgreSQL"); }

    QString m_strBaseProvider;
    QString m_strBaseServer;
    QString m_strBaseDatabase;
    QString m_strBaseUser;
    QString m_strBasePassword;
    QString m_strMemberProvider;
    QString m_strMemberServer;
    QString m_strMemberDatabase;
    QString m_strMemberUser;
    QString m_strMemberPassword;
    QString m_strAppDir;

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
    };
    QWidget* BuildGroup(const QString& title, int firstId, int buttonId, Group& group);
    // The server a provider starts with: the program folder for SQLite,
    // this computer's name for PostgreSQL.
    QString DefaultServer(const QString& provider) const;
    void OnProviderChanged(Group& group, const QString& previous);
    QString SettingsFile() const;

    Group m_base;
    Group m_member;
};
