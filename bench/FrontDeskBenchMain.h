#pragma once
// The main of a front-desk benchmark: an offscreen application, the venue
// the benchmarks read (a class whose `ok` says it was made), then the runs;
// the front desk's contexts are closed at the end.

#include <common/AppContext.h>

#include <Schemore/SchemaProcedure.h>
#include <Tablor/ADODatabase.h>
#include <Varnik/Global.h>

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

// Makes empty main and member databases in `folder` and opens the front
// desk's two contexts on them, account 1 at the desk. False on failure.
inline bool OpenEmptyFrontDesk(const QString& folder)
{
    const QString main = schemore::BuildConnectionString(QStringLiteral("SQLite"), folder, QStringLiteral("main"),
                                                         QString(), QString());
    const QString member = schemore::BuildConnectionString(QStringLiteral("SQLite"), folder,
                                                           QStringLiteral("member"), QString(), QString());
    schemore::PrepareReport report;
    schemore::PrepareOptions options;
    options.compact = false;
    if (!schemore::PrepareMainDatabase(main, report, options)
        || !schemore::PrepareMemberDatabase(member, report, options) || g_mainGlobal.InitGlobal(main) != 1
        || g_memberGlobal.InitGlobal(member) != 1)
        return false;
    g_mainGlobal.m_nzhindex = 1;
    return true;
}

template <class Venue>
int RunFrontDeskBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Venue venue;
    if (!venue.ok) {
        std::fprintf(stderr, "cannot prepare the benchmark venue\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SetCurrentLobbixApp(nullptr);
    g_mainGlobal.GetConnection()->Close();
    g_memberGlobal.GetConnection()->Close();
    return 0;
}
