// firework.h: the fireworks particle simulation (rockets, fragments, sparks, smoke, stars) and its
// camera. All state is file-level; Fireworks only runs it.
#pragma once

#include "demo/array.h"
#include "demo/pixel.h"
#include "demo/transform.h"

// The kind of a particle.
enum FWType { Firework = 0, Firework2 = 1, Spark = 2, Smoke = 3, Star = 4 };

// One particle; world z is up, the ground is z = 0, lengths in world units, times in seconds.
struct FWObject {
  FWType type;
  Vector pos;
  Vector velocity;       // units per second
  double size;           // radius; drawn radius is size / depth
  double deltaSize;      // change of size per second
  double nextSpark;      // seconds until the next spark (rockets and fragments)
  unsigned short color;  // RGB565; smoke is drawn in smokeCol instead
};

extern Array<FWObject> arr;  // every live particle, stars included, in no fixed order
extern Transform mat;        // camera: v[0] forward (F), v[1] up, v[2] right; offset its position
extern double lastT;         // t of the previous frame
extern double dt;            // time step of the current frame
extern double nextBang;      // seconds until the next rocket
extern pixel smokeCol;       // colour of every smoke puff
extern double sumR, sumG, sumB;        // light of the current frame: size^2 times each channel
extern double smokeR, smokeG, smokeB;  // the previous frame's light times 1e-6

// Particle makers: each builds one particle and appends it to arr. The parent is taken by value so it
// stays valid while arr moves.
void star();
void firework();
void firework2(FWObject parent);
void spark(FWObject parent);
void smoke(FWObject parent);

class Fireworks {
 public:
  // Empties arr, adds the 500 stars and sets lastT to 0.
  Fireworks();

  // Simulates and draws one frame at time t; reset non-zero picks a new camera (and a zero time step),
  // drum non-zero lets burnt-out rockets burst.
  void exec(double t, int reset, int drum);
};
