// The fireworks: the particle makers, one frame's simulation step, the camera and the golden frames.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "effects/firework.h"
#include "effects/splodge.h"
#include "tests/effects/frame.h"
#include "tests/support/scripted_rand.h"

namespace {

// Every test starts from the state the program starts with.
class FireworksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setupIntegrator();
    std::srand(1);
    arr.setLength(0);  // drops the stars the fixture's own Fireworks made
    mat = Transform();
    lastT = dt = nextBang = 0;
    smokeCol = 0;
    sumR = sumG = sumB = smokeR = smokeG = smokeB = 0;
  }

  static FWObject particle(FWType type, Vector pos, Vector velocity, double size, double deltaSize,
                           double nextSpark = 100, unsigned short color = 0x2104) {
    FWObject o{};
    o.type = type;
    o.pos = pos;
    o.velocity = velocity;
    o.size = size;
    o.deltaSize = deltaSize;
    o.nextSpark = nextSpark;
    o.color = color;
    return o;
  }

  // Runs one frame from t0 to t1 with the camera as it stands and no rocket due.
  void frame(double t0, double t1, int drum) {
    lastT = t0;
    nextBang = 1000;
    fire.exec(t1, 0, drum);
  }

  static int count(FWType type) {
    int n = 0;
    for (int i = 0; i < arr.length; i++) n += arr[i].type == type;
    return n;
  }

  Fireworks fire;
};

void expectNear(const Vector& a, const Vector& b, double eps = 1e-9) {
  for (int i = 0; i < 3; i++) EXPECT_NEAR(a[i], b[i], eps) << "component " << i;
}

// In a child process of a death test: lets the process grow by 1 MiB more at most, so that the next
// large allocations fail. Exits with 2 or 3 where the limit cannot be set.
[[maybe_unused]] void limitAddressSpaceToWhatIsInUse() {
  long pages = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) std::_Exit(2);
  std::fclose(statm);
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (1 << 20);
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
}

}  // namespace

TEST_F(FireworksTest, ConstructorAddsFiveHundredStars) {
  arr.append(particle(Spark, Vector(), Vector(), 1, -1));
  lastT = 7;
  Fireworks f;
  ASSERT_EQ(arr.length, 500);
  EXPECT_EQ(lastT, 0);
  int greys[3] = {0, 0, 0};
  for (int i = 0; i < 500; i++) {
    const FWObject& o = arr[i];
    ASSERT_EQ(o.type, Star);
    EXPECT_NEAR(o.pos.length(), 10000, 1e-6);
    EXPECT_GE(o.pos[2], 0);
    EXPECT_EQ(o.size, 5000);
    EXPECT_EQ(o.deltaSize, 0);
    EXPECT_EQ(o.velocity, Vector());
    ASSERT_TRUE(o.color == 0x0841 || o.color == 0x1082 || o.color == 0x2104) << o.color;
    greys[o.color == 0x0841 ? 0 : o.color == 0x1082 ? 1 : 2]++;
  }
  for (int n : greys) EXPECT_GT(n, 100);
}

TEST_F(FireworksTest, StarDrawsItsDirectionInOrder) {
  // normalise(2(0.375 - 0.125), 2(0.25 - 0.625), abs(2(0.125 - 0.875))) = normalise(0.5, -0.75, 1.5)
  // = (2, -3, 6) / 7, times 10000. k is the whole rand value modulo 3: 65536 gives 1 (its low 16
  // bits would give 0), a grey of two steps.
  RandScript script({drawOf(0.375), drawOf(0.125), drawOf(0.25), drawOf(0.625), drawOf(0.125),
                     drawOf(0.875), 65536});
  star();
  ASSERT_EQ(arr.length, 1);
  expectNear(arr[0].pos, Vector(2857.142857142857, -4285.714285714286, 8571.428571428571), 1e-9);
  EXPECT_EQ(arr[0].color, 0x1082);
  EXPECT_EQ(script.used(), 7u);
}

