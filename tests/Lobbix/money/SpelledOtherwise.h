#pragma once
// The databases of an installation as the settings may name them after a
// restart: the PostgreSQL server by another host name and with an SSL mode
// added, the SQLite folder through a link. The same databases, so the
// workstation's record finds the same presses.

#include <DatabaseTest.h>

#include <Tablor/ConnectionString.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

struct SpelledOtherwise {
    QTemporaryDir links;
    QString main;
    QString member;

    SpelledOtherwise(testsupport::Engine engine, const QString& mainConnection, const QString& memberConnection)
    {
        main = Spelled(engine, mainConnection);
        member = Spelled(engine, memberConnection);
    }

private:
    QString Spelled(testsupport::Engine engine, QString connection)
    {
        const QString source = tablor::ConnectionString::Parse(connection)->Value(QStringLiteral("Data Source"));
        if (engine == testsupport::Engine::PostgreSQL) {
            EXPECT_TRUE(source.startsWith(QStringLiteral("127.0.0.1:"))) << source.toStdString();
            return connection.replace(source, QStringLiteral("localhost") + source.mid(9))
                   + QStringLiteral(";SSL Mode=prefer");
        }
        const QString link = links.path() + QStringLiteral("/folder-") + QString::number(qHash(source));
        if (!QFileInfo::exists(link)) {
            EXPECT_TRUE(QFile::link(source, link)) << link.toStdString();
        }
        return connection.replace(source, link);
    }
};
