// firework.cpp: the fireworks: particle makers, one simulation step per frame, and the drawing of
// every particle as a glowing dot through the edge-difference helpers.
#include "effects/firework.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "demo/random.h"
#include "effects/splodge.h"

Array<FWObject> arr;
Transform mat;
double lastT = 0;
double dt = 0;
double nextBang = 0;
pixel smokeCol = 0;
double sumR = 0, sumG = 0, sumB = 0;
double smokeR = 0, smokeG = 0, smokeB = 0;

// Appends p to arr. When the storage cannot grow the particle is dropped and the frame goes on
// without it.
static void add(const FWObject& p) { arr.tryAppend(p); }

// 2(u - u) and 4(u - u): the first u is drawn first.
static double spread(double scale) {
  double a = uniformRandom();
  double b = uniformRandom();
  return scale * (a - b);
}

// A random direction scaled by s, its components drawn x, y, z.
static Vector spreadVector(double s) {
  double x = spread(s);
  double y = spread(s);
  double z = spread(s);
  return Vector(x, y, z);
}

static int randomBand() { return std::rand() % 3; }

// Blue, green (two units) and red parts of one grey step.
static const int sh[3] = {1, 64, 2048};

void star() {
  double x = spread(2);
  double y = spread(2);
  double z = std::abs(spread(2));
  FWObject o{};
  o.type = Star;
  o.pos = Vector(x, y, z).normalise() * 10000;
  o.size = 5000;
  o.color = uint16_t(0x0841 << randomBand());
  add(o);
}

void firework() {
  FWObject o{};
  o.type = Firework;
  double px = spread(4);
  double py = spread(4);
  o.pos = Vector(px, py, 0);
  double vx = spread(4);
  double vy = spread(4);
  double vz = spread(4) + 4;
  o.velocity = Vector(vx, vy, vz);
  o.size = 10;
  o.deltaSize = -4;
  o.nextSpark = 0;
  int k1 = randomBand();
  int k2 = randomBand();
  o.color = uint16_t(2 * (sh[k1] + sh[k2] + 2113));
  add(o);
}

void firework2(FWObject parent) {
  FWObject o{};
  o.type = Firework2;
  o.velocity = spreadVector(2) * 3 + parent.velocity;
  o.pos = parent.pos + o.velocity * 0.3;
  o.size = 10;
  o.deltaSize = -5;
  o.nextSpark = 0;
  int k = randomBand();
  o.color = uint16_t(parent.color + sh[k]);
  add(o);
}

void spark(FWObject parent) {
  FWObject o{};
  o.type = Spark;
  o.pos = parent.pos;
  o.velocity = spreadVector(2) - parent.velocity * 0.1;
  o.size = 40;
  o.deltaSize = -40;
  o.color = uint16_t((parent.color >> 2) & 0x39E7);
  add(o);
}

void smoke(FWObject parent) {
  FWObject o{};
  o.type = Smoke;
  o.pos = parent.pos;
  o.velocity = Vector(0, 1, 0);
  o.size = 100;
  o.deltaSize = -10;
  add(o);
}

Fireworks::Fireworks() {
  arr.setLength(0);
  // One star per call; a star that finds no room is dropped, so the sky may hold fewer.
  for (int n = 0; n < 500; n++) star();
  lastT = 0;
}

// One smoke channel: the level rounded up or down at random, kept modulo 65536 (a level too large
// for an int still wraps instead of overflowing).
static unsigned smokeLevel(double level) {
  double u = uniformRandom();
  double v = std::trunc(u + level);
  if (!std::isfinite(v)) return 0;
  return unsigned(int64_t(std::fmod(v, 65536.0)));
}

// Draws o as it stood at the end of the previous frame; in or behind the camera plane it is skipped.
static void drawParticle(const FWObject& o) {
  Vector l = mat.toLocal(o.pos);
  if (!(l[0] > 0.0001)) return;
  double sx = 160 + 160 * l[2] / l[0];
  double sy = 100 - 160 * l[1] / l[0];
  double r = o.size / l[0];
  uint16_t c = o.type == Smoke ? smokeCol : o.color;
  splat(sx, sy, r, 0.5 * r, c, 5);
}

// Emits the sparks that fall due this frame, then moves o; sparks start where o stood before the move.
static void moveLive(int i) {
  FWType type = arr[i].type;
  if (type == Firework || type == Firework2) {
    arr[i].nextSpark -= dt;
    while (arr[i].nextSpark <= 0) {
      spark(arr[i]);
      double u = uniformRandom();
      arr[i].nextSpark += u * 0.1;
    }
  }
  FWObject& o = arr[i];
  if (type != Star) o.pos += o.velocity * dt;
  if (type != Star && type != Smoke) o.velocity.v[2] -= dt;
  if (type != Star && type != Smoke) {
    double s2 = o.size * o.size;
    sumB += s2 * (o.color & 31);
    sumG += s2 * ((o.color >> 5) & 63);
    sumR += s2 * (o.color >> 11);
  }
  if (o.pos.v[2] < 0 && o.velocity.v[2] < 0) {
    o.velocity.v[2] = -o.velocity.v[2];
    o.velocity *= 0.9;
  }
}

// Handles the death of the particle at i (fragments of a rocket, perhaps a puff of smoke from a spark)
// and removes it by moving the last particle into its slot. Returns the index to continue from.
static int removeDead(int i) {
  FWObject o = arr[i];
  if (o.type == Firework) {
    for (int n = 0; n < 25; n++) firework2(arr[i]);
  } else if (o.type == Spark) {
    double u = uniformRandom();
    if (u < 0.03) smoke(o);
  }
  int last = arr.length - 1;
  if (i != last) {
    arr[i] = arr[last];
    i--;
  }
  arr.length--;
  return i;
}

void Fireworks::exec(double t, int reset, int drum) {
  if (reset) {
    lastT = t;
    double u = uniformRandom();
    double theta = u * 2 * 3.141592;
    mat.orient(Vector(std::sin(theta), std::cos(theta), 0.5), Vector(0, 0, 1));
    mat.offset = mat.v[0] * -30 + Vector(0, 0, 5);
  }
  dt = t - lastT;
  lastT = t;
  mat.offset += mat.v[0] * dt * 3;

  std::memset(buffer, 0, sizeof(buffer));
  sumR = sumG = sumB = 0;

  // The length is read anew for every particle: particles made during the pass are handled in it.
  for (int i = 0; i < arr.length; i++) {
    if ((i & 31) == 0) {
      unsigned r = smokeLevel(smokeR);
      unsigned g = smokeLevel(smokeG);
      unsigned b = smokeLevel(smokeB);
      smokeCol = pixel((r << 11) + (g << 5) + b);
    }
    drawParticle(arr[i]);
    arr[i].size += arr[i].deltaSize * dt;
    bool dead = arr[i].size <= 0 && (drum != 0 || arr[i].type != Firework);
    if (dead)
      i = removeDead(i);
    else
      moveLive(i);
  }

  nextBang -= dt;
  if (nextBang <= 0) {
    firework();
    nextBang = uniformRandom();
  }
  smokeR = sumR * 1e-6;
  smokeG = sumG * 1e-6;
  smokeB = sumB * 1e-6;
  integrate();
}