TEST_F(FireworksTest, MakersDrawPositionThenVelocityThenColour) {
  // Rocket: pos (4(0.75 - 0.5), 4(0.125 - 0.625), 0) = (1, -2, 0); velocity (4(0.375 - 0.5),
  // 4(0.875 - 0.375), 4(0.25 - 0.5) + 4) = (-0.5, 2, 3); k 1 (65536) and 2 (2): colour
  // 2 (64 + 2048 + 2113) = 8450.
  RandScript script({drawOf(0.75), drawOf(0.5), drawOf(0.125), drawOf(0.625), drawOf(0.375),
                     drawOf(0.5), drawOf(0.875), drawOf(0.375), drawOf(0.25), drawOf(0.5), 65536, 2,
                     // Fragment: three pairs, then k 0.
                     drawOf(0.625), drawOf(0.5), drawOf(0.25), drawOf(0.75), drawOf(0.875),
                     drawOf(0.125), 0,
                     // Spark: three pairs.
                     drawOf(0.5), drawOf(0.375), drawOf(0.125), drawOf(0.25), drawOf(0.75),
                     drawOf(0.25)});
  firework();
  const FWObject rocket = arr[0];
  EXPECT_EQ(rocket.pos, Vector(1, -2, 0));
  EXPECT_EQ(rocket.velocity, Vector(-0.5, 2, 3));
  EXPECT_EQ(rocket.color, 8450);

  // Fragment: velocity 3 (2(0.625 - 0.5), 2(0.25 - 0.75), 2(0.875 - 0.125)) + (-0.5, 2, 3)
  // = (0.75, -3, 4.5) + (-0.5, 2, 3) = (0.25, -1, 7.5); pos (1, -2, 0) + 0.3 that = (1.075, -2.3, 2.25);
  // colour 8450 + sh[0] = 8451.
  firework2(rocket);
  const FWObject fragment = arr[1];
  expectNear(fragment.velocity, Vector(0.25, -1, 7.5));
  expectNear(fragment.pos, Vector(1.075, -2.3, 2.25));
  EXPECT_EQ(fragment.color, 8451);
  EXPECT_EQ(fragment.size, 10);
  EXPECT_EQ(fragment.deltaSize, -5);

  // Spark: (2(0.5 - 0.375), 2(0.125 - 0.25), 2(0.75 - 0.25)) - 0.1 (0.25, -1, 7.5)
  // = (0.25, -0.25, 1) - (0.025, -0.1, 0.75) = (0.225, -0.15, 0.25); colour (0x2103 >> 2) & 0x39e7
  // = 0x0840.
  spark(fragment);
  const FWObject s = arr[2];
  expectNear(s.velocity, Vector(0.225, -0.15, 0.25));
  EXPECT_EQ(s.pos, fragment.pos);
  EXPECT_EQ(s.color, 0x0840);
  EXPECT_EQ(script.used(), 25u);

  smoke(s);
  EXPECT_EQ(arr[3].type, Smoke);
  EXPECT_EQ(arr[3].pos, s.pos);
  EXPECT_EQ(arr[3].velocity, Vector(0, 1, 0));
  EXPECT_EQ(arr[3].size, 100);
  EXPECT_EQ(arr[3].deltaSize, -10);
}

