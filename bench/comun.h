// Shared by the benchmarks: a reporter that keeps each benchmark's time so
// that main() can print the ratios a goal is stated in.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class Tiempos : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
        tiempos_[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  double operator[](const std::string& nombre) const {
    auto it = tiempos_.find(nombre);
    return it == tiempos_.end() ? 0 : it->second;
  }
  // Prints "label: a / b = ratio (goal: at most objetivo)".
  void Razon(const char* etiqueta, const std::string& a, const std::string& b, double objetivo) const {
    const double ta = (*this)[a], tb = (*this)[b];
    if (ta <= 0 || tb <= 0) return;
    std::printf("%-52s %8.3f ms / %8.3f ms = %.3f  (goal: at most %.2f)%s\n", etiqueta, ta, tb, ta / tb, objetivo,
                ta / tb <= objetivo ? "" : "  MISSED");
  }

 private:
  std::map<std::string, double> tiempos_;
};

// Runs the registered benchmarks with the reporter; gives it back.
inline Tiempos& Correr(int argc, char** argv) {
  static Tiempos t;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&t);
  return t;
}
