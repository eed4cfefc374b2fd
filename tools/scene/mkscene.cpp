// mkscene: builds and bakes the show's two scenes and writes the scene file with its water state.
// Usage: mkscene OUTDIR              writes OUTDIR/zelvo.dat, OUTDIR/scene0.polygons and scene1.polygons,
//                                    and OUTDIR/zelvo.manifest, what the file must read back as
//        mkscene --views FILE DIR N  renders N camera resets of each scene of FILE as PNGs into DIR
//        mkscene --tries             builds both scenes and measures the camera tries of 10000 resets
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bsp/bsp.h"
#include "tools/pictures/art.h"
#include "tools/scene/scenes.h"

namespace {

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int makeSceneFile(const std::string& dir) {
  double start = now();
  std::unique_ptr<BspEffect> effects[2];
  for (int which = 0; which < 2; which++) {
    std::string listPath = dir + "/scene" + std::to_string(which) + ".polygons";
    FILE* list = std::fopen(listPath.c_str(), "wb");
    if (!list) {
      std::perror(listPath.c_str());
      return 1;
    }
    effects[which] = scenes::emptyEffect(which);
    scenes::buildScene(which, *effects[which], list);
    std::fclose(list);
    scenes::TreeSize size = scenes::treeSize(effects[which]->bsp.object);
    std::printf("scene %d: %d vertices, %d polygons, %ld texels\n", which, effects[which]->bsp.vert.length,
                size.nodes, size.texels);
    std::string label = "scene " + std::to_string(which);
    scenes::bakeScene(effects[which]->bsp, 0, label.c_str());
  }
  std::string path = dir + "/zelvo.dat";
  if (!scenes::writeSceneFile(path, effects[0]->bsp, effects[1]->bsp)) {
    std::perror(path.c_str());
    return 1;
  }
  // Read the file back at once: it must give the trees just built, texels and all.
  std::string manifest = scenes::describeScene(effects[0]->bsp) + scenes::describeScene(effects[1]->bsp);
  FILE* f = std::fopen(path.c_str(), "rb");
  BSPObject back[2];
  if (f) {
    load(&back[0], f);
    load(&back[1], f);
    std::fclose(f);
  }
  if (!f || scenes::describeScene(back[0]) + scenes::describeScene(back[1]) != manifest) {
    std::fprintf(stderr, "mkscene: %s does not read back as the scenes written\n", path.c_str());
    return 1;
  }
  std::string manifestPath = dir + "/zelvo.manifest";
  FILE* m = std::fopen(manifestPath.c_str(), "w");
  if (!m || std::fputs(manifest.c_str(), m) < 0 || std::fclose(m) != 0) {
    std::perror(manifestPath.c_str());
    return 1;
  }
  long size = 0;
  if ((f = std::fopen(path.c_str(), "rb"))) {
    std::fseek(f, 0, SEEK_END);
    size = std::ftell(f);
    std::fclose(f);
  }
  std::printf("zelvo.dat: %ld bytes, written and checked in %.1f s\n", size, now() - start);
  return 0;
}

// Builds both scenes without baking: camera tries over 10000 resets, sizes, and the bake's cost
// estimated from a sample of texels.
int measure() {
  for (int which = 0; which < 2; which++) {
    auto effect = scenes::emptyEffect(which);
    scenes::buildScene(which, *effect, nullptr);
    scenes::TriesMeasure m = scenes::measureTries(effect->bsp, 10000, 1000, 1);
    scenes::TreeSize size = scenes::treeSize(effect->bsp.object);
    double perTexel = scenes::sampleBakeCost(effect->bsp, 3000);
    std::printf("scene %d: mean %.3f tries, worst %d, %d at the bound; %d vertices, %d polygons, %ld texels;"
                " %.1f us per texel, %.0f core-seconds to bake\n",
                which, m.mean, m.worst, m.atBound, effect->bsp.vert.length, size.nodes, size.texels,
                perTexel * 1e6, perTexel * double(size.texels));
  }
  return 0;
}

// Renders each scene of the file from `count` resets, at the start, 5 s and 10 s into the flight.
int views(const char* file, const std::string& dir, int count) {
  FILE* f = std::fopen(file, "rb");
  if (!f) {
    std::perror(file);
    return 1;
  }
  BspEffect scene0(0, f), scene1(1, f);
  std::fclose(f);
  BspEffect* effects[2] = {&scene0, &scene1};
  for (int which = 0; which < 2; which++)
    for (int k = 0; k < count; k++) {
      std::srand(unsigned(100 + k));
      const double times[] = {0, 5, 10};
      for (int i = 0; i < 3; i++) {
        effects[which]->exec(times[i], i == 0);
        std::vector<uint16_t> frame(buffer, buffer + kScreenPixels);
        char name[64];
        std::snprintf(name, sizeof name, "/scene%d-%02d-%d.png", which, k, int(times[i]));
        art::writePng565(dir + name, frame, kScreenWidth, kScreenHeight);
      }
    }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--tries") == 0) return measure();
  if (argc == 5 && std::strcmp(argv[1], "--views") == 0) return views(argv[2], argv[3], std::atoi(argv[4]));
  if (argc == 2 && argv[1][0] != '-') return makeSceneFile(argv[1]);
  std::fprintf(stderr, "usage: mkscene OUTDIR | mkscene --views FILE DIR N | mkscene --tries\n");
  return 2;
}