TEST_F(FireworksTest, FirstFrameLaunchesARocketAndMovesNothing) {
  Fireworks f;
  std::vector<FWObject> stars(arr.data, arr.data + arr.length);
  f.exec(2, 1, 0);
  EXPECT_EQ(dt, 0);
  EXPECT_EQ(lastT, 2);
  ASSERT_EQ(arr.length, 501);
  for (int i = 0; i < 500; i++) {
    ASSERT_EQ(arr[i].pos, stars[i].pos);
    ASSERT_EQ(arr[i].size, 5000);
  }
  const FWObject& rocket = arr[500];
  EXPECT_EQ(rocket.type, Firework);
  EXPECT_EQ(rocket.pos[2], 0);
  EXPECT_LE(std::abs(rocket.pos[0]), 4);
  EXPECT_GE(rocket.velocity[2], 0);
  EXPECT_LE(rocket.velocity[2], 8);
  EXPECT_EQ(rocket.size, 10);
  EXPECT_EQ(rocket.deltaSize, -4);
  EXPECT_EQ(rocket.nextSpark, 0);
  // 2 (sh[k1] + sh[k2] + 2113) for two bands.
  bool known = false;
  const int sh[3] = {1, 64, 2048};
  for (int k1 = 0; k1 < 3; k1++)
    for (int k2 = 0; k2 < 3; k2++) known |= rocket.color == 2 * (sh[k1] + sh[k2] + 2113);
  EXPECT_TRUE(known) << rocket.color;
  EXPECT_GE(nextBang, 0);
  EXPECT_LT(nextBang, 1);
}

TEST_F(FireworksTest, CameraLooksUpAlongARandomHeadingAndAdvances) {
  // u = 0.25: theta = 0.25 x 2 x 3.141592 = 1.570796, 3.267949e-7 short of pi/2, so forward is
  // (sin theta, cos theta, 0.5) = (1 - 5.3e-14, 3.267949e-7, 0.5), over its length sqrt(1.25):
  // (0.894427191, 2.922942e-7, 0.447213595). With pi itself its y would be below 1e-16.
  Fireworks f;
  RandScript script({drawOf(0.25)});
  f.exec(1, 1, 0);
  Vector F = mat.v[0];
  expectNear(F, Vector(0.8944271909999159, 2.922942e-7, 0.4472135954999579), 1e-12);
  EXPECT_NEAR(F[2], 0.5 / std::sqrt(1.25), 1e-12);
  expectNear(mat.offset, F * -30 + Vector(0, 0, 5), 1e-12);
  expectNear(mat.v[2], Vector(F[1], -F[0], 0).normalise(), 1e-12);
  f.exec(1.5, 0, 0);
  EXPECT_DOUBLE_EQ(dt, 0.5);
  expectNear(mat.offset, F * -28.5 + Vector(0, 0, 5), 1e-12);
}

TEST_F(FireworksTest, ZeroNextSparkEmitsEvenWithoutTime) {
  arr.append(particle(Firework, Vector(1, 2, 3), Vector(0, 0, 10), 5, -4, 0, 0xf81f));
  frame(4, 4, 0);
  ASSERT_GE(arr.length, 2);
  EXPECT_EQ(arr[0].pos, Vector(1, 2, 3));
  EXPECT_GT(arr[0].nextSpark, 0);
  EXPECT_LT(arr[0].nextSpark, 0.1);
  EXPECT_EQ(count(Spark), arr.length - 1);
  for (int i = 1; i < arr.length; i++) {
    EXPECT_EQ(arr[i].pos, Vector(1, 2, 3));
    EXPECT_EQ(arr[i].size, 40);
    EXPECT_EQ(arr[i].deltaSize, -40);
    EXPECT_EQ(arr[i].color, (0xf81f >> 2) & 0x39e7);
    // (2(u - u), ...) minus a tenth of the parent's velocity.
    EXPECT_LE(std::abs(arr[i].velocity[0]), 2);
    EXPECT_LE(std::abs(arr[i].velocity[2] + 1), 2);
  }
}

TEST_F(FireworksTest, SparksStartWhereTheirParentStoodBeforeTheMove) {
  const Vector at(0, 0, 50);
  arr.append(particle(Firework, at, Vector(0, 0, 10), 5, -4, 0.05, 0xf81f));
  frame(0, 0.1, 0);
  ASSERT_GE(count(Spark), 1);
  expectNear(arr[0].pos, Vector(0, 0, 51));
  // Each spark then moved once in the same pass by its own velocity (before its gravity).
  for (int i = 1; i < arr.length; i++) {
    ASSERT_EQ(arr[i].type, Spark);
    expectNear(arr[i].pos - (arr[i].velocity + Vector(0, 0, 0.1)) * 0.1, at);
  }
}

