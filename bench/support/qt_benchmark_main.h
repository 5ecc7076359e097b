// The main of a benchmark that needs a Qt application object: the offscreen platform unless
// another one is asked for, then every benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <QtGlobal>

namespace korvanel {

template <class Application>
int RunQtBenchmarks(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  Application application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace korvanel
