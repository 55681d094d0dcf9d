// Placeholder: writes an empty font table until the real generator lands.
#include <fstream>
int main(int argc, char** argv) {
  if (argc < 4) return 2;
  std::ofstream(argv[3]) << "// no font data yet\n";
  return 0;
}