TEST_F(FireworksTest, SparksArePacedByTheirDraws) {
  // A quarter of a second due: nextSpark = 0 - 0.25. Sparks are made while it is 0 or less, each
  // followed by a step of u times 0.1: -0.25 + 0.0875 = -0.1625, + 0.09375 = -0.06875, + 0.075
  // = 0.00625, so three sparks. The draws: three for the smoke colour, then six per spark and its
  // step. The sparks' own draws are small, so that a step taken from one of them shows.
  const std::vector<int> sparkDraws(6, drawOf(0.125));
  std::vector<int> draws = {drawOf(0.5), drawOf(0.5), drawOf(0.5)};
  for (double step : {0.875, 0.9375, 0.75}) {
    draws.insert(draws.end(), sparkDraws.begin(), sparkDraws.end());
    draws.push_back(drawOf(step));
  }
  RandScript script(draws);
  arr.append(particle(Firework2, Vector(0, 0, 50), Vector(), 5, -5, 0, 0xf81f));
  frame(0, 0.25, 0);
  EXPECT_EQ(count(Spark), 3);
  EXPECT_NEAR(arr[0].nextSpark, 0.00625, 1e-12);
  EXPECT_EQ(script.used(), 24u) << "three for the smoke colour and seven per spark";
}

TEST_F(FireworksTest, LaunchSetsTheNextBangAfresh) {
  // Three seconds late with no particles: one rocket only (its ten draws and two bands), then the
  // wait, 0.625, drawn last and not added to the overdue -3.
  RandScript script({drawOf(0.75), drawOf(0.5), drawOf(0.125), drawOf(0.625), drawOf(0.375), drawOf(0.5),
                     drawOf(0.875), drawOf(0.375), drawOf(0.25), drawOf(0.5), 1, 2, drawOf(0.625)});
  lastT = 0;
  fire.exec(3, 0, 0);
  EXPECT_EQ(count(Firework), 1);
  EXPECT_EQ(arr.length, 1);
  EXPECT_EQ(nextBang, 0.625);
  EXPECT_EQ(script.used(), 13u);
}

TEST_F(FireworksTest, FragmentsSparkOnTheirFirstFrame) {
  // No time passes: a burnt-out rocket bursts on the beat and every fragment, its nextSpark at 0,
  // still emits at least one spark in the same pass.
  arr.append(particle(Firework, Vector(0, 0, 50), Vector(1, 2, 3), 0, -4, 100, 0x1082));
  frame(1, 1, 1);
  ASSERT_EQ(count(Firework2), 25);
  EXPECT_GE(count(Spark), 25);
  for (int i = 0; i < arr.length; i++) {
    if (arr[i].type != Firework2) continue;
    EXPECT_GT(arr[i].nextSpark, 0) << i;
    EXPECT_LT(arr[i].nextSpark, 0.1) << i;
  }
}

TEST_F(FireworksTest, BurstOnTheBeatIsProcessedInTheSamePass) {
  const Vector at(0, 0, 50), v(1, 2, 3);
  arr.append(particle(Firework, at, v, 0.01, -4, 100, 0x1082));
  frame(0, 0.1, 1);
  EXPECT_EQ(count(Firework), 0);
  ASSERT_EQ(count(Firework2), 25);
  EXPECT_EQ(arr[0].type, Firework2);  // the 25th fragment took the rocket's slot
  for (int i = 0; i < arr.length; i++) {
    const FWObject& o = arr[i];
    if (o.type != Firework2) continue;
    // Made at the rocket's position plus 0.3 of its velocity, then moved once by this frame's step.
    Vector v0 = o.velocity + Vector(0, 0, 0.1);
    expectNear(o.pos, at + v0 * 0.3 + v0 * 0.1);
    expectNear(v0 - v, Vector(), 6);
    EXPECT_DOUBLE_EQ(o.size, 10 - 5 * 0.1);
    EXPECT_GT(o.nextSpark, 0);
    EXPECT_TRUE(o.color == 0x1083 || o.color == 0x10c2 || o.color == 0x1882) << o.color;
  }
  // Every fragment emits at once: its next spark was due at 0.
  EXPECT_GE(count(Spark), 25);
}

