// mkpictures: writes the show's pictures as C++ arrays (placeholder: plain cards).
#include <cstdio>
#include <cstdlib>
#include <string>

// Fills one generated source file with a single array definition whose elements are all value. The
// size inside decl is pasted as text, so it has to agree with count. A failed open ends the whole
// program with status 1.
static void writeArray(const std::string& dir, const char* file, const char* decl, int count,
                       unsigned value) {
  std::string path = dir + "/" + file;
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) { std::perror(path.c_str()); std::exit(1); }
  std::fprintf(f, "#include \"effects/pictures.h\"\n%s = {", decl);
  // The separator goes before each value, so no comma trails the last one; i = 16, 32 and so on
  // start a new row.
  for (int i = 0; i < count; i++) std::fprintf(f, "%s%u", i == 0 ? "\n" : i % 16 ? "," : ",\n", value);
  std::fprintf(f, "};\n");
  std::fclose(f);
}

int main(int argc, char** argv) {
  if (argc != 2) { std::fprintf(stderr, "usage: mkpictures OUTDIR\n"); return 2; }
  std::string d = argv[1];
  writeArray(d, "title.cpp", "const pixel titleData[kScreenPixels]", 64000, 0x8410);
  writeArray(d, "credits.cpp", "const pixel creditsData[kScreenPixels]", 64000, 0x4208);
  writeArray(d, "sky.cpp", "const pixel skyData[kSkyWidth * kSkyHeight]", 512 * 256, 0x4208);
  writeArray(d, "water.cpp", "const pixel waterData[kSkyWidth * kSkyHeight]", 512 * 256, 0x0841);
  const int widths[8] = {77, 80, 78, 52, 80, 84, 186, 111};
  for (int i = 0; i < 8; i++) {
    std::string file = "figure" + std::to_string(i + 1) + ".cpp";
    std::string decl = "const uint8_t figure" + std::to_string(i + 1) + "Data[" +
                       std::to_string(widths[i]) + " * kFigureHeight]";
    // For i = 0 this writes 77 * 200 = 15400 values to figure1.cpp; 200 must match kFigureHeight,
    // since surplus initialisers do not compile.
    writeArray(d, file.c_str(), decl.c_str(), widths[i] * 200, 255);
  }
  return 0;
}
