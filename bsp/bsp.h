// bsp.h: the polygon scenes: scene records (a vertex list and a BSP tree of textured convex polygons),
// their file reader and writer, the renderer into the 640x400 bigBuffer and the scene effect.
//
// Coordinates: world units with z up; textures carry 30 texels per world unit. A node's frame `pos` has
// the unit plane normal in v[0] (its front side is the side v[0] points to), the texture column axis in
// v[1], the row axis in v[2], and the world position of texel (0, 0) in `offset`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "demo/array.h"
#include "demo/pixel.h"
#include "demo/transform.h"
#include "demo/vector.h"

struct BSPObject;

// One corner of a polygon: its position is vertex `id` of the scene; texX/texY are texel coordinates.
struct PolygonVert {
  int id;
  double texX;
  double texY;
};

// One corner of a polygon on its way to the screen.
struct TempVertex {
  Vector pos;   // eye space: depth, up, right
  double x;     // screen column, 0..640
  double y;     // screen row, 0..400
  double texX;  // texel coordinates in the polygon's texture
  double texY;
};

// Textures are allocated zeroed through newTexture and released through freeTexture (also by anyone who
// builds trees: ~Polygon releases tMap that way). newTexture returns nullptr when the memory is not there.
pixel* newTexture(size_t texels);
void freeTexture(pixel* tMap);

// One node of a BSP tree and the convex polygon it carries. Owns its corners, its texture and both
// subtrees.
struct Polygon {
  Array<PolygonVert> vert;  // corners, counter-clockwise seen from the front
  Transform pos;
  pixel* tMap = nullptr;    // tMapHeight rows of stride 1 << tMapWidthShift
  int tMapWidth = 0;        // texels of each row that belong to the picture
  int tMapWidthShift = 0;
  int tMapHeight = 0;
  Polygon* front = nullptr;
  Polygon* back = nullptr;

  Polygon() = default;
  Polygon(const Polygon&) = delete;
  Polygon& operator=(const Polygon&) = delete;
  // Deletes front, then back, then releases tMap, then the corner list.
  ~Polygon();

  // Reads the texel rows of this whole tree from a texture stream, in post-order (front subtree, back
  // subtree, node). Ends the program through error() when the stream ends early.
  void loadTextures(FILE* src);

  // Scene 0's one-time recolouring of grey light maps into warm bands by height (this subtree).
  void tint(BSPObject& bsp);

  // 1 when the ray origin + s * direction, s > 1e-5, meets a polygon of this subtree.
  int doesRayIntersect(BSPObject& bsp, Vector origin, Vector direction);

  // Draws this subtree back to front into bigBuffer; bsp.transformedVert must hold the eye-space vertices.
  void draw(BSPObject& bsp, Transform& eye);

  // Fills one convex polygon given in screen space into bigBuffer with this polygon's texture.
  void drawPolygon(Array<TempVertex>& vertex);

  // Scene building and light-map baking (the tools' side).
  void addVertex(BSPObject& bsp, Vector where);
  void setupTexture(BSPObject& bsp);
  int render(BSPObject& bsp, int progress, FILE* dest);
};

// One scene: world vertices, their eye-space copies and the tree. Owns the tree.
struct BSPObject {
  Array<Vector> vert;
  Array<Vector> transformedVert;  // one per vert, rewritten by draw()
  Polygon* object = nullptr;

  BSPObject() = default;
  BSPObject(const BSPObject&) = delete;
  BSPObject& operator=(const BSPObject&) = delete;
  // Deletes the tree; then the arrays release transformedVert and vert, in that order.
  ~BSPObject();

  // Transforms every vertex into eye space and draws the tree into bigBuffer.
  void draw(Transform& eye);

  // Scene building (the tools' side).
  int getVertex(Vector pos);
  void addPolygon(int kludge, Array<Vector>& points);
};

// Scene building (the tools' side): inserts a polygon at the place `where` of the tree of bsp.
void addPolygon(int kludge, BSPObject& bsp, Array<Vector>& points, Polygon** where);