TEST_F(FireworksTest, NoBurstWithoutTheBeat) {
  arr.append(particle(Firework, Vector(0, 0, 50), Vector(1, 2, 3), 0.01, -4, 100, 0xf800));
  frame(0, 0.1, 0);
  ASSERT_EQ(arr.length, 1);
  const FWObject& o = arr[0];
  double s = 0.01 + -4 * 0.1;
  EXPECT_EQ(o.size, s);
  expectNear(o.pos, Vector(0.1, 0.2, 50.3));
  expectNear(o.velocity, Vector(1, 2, 2.9));
  // A burnt-out rocket still counts in the light, with its negative size squared.
  EXPECT_DOUBLE_EQ(smokeR, s * s * 31 * 1e-6);
  EXPECT_EQ(smokeG, 0);
  EXPECT_EQ(smokeB, 0);
  // The next beat bursts it where it stands.
  frame(0.1, 0.2, 1);
  EXPECT_EQ(count(Firework), 0);
  EXPECT_EQ(count(Firework2), 25);
}

TEST_F(FireworksTest, BounceOffTheGround) {
  struct Case {
    FWType type;
    double z, vz;
    bool bounces;
    Vector velocity;  // after the frame (dt 0.1)
  } cases[] = {
      {Spark, 0.05, -1, true, Vector(0.9, 0, 0.99)},     // falls below the ground in this step
      {Spark, -1, 1, false, Vector(1, 0, 0.9)},          // already rising
      {Spark, 1, -1, false, Vector(1, 0, -1.1)},         // still above
      {Smoke, -1, -1, true, Vector(0.9, 0, 0.9)},        // no gravity on smoke
      {Star, -1, -1, true, Vector(0.9, 0, 0.9)},         // a star does not move but still bounces
      {Firework2, -0.01, -0.05, true, Vector(0.9, 0, 0.135)},
  };
  for (const Case& c : cases) {
    SetUp();
    arr.append(particle(c.type, Vector(0, 0, c.z), Vector(1, 0, c.vz), 10, 0));
    frame(0, 0.1, 0);
    ASSERT_EQ(arr[0].type, c.type);
    expectNear(arr[0].velocity, c.velocity);
  }
}

TEST_F(FireworksTest, SmokeChannelsCarryIntoTheNextField) {
  // Levels at the fields' limits: blue 32 carries into green, green 64 into red, red 32 is lost.
  smokeR = 32;
  smokeG = 64;
  smokeB = 32;
  // The camera advances 1.5 during the frame, leaving the puff at depth 10.
  arr.append(particle(Smoke, Vector(0, 11.5, 0), Vector(0, 1, 0), 100, -10));
  mat.orient(Vector(0, 1, 0), Vector(0, 0, 1));
  frame(0, 0.5, 0);
  EXPECT_EQ(smokeCol, 0x0820);
  // Smoke is drawn in that colour: depth 10, radius 100 / 10, at the centre of the screen.
  std::vector<pixel> frame(buffer, buffer + kScreenPixels);
  clearFrame();
  splat(160, 100, 10, 5, 0x0820, 5);
  integrate();
  for (int i = 0; i < kScreenPixels; i++) ASSERT_EQ(frame[i], buffer[i]) << i;
  // It drifts along +y without falling, and its light is not counted.
  expectNear(arr[0].pos, Vector(0, 12, 0));
  EXPECT_EQ(arr[0].size, 95);
  EXPECT_EQ(smokeR + smokeG + smokeB, 0);
}

