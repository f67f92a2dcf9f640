// The fact files of the fixture specifications, written by the built
// program as a user runs it.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/run_tarnik.h"

namespace tarnik::prolog::testing {

namespace fs = std::filesystem;

inline fs::path fixturesDir() { return fs::path(TARNIK_FIXTURES) / "prolog"; }

// Every name.csp of the fixtures, by name.
inline std::vector<std::string> fixtureNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fixturesDir())) {
    if (e.path().extension() == ".csp") names.push_back(e.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct FactFileRun {
  tarnik::testing::RunResult run;
  std::string text;  // the file written, empty when none was
};

// `tarnik translate name.csp <option> out`, run in the fixtures' folder, the
// output written to `outDir`.
inline FactFileRun writeFactFile(const std::string& name, const std::string& option, const fs::path& out) {
  FactFileRun r;
  r.run = tarnik::testing::runTarnik({"translate", name + ".csp", option, out.string()}, fixturesDir());
  if (fs::exists(out)) r.text = tarnik::testing::readFile(out);
  return r;
}

}  // namespace tarnik::prolog::testing
