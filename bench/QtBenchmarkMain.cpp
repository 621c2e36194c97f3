// The main of benchmarks that need a Qt application: a QApplication for
// those that show widgets, a QGuiApplication for those that lay out text
// (fonts need one; the offscreen platform needs no display), a
// QCoreApplication for those that await work of other threads.

#if defined(VERRIN_BENCHMARK_WIDGETS)
#include <QApplication>
using Application = QApplication;
#define VERRIN_BENCHMARK_GUI
#elif defined(VERRIN_BENCHMARK_GUI)
#include <QGuiApplication>
using Application = QGuiApplication;
#else
#include <QCoreApplication>
using Application = QCoreApplication;
#endif

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
#ifdef VERRIN_BENCHMARK_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    Application application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