TEST_F(FireworksTest, SmokeColourIsDrawnAnewEveryThirtyTwoParticles) {
  // Half a step of blue. Particle 0 is drawn in the colour of the first three draws, red, green and
  // blue: trunc(0.25 + 0), trunc(0.75 + 0), trunc(0.5 + 0.5) = 0, 0, 1; particle 32 in that of the next
  // three: trunc(0.5), trunc(0.25), trunc(0.375 + 0.5) = 0, 0, 0. In between, stars behind the camera.
  mat.orient(Vector(0, 1, 0), Vector(0, 0, 1));
  RandScript first({drawOf(0.25), drawOf(0.75), drawOf(0.5), drawOf(0.5), drawOf(0.25), drawOf(0.375)});
  smokeB = 0.5;
  arr.append(particle(Smoke, Vector(-5, 10, 0), Vector(), 20, -10));  // at (80, 100), radius 2
  for (int i = 1; i < 32; i++) arr.append(particle(Star, Vector(0, -10, 0), Vector(), 1, 0));
  arr.append(particle(Smoke, Vector(5, 10, 0), Vector(), 20, -10));  // at (240, 100)
  frame(0, 0, 0);
  EXPECT_EQ(at(80, 100), 1) << "particle 0 takes the first three draws";
  EXPECT_EQ(at(240, 100), 0) << "particle 32 takes the next three";
  EXPECT_EQ(first.used(), 6u) << "three draws at particle 0 and three at particle 32";
}

TEST_F(FireworksTest, SmokeColourRoundsEachChannelByItsOwnDrawRedFirst) {
  // Levels 1.5, 2.25 and 0.75 over 33 stars behind the camera: particle 0's draws, 0.0625 each, give
  // (1, 2, 0); particle 32's give red trunc(0.5 + 1.5) = 2, green trunc(0.875 + 2.25) = 3 and blue
  // trunc(0.125 + 0.75) = 0, so the colour that stands is (2 << 11) + (3 << 5) = 4192.
  mat.orient(Vector(0, 1, 0), Vector(0, 0, 1));
  for (int i = 0; i < 33; i++) arr.append(particle(Star, Vector(0, -10, 0), Vector(), 1, 0));
  RandScript script({drawOf(0.0625), drawOf(0.0625), drawOf(0.0625), drawOf(0.5), drawOf(0.875),
                     drawOf(0.125)});
  smokeR = 1.5;
  smokeG = 2.25;
  smokeB = 0.75;
  frame(0, 0, 0);
  EXPECT_EQ(smokeCol, 4192) << "red 2, green 3, blue 0";
  EXPECT_EQ(script.used(), 6u);
}

TEST_F(FireworksTest, ParticlesFromRadiusFiveAreCircles) {
  // A star at depth 10 on the axis, one colour level. From radius 5 on it is circle(160, 100, r),
  // below it the three boxes.
  struct Case {
    double size;
    std::pair<int, int> row95, row96, row100;
  } cases[] = {
      // circle(160, 100, 5): rows 95 to 103, from the corner tables.
      {50, {158, 160}, {156, 162}, {155, 163}},
      // Boxes of radius 4.5: caps 157-161 on rows 95-96 and 102-103, bar 155-163 on rows 97-101.
      {45, {157, 161}, {157, 161}, {155, 163}},
  };
  for (const Case& c : cases) {
    SetUp();
    mat.orient(Vector(0, 1, 0), Vector(0, 0, 1));
    arr.append(particle(Star, Vector(0, 10, 0), Vector(), c.size, 0, 0, 0x0841));
    frame(0, 0, 0);
    EXPECT_EQ(span(95, 0x0841), c.row95) << c.size;
    EXPECT_EQ(span(96, 0x0841), c.row96) << c.size;
    EXPECT_EQ(span(100, 0x0841), c.row100) << c.size;
    EXPECT_EQ(span(94, 0x0841), std::make_pair(-1, -1)) << c.size;
    EXPECT_EQ(span(104, 0x0841), std::make_pair(-1, -1)) << c.size;
  }
}

