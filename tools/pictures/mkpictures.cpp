// mkpictures: writes the show's pictures as C++ arrays (placeholder: plain grey cards).
#include <cstdio>
#include <cstdlib>
#include <string>

static void writePicture(const std::string& dir, const char* file, const char* name) {
  std::string path = dir + "/" + file;
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) { std::perror(path.c_str()); std::exit(1); }
  std::fprintf(f, "#include \"demo/pixel.h\"\nconst pixel %s[kScreenPixels] = {", name);
  for (int i = 0; i < 64000; i++) std::fprintf(f, "%s0x8410", i == 0 ? "\n" : i % 16 ? "," : ",\n");
  std::fprintf(f, "};\n");
  std::fclose(f);
}

int main(int argc, char** argv) {
  if (argc != 2) { std::fprintf(stderr, "usage: mkpictures OUTDIR\n"); return 2; }
  writePicture(argv[1], "title.cpp", "titleData");
  writePicture(argv[1], "credits.cpp", "creditsData");
  return 0;
}
