// file.cpp: scene records in files: the checking reader, the writer, the texture stream reader, and the
// ownership rules of the scene types (destructors, texture allocation).
//
// A scene record is little-endian without header: int32 vertex count, the vertices as three float64 each,
// then the tree in pre-order. Each subtree starts with a tag byte (0: empty; anything else: a node) and a
// node holds its frame (12 float64), int32 tMapWidth, tMapWidthShift, tMapHeight and corner count, the
// corners (int32 id, float64 texX, float64 texY), its picture rows without their tails, then its front
// and back subtrees.
#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "bsp/bsp.h"
#include "demo/general.h"

static_assert(std::endian::native == std::endian::little, "scene records are read in host byte order");
static_assert(sizeof(Vector) == 24, "a vertex is three float64 in the file and in memory");
static_assert(sizeof(pixel) == 2, "texels are 16-bit");

pixel* newTexture(size_t texels) {
  // calloc: the row tails the file does not carry start as 0, and untouched pages cost nothing.
  return static_cast<pixel*>(std::calloc(texels == 0 ? 1 : texels, sizeof(pixel)));
}

void freeTexture(pixel* tMap) { std::free(tMap); }

Polygon::~Polygon() {
  delete front;
  delete back;
  freeTexture(tMap);
  // The corner list's storage goes with the member.
}

BSPObject::~BSPObject() { delete object; }

// ---------------------------------------------------------------------------------------------------
// Reading.

namespace {

// Reads one record, remembering the first fault it meets; every read after a fault fails too.
class SceneReader {
 public:
  SceneReader(FILE* f, const char* sceneName, char* why, size_t whyLength, int vertexCount)
      : f_(f), sceneName_(sceneName), why_(why), whyLength_(whyLength), vertexCount_(vertexCount) {}

  bool failed() const { return failed_; }
  void setVertexCount(int n) { vertexCount_ = n; }

  bool fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (failed_) return false;
    failed_ = true;
    if (why_ && whyLength_ > 0) {
      int used = std::snprintf(why_, whyLength_, "%s: ", sceneName_);
      if (used >= 0 && size_t(used) < whyLength_) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(why_ + used, whyLength_ - size_t(used), format, args);
        va_end(args);
      }
    }
    return false;
  }

  bool bytes(void* dest, size_t n, const char* what) {
    if (failed_) return false;
    if (n == 0 || std::fread(dest, 1, n, f_) == n) return true;
    if (node_ == 0) return fail("the file ends inside %s", what);
    return fail("the file ends inside %s (node %d)", what, node_);
  }

  bool int32(int32_t* value, const char* what) { return bytes(value, 4, what); }

  // Reads one subtree into *where at the given depth; on a fault *where is left empty.
  bool subtree(Polygon** where, int depth) {
    *where = nullptr;
    if (failed_) return false;
    int tag = std::fgetc(f_);
    if (tag == EOF) return fail("the file ends where a subtree tag is expected (after node %d)", node_);
    if (tag == 0) return true;
    if (depth >= kMaxTreeDepth) return fail("the tree is deeper than %d nodes", kMaxTreeDepth);
    node_++;
    Polygon* p = new Polygon;
    if (!nodeFields(p) || !subtree(&p->front, depth + 1) || !subtree(&p->back, depth + 1)) {
      delete p;
      return false;
    }
    *where = p;
    return true;
  }

 private:
  bool frame(Transform* pos) {
    double d[12];
    if (!bytes(d, sizeof(d), "a polygon's frame")) return false;
    for (int k = 0; k < 3; k++) pos->v[k] = Vector(d[3 * k], d[3 * k + 1], d[3 * k + 2]);
    pos->offset = Vector(d[9], d[10], d[11]);
    return true;
  }

  bool corners(Polygon* p) {
    int32_t count;
    if (!int32(&count, "a polygon's corner count")) return false;
    if (count < 0) return fail("node %d has a negative corner count %d", node_, count);
    if (count > kMaxPolygonCorners) return fail("node %d has %d corners, more than %d", node_, count, kMaxPolygonCorners);
    p->vert.setLength(count);
    for (int k = 0; k < count; k++) {
      unsigned char raw[20];
      if (!bytes(raw, sizeof(raw), "a polygon's corners")) return false;
      PolygonVert& c = p->vert[k];
      int32_t id;
      std::memcpy(&id, raw, 4);
      std::memcpy(&c.texX, raw + 4, 8);
      std::memcpy(&c.texY, raw + 12, 8);
      c.id = id;
      if (vertexCount_ >= 0 && (id < 0 || id >= vertexCount_))
        return fail("corner %d of node %d names vertex %d of %d", k, node_, id, vertexCount_);
    }
    return true;
  }

  bool texture(Polygon* p) {
    int width = p->tMapWidth, shift = p->tMapWidthShift, height = p->tMapHeight;
    if (width < 0 || shift < 0 || height < 0)
      return fail("node %d has a negative texture size (%d, shift %d, %d rows)", node_, width, shift, height);
    if (shift > kMaxTextureShift) return fail("node %d has a texture stride of 2^%d texels", node_, shift);
    if (width > (1 << shift))
      return fail("node %d has a picture %d texels wide in a row stride of %d", node_, width, 1 << shift);
    if (int64_t(height) << shift > kMaxTextureTexels)
      return fail("node %d has a texture of %d rows of %d texels, too large", node_, height, 1 << shift);
    p->tMap = newTexture(size_t(height) << shift);
    if (!p->tMap) return fail("node %d: no memory for its texture", node_);
    for (int y = 0; y < height; y++)
      if (!bytes(p->tMap + (size_t(y) << shift), 2 * size_t(width), "a polygon's picture")) return false;
    return true;
  }

  bool nodeFields(Polygon* p) {
    int32_t sizes[3];
    if (!frame(&p->pos) || !bytes(sizes, sizeof(sizes), "a polygon's texture size")) return false;
    p->tMapWidth = sizes[0];
    p->tMapWidthShift = sizes[1];
    p->tMapHeight = sizes[2];
    return corners(p) && texture(p);
  }

  FILE* f_;
  const char* sceneName_;
  char* why_;
  size_t whyLength_;
  int vertexCount_;  // -1: the vertex list is not known, ids are not checked
  int node_ = 0;     // nodes started so far, in pre-order
  bool failed_ = false;
};

