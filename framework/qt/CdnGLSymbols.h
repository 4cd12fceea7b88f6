// Small OpenGL symbols drawn in the current matrix, in the XY plane at z = 0:
// unit circle, disk, wire cone, triangle, arrow head, pointer and rounded
// label background. Most keep their geometry in a display list compiled on
// first use (and drawn by that same call) and replayed afterwards; the lists
// belong to the context current when they were compiled, and
// DeleteSymbolLists forgets them so that they are compiled again.
//
// Every drawing function needs a current GL context; GUI thread only.
#pragma once

#include <cstdint>

// Three bytes of a colour; the component order does not matter here.
struct CdnColourBytes {
  std::uint8_t c[3] = {0, 0, 0};
  bool operator==(const CdnColourBytes&) const = default;
};

struct CdnPoint3 {
  double x = 0.0, y = 0.0, z = 0.0;
};

// 61 points every 6 degrees: a polygon (normal +z) or a closed line strip.
void DrawUnitCircle(bool filled);
// GLU disk, outer radius 1, 16 slices, 10 loops; one list per inner radius.
void DrawDisk(double innerRadius);
// Wire GLU cylinder with base radius 1.2 r, top radius r; the list keeps the
// first call's size.
void DrawCone(double radius, double height);
// (0, 1), (-0.5, 0), (0.5, 0); not cached.
void DrawTriangle(bool filled);
// Tip at the origin, pointing toward +x and -y.
void DrawArrowHead(bool filled);
// Tip at the origin, lying along the diagonal toward (-1, 1).
void DrawPointer(bool filled);
// Emits four arc vertices from the direction of p1 to that of p2 around the
// corner point; call inside glBegin/glEnd.
void AddArcVertices(const CdnPoint3& p1, const CdnPoint3& p2, bool corner);
// Rectangle with corners rounded at 0.15 (y grows upward: top > bottom); the
// list keeps the first call's rectangle.
void DrawRoundedRect(double left, double top, double right, double bottom);
void DeleteSymbolLists();
// The display lists the symbols hold now (0 after DeleteSymbolLists).
int CountSymbolLists();

// Each byte (source + 255) / 2, and source / 2; destination may be source.
CdnColourBytes& LightenColour(CdnColourBytes& destination, const CdnColourBytes& source);
CdnColourBytes& DarkenColour(CdnColourBytes& destination, const CdnColourBytes& source);