TEST_F(FireworksTest, LightSumsUseTheDecayedSize) {
  arr.append(particle(Spark, Vector(0, 0, 10), Vector(), 40, -40, 0, 0xffff));
  arr.append(particle(Star, Vector(0, 0, 10), Vector(), 5000, 0, 0, 0xffff));
  frame(0, 0.5, 0);
  EXPECT_DOUBLE_EQ(smokeB, 400 * 31 * 1e-6);
  EXPECT_DOUBLE_EQ(smokeG, 400 * 63 * 1e-6);
  EXPECT_DOUBLE_EQ(smokeR, 400 * 31 * 1e-6);
}

TEST_F(FireworksTest, DeadParticlesAreReplacedByTheLast) {
  // The dying fragment's slot gets the last particle, which is handled next in the same pass.
  arr.append(particle(Firework2, Vector(0, 0, 5), Vector(), 0.1, -5));
  arr.append(particle(Star, Vector(1, 0, 5), Vector(), 1, 0));
  arr.append(particle(Smoke, Vector(2, 0, 5), Vector(0, 1, 0), 50, -10));
  int capacity = arr.allocLength;
  frame(0, 0.5, 0);
  ASSERT_EQ(arr.length, 2);
  EXPECT_EQ(arr[0].type, Smoke);
  expectNear(arr[0].pos, Vector(2, 0.5, 5));
  EXPECT_EQ(arr[1].type, Star);
  EXPECT_EQ(arr.allocLength, capacity);
  // Removing the last particle only shortens the array.
  arr.setLength(0);
  arr.append(particle(Star, Vector(1, 0, 5), Vector(), 1, 0));
  arr.append(particle(Firework2, Vector(0, 0, 5), Vector(), 0.1, -5));
  frame(0, 0.5, 0);
  ASSERT_EQ(arr.length, 1);
  EXPECT_EQ(arr[0].type, Star);
}

TEST_F(FireworksTest, DyingSparkSometimesLeavesSmoke) {
  // The death draw comes after the three smoke-colour draws. At 0.015625, below 0.03, the spark leaves
  // smoke, which takes its slot 0 and is handled next: three more colour draws there, then it drifts
  // half a unit along y and shrinks to 95.
  RandScript smokes({drawOf(0.5), drawOf(0.5), drawOf(0.5), drawOf(0.015625), drawOf(0.5), drawOf(0.5),
                     drawOf(0.5)});
  arr.append(particle(Spark, Vector(3, 4, 5), Vector(1, 1, 1), 1, -40));
  frame(0, 0.5, 0);
  ASSERT_EQ(arr.length, 1);
  EXPECT_EQ(arr[0].type, Smoke);
  expectNear(arr[0].pos, Vector(3, 4.5, 5));
  EXPECT_EQ(arr[0].size, 95);
  EXPECT_EQ(smokes.used(), 7u);
}

TEST_F(FireworksTest, SmokeChanceEndsAtThreePercent) {
  // The death draws on either side of 0.03: 1966 / 65536 = 0.02999878 leaves smoke, 1967 / 65536
  // = 0.03001404 does not; 0.5 does not either. Each death draw sits under high bits that must be
  // dropped.
  struct Case {
    int draw;
    int smokes;
  } cases[] = {{1966, 1}, {1967, 0}, {32768, 0}};
  for (const Case& c : cases) {
    SetUp();
    RandScript script({0, 0, 0, drawOf(c.draw / 65536.0), 0, 0, 0});
    arr.append(particle(Spark, Vector(3, 4, 5), Vector(1, 1, 1), 1, -40));
    frame(0, 0.5, 0);
    EXPECT_EQ(count(Smoke), c.smokes) << "death draw " << c.draw << " / 65536";
    EXPECT_EQ(arr.length, c.smokes) << "death draw " << c.draw << " / 65536";
  }
}

