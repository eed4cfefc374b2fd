// splodge.h: edge-difference drawing (shapes written as span ends, filled by one running sum) and the
// point-cloud effect that flies a camera through 5000 glowing points.
#pragma once

#include <cstdint>

#include "demo/array.h"
#include "demo/pixel.h"
#include "demo/transform.h"

// Circle tables in 8.8 fixed point: corner i of the left half of a unit 16-gon (xs, ys; 0 top, 4 left,
// 8 bottom) and the change of x per row of the edge from corner i to i+1 (slants). Filled by
// setupIntegrator.
extern int32_t slants[9];
extern int32_t xs[9];
extern int32_t ys[9];

// One ring of a lens flare: centre at scale along the line from the screen centre to the light, inner
// radius, widening with the light's r by factor, keeping the mask bits of the light's colour.
struct FlareRing {
  double scale;
  double radius;
  double factor;
  uint16_t mask;
};

// Seven rings; the last is all zero and ends the table.
extern const FlareRing Flares[7];

// Fills the circle tables; runs once before any circle is drawn.
void setupIntegrator();

// Adds colour c to columns x1..x2-1 and rows y1..y2-1 as span ends, clipped to the frame (column 319
// and row 199 are never inside a box).
void box(int x1, int y1, int x2, int y2, uint16_t c);

// Adds colour c to a 16-sided polygon of centre (xx, yy) and radius rr in pixels, clipped to the frame.
void circle(double xx, double yy, double rr, uint16_t c);

// One glowing dot: three boxes (r below limit) or a circle, then a halo of twice the radius at half
// the brightness, and so on while the colour still has something to halve.
void splat(double x, double y, double r, double r2, uint16_t color, double limit);

// The rings of Flares for a light of colour c at (x, y); r widens them. Off-screen lights draw nothing.
void flare(double x, double y, double r, uint16_t c);

// Turns the span ends of the whole frame into pixels: one running 16-bit sum in raster order.
void integrate();

// The point cloud and its camera.
struct Splodge {
  Array<Vector> points;      // x in [-1.5, 1.5), y and z in [-1, 1)
  Array<Vector> velocities;  // zero per point; nothing reads them
  Array<int> colors;         // RGB565 in the low 16 bits
  Array<double> sizes;       // in [0, 37.5); radius on screen is size / depth
  Transform mat;             // camera: v[0] forward, v[1] up, v[2] right, offset position
  double startT;             // time of the last reset
  bool haveCamera = false;   // set by the first reset; until then a frame shows no points

  // Builds the 5000-point cloud from the uniform random value; the camera stays unset.
  Splodge();

  // Draws one frame into buffer and integrates it; reset non-zero picks a new heading at time t.
  void exec(double t, int reset);
};

// Stand-alone preview: a 10000-point cloud drawn onto the Lorenz attractor, shown with vidShow.
// Needs the video mode open; never returns.
[[noreturn]] void sp();
