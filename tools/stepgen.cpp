// Makes the speaker's filter tables on the build machine and writes them as C++ arrays, each
// number in hexadecimal so that it reads back to the very same double:
//   stepgen <out .cpp> <rate>...
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/speaker_step.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: stepgen OUT.cpp RATE...\n");
    return 2;
  }
  const std::string out = argv[1];
  const std::string tmp = out + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "stepgen: %s: cannot write\n", tmp.c_str());
    return 1;
  }
  std::fprintf(f, "// Made by tools/stepgen.cpp on the build machine.\n");
  std::fprintf(f, "#include \"platform/core/speaker_step.h\"\n\nnamespace qz::platform {\nnamespace {\n");
  std::string rows;
  for (int a = 2; a < argc; ++a) {
    char* end = nullptr;
    const long rate = std::strtol(argv[a], &end, 10);
    if (*end != '\0' || rate < 1000 || rate > 1000000) {
      std::fprintf(stderr, "stepgen: not a sample rate: %s\n", argv[a]);
      std::fclose(f);
      std::remove(tmp.c_str());
      return 2;
    }
    const qz::platform::StepTable st = qz::platform::makesteptable(static_cast<int>(rate));
    std::fprintf(f, "const double step%ld[] = {\n", rate);
    for (std::size_t i = 0; i < st.table.size(); ++i)
      std::fprintf(f, "%a,%s", st.table[i], i % 4 == 3 ? "\n" : " ");
    std::fprintf(f, "};\n");
    char row[160];
    std::snprintf(row, sizeof row, "    {%ld, %a, step%ld, %zu},\n", rate, st.hpcoef, rate, st.table.size());
    rows += row;
  }
  std::fprintf(f, "}  // namespace\n\nconst MadeStep madesteps[] = {\n%s};\n", rows.c_str());
  std::fprintf(f, "const std::size_t madestepcount = %d;\n\n}  // namespace qz::platform\n", argc - 2);
  if (std::fclose(f) != 0 || std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::fprintf(stderr, "stepgen: %s: cannot write\n", out.c_str());
    std::remove(tmp.c_str());
    return 1;
  }
  return 0;
}