// Where error() keeps the message of a failed read (it stores the pointer, not the text).
char failureMessage[256];

}  // namespace

bool readScene(BSPObject* obj, FILE* f, const char* sceneName, char* why, size_t whyLength) {
  SceneReader in(f, sceneName, why, whyLength, -1);
  int32_t n;
  if (in.int32(&n, "the vertex count")) {
    if (n < 0) {
      in.fail("negative vertex count %d", n);
    } else if (n > kMaxSceneVertices) {
      in.fail("%d vertices, more than %d", n, kMaxSceneVertices);
    } else {
      // Grown as the vertices arrive, so that a short file claiming many costs no more than it holds;
      // the capacity still ends at exactly n.
      int done = 0;
      while (done < n && !in.failed()) {
        int next = done < 4096 ? std::min(n, 4096) : std::min(n, 2 * done);
        obj->vert.setLength(next);
        in.bytes(obj->vert.data + done, 24 * size_t(next - done), "the vertex list");
        done = next;
      }
      obj->vert.setLength(n);
    }
  }
  if (!in.failed()) {
    obj->transformedVert.setLength(obj->vert.length);
    in.setVertexCount(obj->vert.length);
    in.subtree(&obj->object, 0);
  }
  if (in.failed()) {
    delete obj->object;
    obj->object = nullptr;
    obj->vert.setLength(0);
    obj->transformedVert.setLength(0);
    return false;
  }
  return true;
}

void load(BSPObject* obj, FILE* f) {
  if (!readScene(obj, f, "scene", failureMessage, sizeof(failureMessage))) error(failureMessage);
}

void load(Polygon** p, FILE* f) {
  SceneReader in(f, "scene subtree", failureMessage, sizeof(failureMessage), -1);
  if (!in.subtree(p, 0)) error(failureMessage);
}

void Polygon::loadTextures(FILE* src) {
  if (front) front->loadTextures(src);
  if (back) back->loadTextures(src);
  if (!tMap) return;
  for (int y = 0; y < tMapHeight; y++) {
    size_t n = size_t(tMapWidth);
    if (std::fread(tMap + (size_t(y) << tMapWidthShift), sizeof(pixel), n, src) != n) {
      error("texture stream: ends before every picture is read");
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Writing. Every node tag is written as 1; row tails are not written.

static void put(FILE* f, const void* p, size_t n) {
  if (n > 0) std::fwrite(p, 1, n, f);
}

static void putInt(FILE* f, int32_t v) { put(f, &v, 4); }

void save(Polygon* p, FILE* f) {
  if (!p) {
    std::fputc(0, f);
    return;
  }
  std::fputc(1, f);
  for (int k = 0; k < 3; k++) put(f, p->pos.v[k].v, 24);
  put(f, p->pos.offset.v, 24);
  putInt(f, p->tMapWidth);
  putInt(f, p->tMapWidthShift);
  putInt(f, p->tMapHeight);
  putInt(f, p->vert.length);
  for (int k = 0; k < p->vert.length; k++) {
    const PolygonVert& c = p->vert[k];
    putInt(f, c.id);
    put(f, &c.texX, 8);
    put(f, &c.texY, 8);
  }
  for (int y = 0; y < p->tMapHeight; y++) put(f, p->tMap + (size_t(y) << p->tMapWidthShift), 2 * size_t(p->tMapWidth));
  save(p->front, f);
  save(p->back, f);
}

void save(BSPObject* obj, FILE* f) {
  putInt(f, obj->vert.length);
  put(f, obj->vert.data, 24 * size_t(obj->vert.length));
  save(obj->object, f);
}
