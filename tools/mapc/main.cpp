// mapc: checks the map sources and packs them into the program's map store.
//
//   mapc -o <generated.cpp> <map source>...
//
// Every problem is printed as "file:line: message"; any problem fails the
// run (and so the build) and leaves the output untouched.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "maps/map_source.h"

int main(int argc, char** argv) {
  std::string output;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else {
      files.push_back(arg);
    }
  }
  if (output.empty() || files.empty()) {
    std::cerr << "usage: mapc -o <generated.cpp> <map source>...\n";
    return 2;
  }

  std::vector<map_format::Diagnostic> problems;
  std::vector<map_format::MapSource> maps;
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      problems.push_back({file, 0, "cannot be read"});
      continue;
    }
    std::ostringstream text;
    text << in.rdbuf();
    maps.push_back(map_format::ParseMapSource(file, text.str(), problems));
  }
  if (problems.empty()) map_format::CheckMapSet(maps, problems);
  if (!problems.empty()) {
    for (const map_format::Diagnostic& d : problems) std::cerr << d.Text() << "\n";
    std::cerr << "mapc: " << problems.size() << " problem(s) in the map sources; no map store written\n";
    return 1;
  }

  const std::string generated = map_format::GenerateStoreSource(maps);
  const std::string temporary = output + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << generated;
    if (!out) {
      std::cerr << output << ": cannot be written\n";
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), output.c_str()) != 0) {
    std::cerr << output << ": cannot be written\n";
    return 1;
  }
  return 0;
}
