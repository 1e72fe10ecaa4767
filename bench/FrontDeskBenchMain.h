#pragma once
// The main of a front-desk benchmark: an offscreen application, the venue
// the benchmarks read (a class whose `ok` says it was made), then the runs;
// the front desk's contexts are closed at the end.

#include <app/AppContext.h>

#include <Tablor/ADODatabase.h>
#include <Varnik/Global.h>

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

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