TEST_F(FireworksTest, ParticleBehindTheCameraIsMovedButNotDrawn) {
  // The camera ends the frame at y = 0.75: one spark behind it, one at depth 0.00005.
  mat.orient(Vector(0, 1, 0), Vector(0, 0, 1));
  arr.append(particle(Spark, Vector(0, -5, 10), Vector(0, 0, 1), 40, -40, 0, 0xffff));
  arr.append(particle(Spark, Vector(0, 0.75005, 10), Vector(0, 0, 1), 40, -40, 0, 0xffff));
  frame(0, 0.25, 0);
  EXPECT_TRUE(frameIsZero());
  expectNear(arr[0].pos, Vector(0, -5, 10.25));
  expectNear(arr[1].pos, Vector(0, 0.75005, 10.25));
}

TEST_F(FireworksTest, FullArrayThatCannotGrowDropsTheNewParticle) {
#ifdef ZELVO_TEST_ASAN
  GTEST_SKIP() << "the address sanitizer's allocator does not report exhausted memory as null";
#else
  // In a child process: a full array, an address-space limit just above what is in use, and a frame
  // that launches a rocket. The frame must end normally without the rocket.
  EXPECT_EXIT(
      {
        for (int i = 0; i < 65536; i++) arr.append(particle(Star, Vector(0, 0, 10), Vector(), 1, 0));
        limitAddressSpaceToWhatIsInUse();
        lastT = 0;
        nextBang = 0;
        fire.exec(0.1, 0, 0);
        std::_Exit(arr.length == 65536 && arr.allocLength == 65536 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
#endif
}

TEST_F(FireworksTest, ConstructorWithoutRoomEndsWithFewerStars) {
#ifdef ZELVO_TEST_ASAN
  GTEST_SKIP() << "the address sanitizer's allocator does not report exhausted memory as null";
#else
  // In a child process: no storage for arr, an address-space limit just above what is in use, and the
  // heap used up but for a few small free blocks. The constructor must return with the stars that
  // found room, fewer than 500; an alarm ends a constructor that keeps trying.
  EXPECT_EXIT(
      {
        alarm(5);
        std::free(arr.data);
        arr.data = nullptr;
        arr.length = arr.allocLength = 0;
        limitAddressSpaceToWhatIsInUse();
        // The blocks are chained and the chain kept, so that the allocations are really made.
        void* chain = nullptr;
        for (void* p; (p = std::malloc(64)) != nullptr; chain = p) *static_cast<void**>(p) = chain;
        void* volatile kept = chain;
        (void)kept;
        Fireworks f;
        if (arr.length >= 500) std::_Exit(1);
        for (int i = 0; i < arr.length; i++)
          if (arr[i].type != Star) std::_Exit(1);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
#endif
}

TEST_F(FireworksTest, GoldenFrames) {
  std::srand(2024);
  Fireworks f;
  f.exec(0, 1, 0);
  uint64_t sums[3] = {};
  int lengths[3] = {};
  for (int n = 1; n <= 600; n++) {
    double t = n / 60.0;
    f.exec(t, n == 400, n % 20 == 0);
    if (n == 150 || n == 399 || n == 600) {
      int k = n == 150 ? 0 : n == 399 ? 1 : 2;
      sums[k] = frameChecksum();
      lengths[k] = arr.length;
    }
  }
  EXPECT_EQ(sums[0], 16313517338155507559u);
  EXPECT_EQ(sums[1], 17991386862657047758u);
  EXPECT_EQ(sums[2], 11465009350288722529u);
  EXPECT_EQ(lengths[0], 577);
  EXPECT_EQ(lengths[1], 2703);
  EXPECT_EQ(lengths[2], 2417);
}
