/*
 * Draws small OpenGL symbols, most of them through display lists that CallCached compiles once and
 * then replays. The list names sit in g_lists, or in g_diskLists keyed by inner radius, and 0
 * marks a list still to be built. Sizes given to a cached symbol are therefore read only while its
 * list is compiled, and later calls replay the stored geometry. DeleteSymbolLists returns the
 * shared names to that unbuilt state. Two colour helpers work apart from this and need no GL
 * context.
 */
#include "framework/qt/CdnGLSymbols.h"

#include "framework/CdnNumbers.h"

#include <QtGui/qopengl.h>

#include <GL/glu.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>

namespace {
// Display-list names, 0 while not built. The four last names have no symbol
// but are deleted with the others.
enum SymbolList {
  kCircleOutline,
  kCircleFilled,
  kDisk,
  kCone,
  kArrowOutline,
  kArrowFilled,
  kPointerOutline,
  kPointerFilled,
  kRoundedRect,
  kListCount = 13,
};

// Display lists of the views' shared GL context, made on first use there.
GLuint g_lists[kListCount] = {};
// One disk list per inner radius (the callers use two radii); the fixed
// disk slot stays unused.
std::map<double, GLuint> g_diskLists;

// Compiles the list on first use, then replays it.
void CallCached(GLuint& list, const std::function<void()>& geometry) {
  if (list == 0) {
    list = glGenLists(1);
    if (list == 0) {
      geometry();  // no list to be had: draw directly
      return;
    }
    // GL_COMPILE only records, so the glCallList below is what draws, on the first call as on
    // later ones.
    glNewList(list, GL_COMPILE);
    geometry();
    glEndList();
  }
  glCallList(list);
}

void Vertex(double x, double y) { glVertex3d(x, y, 0.0); }

void Polygon(GLenum mode, const double (*points)[2], int count) {
  glBegin(mode);
  for (int i = 0; i < count; ++i)
    Vertex(points[i][0], points[i][1]);
  glEnd();
}
}  // namespace

void DrawUnitCircle(bool filled) {
  CallCached(g_lists[filled ? kCircleFilled : kCircleOutline], [filled] {
    // Recorded in the list, so each replay sets the normal again and leaves it current for
    // whatever is drawn next.
    if (filled) glNormal3d(0.0, 0.0, 1.0);
    glBegin(filled ? GL_POLYGON : GL_LINE_STRIP);
    // 360 is included so that the line strip, which does not close by itself, ends where it began.
    for (int degrees = 0; degrees <= 360; degrees += 6) {
      const double angle = degrees * kCdnPi / 180.0;
      Vertex(std::cos(angle), std::sin(angle));
    }
    glEnd();
  });
}

void DrawDisk(double innerRadius) {
  // Indexing the map adds a 0 entry for a new radius, which makes CallCached build it. Keys
  // compare as exact doubles, so a radius computed slightly differently gets a list of its own.
  CallCached(g_diskLists[innerRadius], [innerRadius] {
    GLUquadric* quadric = gluNewQuadric();
    if (!quadric) return;
    gluDisk(quadric, innerRadius, 1.0, 16, 10);
    gluDeleteQuadric(quadric);
  });
}

void DrawCone(double radius, double height) {
  CallCached(g_lists[kCone], [radius, height] {
    GLUquadric* quadric = gluNewQuadric();
    if (!quadric) return;
    gluQuadricDrawStyle(quadric, GLU_LINE);
    // Runs from z = 0 to z = height; with radius 1 the base is 1.2 wide in radius and the top 1.
    // Another size has to come from the caller's matrix, since the list is not rebuilt.
    gluCylinder(quadric, 1.2 * radius, radius, height, 8, 1);
    gluDeleteQuadric(quadric);
  });
}

void DrawTriangle(bool filled) {
  static const double points[3][2] = {{0.0, 1.0}, {-0.5, 0.0}, {0.5, 0.0}};
  if (filled) glNormal3d(0.0, 0.0, 1.0);
  Polygon(filled ? GL_POLYGON : GL_LINE_LOOP, points, 3);
}

void DrawArrowHead(bool filled) {
  static const double points[3][2] = {{0.0, 0.0}, {-0.5, 1.1}, {-1.1, 0.5}};
  CallCached(g_lists[filled ? kArrowFilled : kArrowOutline],
             [filled] { Polygon(filled ? GL_POLYGON : GL_LINE_LOOP, points, 3); });
  if (filled) glNormal3d(0.0, 0.0, 1.0);
}

