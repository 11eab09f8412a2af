// Shared by the benchmarks: a reporter that keeps each benchmark's time so
// that main() can print the ratios a goal is stated in, and the working
// folder's fonts.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

// Debian's files of the working folder's three fonts, as scripts/comun.sh
// lays them out (the build defines them from there).
inline const char* const kFuenteRoboto = BRENILLA_FUENTE_ROBOTO;
inline const char* const kFuenteSketch = BRENILLA_FUENTE_SKETCH;
inline const char* const kFuenteBebas = BRENILLA_FUENTE_BEBAS;

// Lays the three fonts out in `carpeta`/fuentes/ (made when missing).
inline void CopiarFuentes(const std::filesystem::path& carpeta) {
  namespace fs = std::filesystem;
  fs::create_directories(carpeta / "fuentes");
  fs::copy_file(kFuenteRoboto, carpeta / "fuentes/Roboto.ttf", fs::copy_options::overwrite_existing);
  fs::copy_file(kFuenteSketch, carpeta / "fuentes/Sketch.ttf", fs::copy_options::overwrite_existing);
  fs::copy_file(kFuenteBebas, carpeta / "fuentes/Bebas.ttf", fs::copy_options::overwrite_existing);
}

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
