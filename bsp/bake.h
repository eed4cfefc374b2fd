// bake.h: the pieces of the light-map baker that a tool baking on several threads shares with
// Polygon::render, so both give the same texels.
#pragma once

#include "bsp/bsp.h"

// Every texel tests the same rays: the 200 directions the generator gives after srand(12345).
constexpr int kBakeRays = 200;
void drawBakeDirections(Vector directions[kBakeRays]);

// The grey texel for n clear rays out of 200: red and blue trunc(0.155 n), green trunc(0.315 n),
// each product taken exactly before it is truncated.
pixel bakeGrey(int clearRays);

// Bakes texel (x, y) of node (x may lie in the row tail): counts the directions, mirrored into the
// node's front half-space, along which the ray from the texel's centre meets no polygon of bsp.
pixel bakeTexel(BSPObject& bsp, const Polygon& node, int x, int y, const Vector directions[kBakeRays]);