// One scene as a full-screen effect: the camera flies through it; frames are drawn into `buffer`.
struct BspEffect {
  BSPObject bsp;
  Transform eye;     // v[0] forward, v[1] up, v[2] right, offset the camera position
  double lastT = 0;  // time of the previous exec
  int which;         // scene number: 0 is tinted at load and cleared to 0xFF18, 1 cleared to white

  // Reads this scene's record from f (standing at its first byte); tints scene 0.
  BspEffect(int which, FILE* f);
  // Deletes the tree, then releases transformedVert, then vert.
  ~BspEffect() = default;

  // Draws one frame into `buffer`; reset is non-zero on the first frame of a timeline entry, which picks
  // a new camera.
  void exec(double t, int reset);

  // Scene building (the tools' side).
  void savePolygon(int kludge, FILE* f, Array<Vector>& p);
  void box(FILE* file, double x1, double x2, double y1, double y2, double z1, double z2);
  void cone(FILE* f, Vector base, Vector top, double radius);
};

// Rolls camera candidates, eight random values each, until one has a clear forward line of sight or
// `bound` have been tried (the last one is kept in eye); returns how many were tried.
int pickCamera(BSPObject& bsp, Transform& eye, int bound);

// ---------------------------------------------------------------------------------------------------
// Scene records. The readers end the program through error() on a record the format cannot express
// (the stream ends early, a negative count or size, a picture wider than its stride, a texture too large,
// a corner outside the vertex list, a tree deeper than any scene): the message names the scene and the
// fault. When error() returns (an exit is already under way) the reader leaves an empty scene or subtree.

void load(BSPObject* obj, FILE* f);
void save(BSPObject* obj, FILE* f);
void load(Polygon** p, FILE* f);
void save(Polygon* p, FILE* f);

// The checking reader itself: reads one scene record into obj (empty arrays, no tree). On a malformed
// record it writes "<sceneName>: <what is wrong>" into why, leaves obj an empty scene and returns false.
bool readScene(BSPObject* obj, FILE* f, const char* sceneName, char* why, size_t whyLength);

// Limits the reader sets on what a scene may hold; real scenes stay far below them.
constexpr int kMaxSceneVertices = 1 << 20;
constexpr int kMaxPolygonCorners = 1 << 16;
constexpr int kMaxTextureShift = 15;             // row stride at most 32768 texels
constexpr int kMaxTextureTexels = 1 << 22;       // 8 MB per texture: 2048 x 2048 texels
constexpr int kMaxTreeDepth = 10000;

// ---------------------------------------------------------------------------------------------------
// Rendering.

constexpr int kBigWidth = 640;
constexpr int kBigHeight = 400;
constexpr int kBigPixels = kBigWidth * kBigHeight;

// The 640x400 render target, row 0 at the top; the rasteriser writes rows 1 to 399.
extern pixel bigBuffer[kBigPixels];

// dest = the part of source inside the plane through the eye with this normal (inside: pos . normal > 0).
void clipToPlaneThroughZero(Array<TempVertex>& dest, Vector normal, Array<TempVertex>& source);
// Cuts source at depth x: front gets the near part (depth <= x), back the far part (depth > x).
void clipAlongX(Array<TempVertex>& front, Array<TempVertex>& back, double x, Array<TempVertex>& source);

// Cuts a clipped polygon a into slices of equal width (0.03) in 1/depth and hands each slice of 3 or more
// corners to draw, farthest first; a polygon that comes within 0.00001 of the eye gives none. b and c are
// scratch lists; a is used up.
void sliceByDepth(Array<TempVertex>& a, Array<TempVertex>& b, Array<TempVertex>& c,
                  const std::function<void(Array<TempVertex>&)>& draw);

// Averages each 2x2 block of a 640x400 picture into one pixel of a 320x200 one.
void average2x2(const pixel* src, pixel* dest);