// Drawn as three convex pieces that touch along the diagonal, because GL_POLYGON fills only convex
// shapes reliably. The outline form is three separate closed loops, so the edges between the
// pieces show.
void DrawPointer(bool filled) {
  static const double tip[3][2] = {{0.0, 0.0}, {-0.5, 0.7}, {-0.7, 0.5}};
  static const double bar[4][2] = {{-0.3, 0.9}, {-0.5, 1.1}, {-1.1, 0.5}, {-0.9, 0.3}};
  static const double shaft[4][2] = {{-0.6, 1.0}, {-1.2, 1.6}, {-1.6, 1.2}, {-1.0, 0.6}};
  CallCached(g_lists[filled ? kPointerFilled : kPointerOutline], [filled] {
    const GLenum mode = filled ? GL_POLYGON : GL_LINE_LOOP;
    Polygon(mode, tip, 3);
    Polygon(mode, bar, 4);
    Polygon(mode, shaft, 4);
  });
}

void AddArcVertices(const CdnPoint3& p1, const CdnPoint3& p2, bool corner) {
  // The flag picks which of the two remaining corners of the box around p1 and p2 is the centre.
  // In both cases the directions to p1 and p2 are perpendicular, which the weights below rely on.
  const CdnPoint3 k = corner ? CdnPoint3{p2.x, p1.y, p1.z} : CdnPoint3{p1.x, p2.y, p1.z};
  const double radius = std::hypot(p1.x - p2.x, p2.y - p1.y);
  auto unit = [&k](const CdnPoint3& p) {
    const double dx = p.x - k.x, dy = p.y - k.y, dz = p.z - k.z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A point lying on the centre has no direction; the zero vector avoids dividing by zero.
    return length > 0.0 ? CdnPoint3{dx / length, dy / length, dz / length} : CdnPoint3{};
  };
  const CdnPoint3 u = unit(p1), v = unit(p2);
  for (int i = 0; i <= 6; i += 2) {
    // The squares of a and b add up to 1, so each vertex keeps the same distance from the centre.
    // At i = 0 they are 1 and 0, at i = 2 about 0.82 and 0.58, at i = 6 0 and 1.
    const double a = std::sqrt(1.0 - i / 6.0), b = std::sqrt(i / 6.0);
    glVertex3d(k.x + radius * (a * u.x + b * v.x), k.y + radius * (a * u.y + b * v.y),
               k.z + radius * (a * u.z + b * v.z));
  }
}

void DrawRoundedRect(double left, double top, double right, double bottom) {
  CallCached(g_lists[kRoundedRect], [=] {
    constexpr double c = 0.15;
    glBegin(GL_POLYGON);
    // The four arcs must follow one another around the outline, here clockwise from the top left,
    // since the polygon joins them with its straight sides. The flag alternates to keep each
    // centre inside the rectangle.
    AddArcVertices({left, top - c, 0}, {left + c, top, 0}, true);
    AddArcVertices({right - c, top, 0}, {right, top - c, 0}, false);
    AddArcVertices({right, bottom + c, 0}, {right - c, bottom, 0}, true);
    AddArcVertices({left + c, bottom, 0}, {left, bottom + c, 0}, false);
    glEnd();
  });
}

// Needs the context that owns the lists to be current, because glDeleteLists acts on the current
// one.
void DeleteSymbolLists() {
  for (GLuint& list : g_lists) {
    if (list != 0) glDeleteLists(list, 1);
    list = 0;
  }
  for (auto& [radius, list] : g_diskLists)
    if (list != 0) glDeleteLists(list, 1);
  g_diskLists.clear();
}

int CountSymbolLists() {
  int count = 0;
  for (GLuint list : g_lists)
    count += list != 0 ? 1 : 0;
  for (const auto& [radius, list] : g_diskLists)
    count += list != 0 ? 1 : 0;
  return count;
}

// The sum is formed as int and cannot wrap: 200 gives 455 / 2 = 227, 0 gives 127, and 255 stays
// 255.
CdnColourBytes& LightenColour(CdnColourBytes& destination, const CdnColourBytes& source) {
  for (int i = 0; i < 3; ++i)
    destination.c[i] = static_cast<std::uint8_t>((source.c[i] + 255) / 2);
  return destination;
}

// Division drops the remainder: 255 gives 127 and 1 gives 0.
CdnColourBytes& DarkenColour(CdnColourBytes& destination, const CdnColourBytes& source) {
  for (int i = 0; i < 3; ++i)
    destination.c[i] = static_cast<std::uint8_t>(source.c[i] / 2);
  return destination;
}
