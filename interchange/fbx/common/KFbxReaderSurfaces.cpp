// Reading of NURBs, NURBS surfaces and curves, patches, lines, trimmed
// surfaces, boundaries and subdivision surfaces: the content readers of the
// FBX 7 reader's data object, which the FBX 6 and legacy readers run on their
// own files with their own rules and their own layer and rigging readers.
// Lists are typed arrays (7.x) or plain values (6.x and legacy files).

#include "interchange/base/math/KFbxVector.h"
#include "interchange/fbx/v6/KFbx6ReaderImpl.h"
#include "interchange/fbx/v7/KFbx7Reader.h"
#include "interchange/fbx/v7/KFbx7ReaderImpl.h"
#include "interchange/geometry/KFbxLine.h"
#include "interchange/geometry/KFbxNurbsCurve.h"
#include "interchange/geometry/KFbxNurbsSurface.h"
#include "interchange/geometry/KFbxPatch.h"
#include "interchange/geometry/KFbxTrimNurbsSurface.h"
#include "interchange/io/KFbxFieldFile.h"
#include "interchange/scene/document/KFbxScene.h"

#include <algorithm>
#include <strings.h>
#include <type_traits>
#include <vector>

namespace {

// Grids and level counts a file may ask for before any "Points" back them.
constexpr int64_t kSurfReadMaxPoints = int64_t(1) << 24;
// Both bounds are inclusive: an order of 65536 passes SurfReadOrderFits and 65537 does not, as a
// level count of 1024 passes in ReadSubdiv and 1025 does not.
constexpr int kSurfReadMaxOrder = 1 << 16;
constexpr int kSurfReadMaxLevels = 1 << 10;
// Weights at or below this are refused.
constexpr double kSurfReadMinWeight = 0.00001;

const char kSurfFormError[] = "Type of nurb unknown (invalid data).";
const char kSurfCurveFormError[] = "Type of nurbs curve unknown (invalid data).";
// Serves for a refused "Dimensions" grid as well as for a "Points" list of the wrong length.
const char kSurfPointsError[] = "Control point definition error (wrong number of data).";
const char kSurfWeightError[] = "Weight of control point must be greater than 0 (invalid data).";
const char kSurfCurveKnotError[] = "Knot vector definition error (wrong number of data).";

// Leaves the error on the file's own status and returns. Reading goes on unless the caller stops,
// so each caller also has to carry the failure in its result.
void SurfReadRecord(KFbxFieldFile& in, int code, const char* text) { in.GetStatus().SetLastErrorWithText(code, text); }

// The product is taken in 64 bits because two large ints would overflow: 65536 x 65536 would wrap
// to 0 in 32 bits and pass. 4096 x 4096 is exactly 2^24 and still fits, 4097 x 4096 does not, and
// a grid with a zero side is accepted.
bool SurfReadGridFits(int u, int v) { return u >= 0 && v >= 0 && int64_t(u) * int64_t(v) <= kSurfReadMaxPoints; }

bool SurfReadOrderFits(int order) { return order >= 0 && order <= kSurfReadMaxOrder; }

// Surface forms: "Periodic" 0, "Closed" closedValue, "Open" 2; -1 unknown.
int SurfReadSurfaceForm(const KString& text, int closedValue) {
  // Case is ignored, so "periodic" matches as well. An empty text matches none of the three and
  // ends at -1, which the caller reports as an unknown form.
  if (strcasecmp(text.Text(), "Periodic") == 0) return 0;
  if (strcasecmp(text.Text(), "Closed") == 0) return closedValue;
  if (strcasecmp(text.Text(), "Open") == 0) return 2;
  return -1;
}

// "Points" of four values per control point into the geometry; false when
// the count is not count x 4 (nothing stored) or a weight is refused.
bool SurfReadWeightedPoints(KFbxFieldFile& in, KFbxGeometryBase* geometry, int64_t count) {
  // A missing field is no error: the geometry keeps the points it has.
  if (!in.SelectField("Points")) return true;
  const std::vector<double> values = KFbxReadDoubleList(in);
  in.LeaveField();
  // A 4 x 3 grid needs 12 points, so 48 values. The second test protects the writes below when the
  // geometry holds fewer points than the count asked for. Either failure returns before a point is
  // stored.
  if (int64_t(values.size()) != count * 4 || count > geometry->ControlPointCount()) {
    SurfReadRecord(in, KFbxFieldFile::eCountError, kSurfPointsError);
    return false;
  }
  bool ok = true;
  for (int64_t i = 0; i < count; ++i) {
    const double* v = values.data() + size_t(i) * 4;
    // A refused weight makes the result false, but the point is stored all the same and the loop
    // goes on, so no later point is left out.
    if (v[3] <= kSurfReadMinWeight) {
      SurfReadRecord(in, KFbxFieldFile::eInvalidData, kSurfWeightError);
      ok = false;
    }
    geometry->PutControlPoint(KFbxVector4(v[0], v[1], v[2], v[3]), int(i));
  }
  return ok;
}

// A list field whose count must be `expected` (atLeast: or more, the rest
// ignored); the values go into target, at most `length` of them.
template <typename T> bool SurfReadExactList(KFbxFieldFile& in, const char* name, int expected, bool atLeast, T* target,
                                             int length, const char* error) {
  // As with the points, an absent list counts as success and leaves target as it is.
  if (!in.SelectField(name)) return true;
  std::vector<T> values;
  // The choice has to be made at compile time: in a plain if both assignments would be compiled,
  // and a vector of ints cannot be assigned to a vector of doubles.
  if constexpr (std::is_same_v<T, double>)
    values = KFbxReadDoubleList(in);
  else
    values = KFbxReadIntList(in);
  in.LeaveField();
  const int count = int(values.size());
  // With 8 values expected, 7 are refused in either case; 10 are refused too unless atLeast is
  // set, and then the first 8 are used.
  if (count != expected && !(atLeast && count > expected)) {
    SurfReadRecord(in, KFbxFieldFile::eCountError, error);
    return false;
  }
  // The count above is checked even when target is null; only the copy is skipped. The smaller of
  // expected and length keeps the writes inside an array that is shorter than the expected count.
  for (int i = 0; target && i < std::min(expected, length); ++i)
    target[i] = values[size_t(i)];
  return true;
}

// Two ints of a field, when present.
bool SurfReadIntPair(KFbxFieldFile& in, const char* name, int& a, int& b) {
  // When the field is absent a and b keep the caller's values, so callers either preset them or
  // use them only after a true result.
  if (!in.SelectField(name)) return false;
  a = in.ReadInt();
  b = in.ReadInt();
  in.LeaveField();
  return true;
}

// "SurfaceDisplay" (mode, U step, V step), then "Step" (U, V), which wins.
template <typename Surface> void SurfReadDisplay(KFbxFieldFile& in, Surface* surface) {
  if (in.SelectField("SurfaceDisplay")) {
    surface->SetSurfaceMode(in.ReadInt());
    // The U step is read into a variable of its own because C++ does not fix the order in which
    // call arguments are evaluated; with both reads inside the call, U and V could be swapped.
    const int uStep = in.ReadInt();
    surface->SetStep(uStep, in.ReadInt());
    in.LeaveField();
  }
  int uStep = 0, vStep = 0;
  if (SurfReadIntPair(in, "Step", uStep, vStep)) surface->SetStep(uStep, vStep);
}

}  // namespace

// Takes one value of the open field per call, so two calls in a row give the U and the V type. The
// position of the matching name in kTypes is itself the type value returned, which makes the order
// of that table significant. A missing value or an unknown name gives eLinear without an error.
int KFbxParsePatchType(KFbxFieldFile& in) {
  const KString text = in.GetRemainingValueCount() > 0 ? in.ReadString() : KString();
  static const char* const kTypes[] = {"Bezier", "BezierQuadric", "Cardinal", "BSpline"};
  for (int i = 0; i < 4; ++i)
    if (strcasecmp(text.Text(), kTypes[i]) == 0) return i;
  return KFbxPatch::eLinear;
}

// The class filter passed to the scene is what makes the cast without a check valid. A null scene
// is ignored.
void KFbxRebuildTrimRegions(KFbxScene* scene) {
  if (!scene) return;
  const KFbxClassHandle trimClass = KFbxTrimNurbsSurface::ClassId();
  for (int i = 0; i < scene->GetSrcObjectCount(&trimClass); ++i)
    static_cast<KFbxTrimNurbsSurface*>(scene->GetSrcObject(&trimClass, i))->RebuildTrimRegions();
}

// Adds one line to the reader's warning text and leaves the file status alone, so what is refused
// this way does not fail the read. Without a reader the message is dropped. The caller passes the
// middle of the sentence, as in: Geometry "x": an order out of range refused.
void KFbx7ReaderImpl::SurfaceWarning(KFbxObject* object, const char* what) {
  if (reader)
    reader->GetWarningTextObject() += KString("Geometry \"") + object->GetName() + "\": " + what + " refused\n";
}

// Order, form, display and dimensions of both surface classes; true when the
// control points were set up.
template <typename Surface> static bool SurfReadSurfaceHead(KFbx7ReaderImpl& reader, Surface* surface,
                                                            const char* orderField, int closedValue, bool& ok,
                                                            int types[2], int counts[2]) {
  KFbxFieldFile& in = *reader.file;
  int uOrder = 0, vOrder = 0;
  if (SurfReadIntPair(in, orderField, uOrder, vOrder)) {
    // An order out of range is only warned about: the surface keeps its present order and ok is
    // unchanged. One bad direction refuses both.
    if (SurfReadOrderFits(uOrder) && SurfReadOrderFits(vOrder))
      surface->SetOrder(uOrder, vOrder);
    else
      reader.SurfaceWarning(surface, "an order out of range");
  }
  // The callers pass types uninitialised, so they must be set here. Periodic (0) then stands for a
  // direction whose form is missing or unknown.
  types[0] = types[1] = 0;
  if (in.SelectField("Form")) {
    for (int d = 0; d < 2; ++d) {
      // A "Form" with a single text fails for V: no value remains, the empty text is compared and
      // gives -1.
      const int form = SurfReadSurfaceForm(in.GetRemainingValueCount() > 0 ? in.ReadString() : KString(), closedValue);
      if (form < 0) {
        SurfReadRecord(in, KFbxFieldFile::eInvalidData, kSurfFormError);
        ok = false;
      } else {
        types[d] = form;
      }
    }
    in.LeaveField();
  }
  SurfReadDisplay(in, surface);
  int& uCount = counts[0];
  int& vCount = counts[1];
  // False without touching ok: a surface without "Dimensions" is no error, the caller just skips
  // InitControlPoints.
  if (!SurfReadIntPair(in, "Dimensions", uCount, vCount)) return false;
  // A grid too large or negative, by contrast, is an error, and it is refused before anything is
  // allocated for it.
  if (!SurfReadGridFits(uCount, vCount)) {
    SurfReadRecord(in, KFbxFieldFile::eCountError, kSurfPointsError);
    ok = false;
    return false;
  }
  return true;
}

// The head has to come first, because order, form and grid decide how many points, multiplicities
// and knots the later lists must hold. An error does not end the read: the remaining lists and the
// hooks still run, and the result is false at the end.
bool KFbx7ReaderImpl::ReadNurb(KFbxNurb* nurb, int rules, const SurfaceHooks& hooks) {
  KFbxFieldFile& in = *file;
  // A missing version reads as 0 and so falls under the old rule: with the FBX 7 rules "Closed"
  // then gives 0, while version 101 gives 1. With the other rules the version has no influence and
  // "Closed" gives 1.
  const int version = in.ReadIntField("NurbVersion", 0);
  // "Closed" was periodic in FBX 7 NURBs up to version 100.
  const int closedValue = rules == eSurfaceRules7 && version <= 100 ? 0 : 1;
  bool ok = true;
  int types[2], counts[2] = {0, 0};
  if (SurfReadSurfaceHead(*this, nurb, "NurbOrder", closedValue, ok, types, counts))
    nurb->InitControlPoints(counts[0], types[0], counts[1], types[1]);
  // The counts are asked of the nurb and not taken from the local array, since the grid may have
  // been absent or refused; the lists are then checked against what the nurb really holds.
  const int uCount = nurb->GetUCount(), vCount = nurb->GetVCount();
  // The call stands to the left of && so that it runs even when ok is already false. The other way
  // round, an earlier error would leave this list unread. The calls below follow the same pattern.
  ok = SurfReadWeightedPoints(in, nurb, int64_t(uCount) * vCount) && ok;
  // One multiplicity is expected per control point row. When the nurb has no multiplicity array
  // the length is 0 and nothing is copied, but a wrong count is still reported.
  ok = SurfReadExactList<int>(in, "MultiplicityU", uCount, false, nurb->GetUMultiplicity(),
                              nurb->GetUMultiplicity() ? uCount : 0,
                              "Multiplicity U definition error (wrong number of data).") &&
       ok;
  ok = SurfReadExactList<int>(in, "MultiplicityV", vCount, false, nurb->GetVMultiplicity(),
                              nurb->GetVMultiplicity() ? vCount : 0,
                              "Multiplicity V definition error (wrong number of data).") &&
       ok;
  // FBX 6 files may carry more knots than the count: the rest is ignored.
  const bool atLeast = rules == eSurfaceRules6;
  ok = SurfReadExactList<double>(in, "KnotVectorU", nurb->GetUKnotCount(), atLeast, nurb->GetUKnotVector(),
                                 nurb->GetUKnotVectorLength(),
                                 "U knot vector definition error (wrong number of data).") &&
       ok;
  ok = SurfReadExactList<double>(in, "KnotVectorV", nurb->GetVKnotCount(), atLeast, nurb->GetVKnotVector(),
                                 nurb->GetVKnotVectorLength(),
                                 "V knot vector definition error (wrong number of data).") &&
       ok;
  // The hooks run last, when grid, points and knots are in place, and also after an error. An
  // empty hook is skipped.
  if (hooks.layers) hooks.layers(nurb);
  if (hooks.rigging) hooks.rigging(nurb);
  return ok;
}

// Follows the path of ReadNurb with fewer variations: no multiplicities, "Closed" is 1 whatever
// the version, and the knot lists must match the count exactly.
bool KFbx7ReaderImpl::ReadNurbsSurface(KFbxNurbsSurface* surface, const SurfaceHooks& hooks) {
  KFbxFieldFile& in = *file;
  in.ReadIntField("NurbsSurfaceVersion", 0);
  bool ok = true;
  int types[2], counts[2] = {0, 0};
  if (SurfReadSurfaceHead(*this, surface, "NurbsSurfaceOrder", 1, ok, types, counts))
    surface->InitControlPoints(counts[0], KFbxNurbsSurface::EForm(types[0]), counts[1],
                               KFbxNurbsSurface::EForm(types[1]));
  const int uCount = surface->GetUCount(), vCount = surface->GetVCount();
  ok = SurfReadWeightedPoints(in, surface, int64_t(uCount) * vCount) && ok;
  ok = SurfReadExactList<double>(in, "KnotVectorU", surface->GetUKnotCount(), false, surface->GetUKnotVector(),
                                 surface->GetUKnotVectorLength(),
                                 "U knot vector definition error (wrong number of data).") &&
       ok;
  ok = SurfReadExactList<double>(in, "KnotVectorV", surface->GetVKnotCount(), false, surface->GetVKnotVector(),
                                 surface->GetVKnotVectorLength(),
                                 "V knot vector definition error (wrong number of data).") &&
       ok;
  // Without the field the flag is set to false, not left as it was.
  surface->SetFlipNormals(in.ReadIntField("FlipNormals", 0) != 0);
  if (hooks.layers) hooks.layers(surface);
  if (hooks.rigging) hooks.rigging(surface);
  return ok;
}

// Stricter than the surface readers: once ok is false, the later "Points" and "KnotVector" are not
// read. The number of points comes from the length of the list, as a curve has no grid field, and
// the knots are checked last because their expected count is asked of the curve after its points
// are set up.
bool KFbx7ReaderImpl::ReadNurbsCurve(KFbxNurbsCurve* curve) {
  KFbxFieldFile& in = *file;
  in.ReadIntField("NurbsCurveVersion", 0);
  bool ok = true;
  if (in.SelectField("Order")) {
    const int order = in.ReadInt();
    if (SurfReadOrderFits(order))
      curve->SetOrder(order);
    else
      SurfaceWarning(curve, "an order out of range");
    in.LeaveField();
  }
  int form = -1;
  if (in.SelectField("Form")) {
    const KString text = in.GetRemainingValueCount() > 0 ? in.ReadString() : KString();
    in.LeaveField();
    if (strcasecmp(text.Text(), "Open") == 0)
      form = KFbxNurbsCurve::eOpen;
    else if (strcasecmp(text.Text(), "Closed") == 0)
      form = KFbxNurbsCurve::eClosed;
    else if (strcasecmp(text.Text(), "Periodic") == 0)
      form = KFbxNurbsCurve::ePeriodic;
    else {
      SurfReadRecord(in, KFbxFieldFile::eInvalidData, kSurfCurveFormError);
      ok = false;
    }
  }
  if (in.SelectField("Dimension")) {
    curve->SetDimension(in.ReadInt());
    in.LeaveField();
  }
  if (in.SelectField("Rational")) {
    curve->SetRationalFlag(in.ReadInt() != 0);
    in.LeaveField();
  }
  // The form goes into InitControlPoints, so after an unknown form the points are left out
  // altogether.
  if (ok && in.SelectField("Points")) {
    const std::vector<double> values = KFbxReadDoubleList(in);
    in.LeaveField();
    // 32 values give 8 points; 30 leave a remainder of 2 and are refused as a whole.
    if (values.size() % 4 != 0) {
      SurfReadRecord(in, KFbxFieldFile::eCountError, kSurfPointsError);
      ok = false;
    } else {
      const int count = int(values.size() / 4);
      curve->InitControlPoints(count, KFbxNurbsCurve::EForm(form));
      // The second condition holds the loop inside what the curve really allocated, should that be
      // less than count.
      for (int i = 0; i < count && i < curve->ControlPointCount(); ++i) {
        const double* v = values.data() + size_t(i) * 4;
        // The point is still stored and the loop runs to its end, but the false result keeps the
        // knot vector from being read.
        if (v[3] <= kSurfReadMinWeight) {
          SurfReadRecord(in, KFbxFieldFile::eInvalidData, kSurfWeightError);
          ok = false;
        }
        curve->PutControlPoint(KFbxVector4(v[0], v[1], v[2], v[3]), i);
      }
    }
  }
  if (ok && in.SelectField("KnotVector")) {
    const std::vector<double> values = KFbxReadDoubleList(in);
    in.LeaveField();
    if (int(values.size()) != curve->GetKnotCount()) {
      SurfReadRecord(in, KFbxFieldFile::eInvalidData, kSurfCurveKnotError);
      ok = false;
    } else if (double* knots = curve->GetKnotVector()) {
      // The copy is cut to the length of the curve's vector, so a shorter one is not overrun.
      std::copy_n(values.begin(), std::min(int(values.size()), curve->GetKnotVectorLength()), knots);
    }
  }
  return ok;
}

// Gives true in every case: a grid out of range leads to a warning, not a failure. The types are
// read before the dimensions because InitControlPoints takes both together.
bool KFbx7ReaderImpl::ReadPatch(KFbxPatch* patch, const SurfaceHooks& hooks) {
  KFbxFieldFile& in = *file;
  in.ReadIntField("PatchVersion", 100);
  int uType = KFbxPatch::eLinear, vType = KFbxPatch::eLinear;
  if (in.SelectField("PatchType")) {
    uType = KFbxParsePatchType(in);
    vType = KFbxParsePatchType(in);
    in.LeaveField();
  }
  int uCount = 0, vCount = 0;
  if (SurfReadIntPair(in, "Dimensions", uCount, vCount)) {
    if (SurfReadGridFits(uCount, vCount))
      patch->InitControlPoints(uCount, uType, vCount, vType);
    else
      SurfaceWarning(patch, "a grid out of range");
  }
  SurfReadDisplay(in, patch);
  int a = 0, b = 0;
  // The three calls share a and b; each pair is used only after a true result, so values of an
  // earlier field do not carry over.
  if (SurfReadIntPair(in, "Closed", a, b)) patch->SetClosed(a != 0, b != 0);
  if (SurfReadIntPair(in, "UCapped", a, b)) patch->SetUCapped(a != 0, b != 0);
  if (SurfReadIntPair(in, "VCapped", a, b)) patch->SetVCapped(a != 0, b != 0);
  if (in.SelectField("Points")) {
    const std::vector<double> values = KFbxReadDoubleList(in);
    in.LeaveField();
    // Patch points have three values and get the weight 1. Incomplete triples are dropped: with 40
    // values for 16 control points, 13 are given, the last value is ignored and points 13 to 15
    // are put at the origin.
    const int given = int(values.size() / 3);
    for (int i = 0; i < patch->ControlPointCount(); ++i) {
      const double* v = i < given ? values.data() + size_t(i) * 3 : nullptr;
      patch->PutControlPoint(v ? KFbxVector4(v[0], v[1], v[2], 1.0) : KFbxVector4(0.0, 0.0, 0.0, 1.0), i);
    }
  }
  if (hooks.layers) hooks.layers(patch);
  if (hooks.rigging) hooks.rigging(patch);
  return true;
}

bool KFbx7ReaderImpl::ReadLine(KFbxLine* line) {
  KFbxFieldFile& in = *file;
  in.ReadIntField("LineVersion", 0);
  if (in.SelectField("Points")) {
    const std::vector<double> values = KFbxReadDoubleList(in);
    in.LeaveField();
    // This returns at once, so "PointsIndex" is not read after a bad point list.
    if (values.size() % 3 != 0) {
      SurfReadRecord(in, KFbxFieldFile::eCountError, kSurfPointsError);
      return false;
    }
    const int count = int(values.size() / 3);
    line->ResizeControlPoints(count);
    for (int i = 0; i < count && i < line->ControlPointCount(); ++i) {
      // The present point is fetched first so that its fourth component survives; only x, y and z
      // come from the file.
      KFbxVector4 point = line->ReadControlPoint(i);
      for (int c = 0; c < 3; ++c)
        point[c] = values[size_t(i) * 3 + size_t(c)];
      line->PutControlPoint(point, i);
    }
  }
  if (in.SelectField("PointsIndex")) {
    const std::vector<int32_t> values = KFbxReadIntList(in);
    in.LeaveField();
    line->SetIndexArraySize(0);
    line->SetIndexArraySize(int(values.size()));
    for (int i = 0; i < int(values.size()); ++i) {
      int32_t v = values[size_t(i)];
      // A negative entry marks the end of a line and holds the complement of its index, which lets
      // index 0 be marked too (as -1). From 0, 1, -3 the entry at position 2 becomes an end point
      // and its index is ~(-3) = 2. AddEndPoint gets the position in the list, not the index of
      // the control point.
      if (v < 0) {
        line->AddEndPoint(i);
        v = ~v;
      }
      line->SetPointIndexAt(v, i);
    }
  }
  return true;
}

// The result tells whether "FlipNormals" was present, not whether an error occurred. The layers
// hook runs in both cases, the rigging hook is not used for this class.
bool KFbx7ReaderImpl::ReadTrimNurbsSurface(KFbxTrimNurbsSurface* surface, const SurfaceHooks& hooks) {
  KFbxFieldFile& in = *file;
  in.ReadIntField("TrimmedNurbVersion", 0);
  const bool flip = in.SelectField("FlipNormals");
  if (flip) {
    surface->SetFlipNormals(in.ReadInt() != 0);
    in.LeaveField();
  }
  if (hooks.layers) hooks.layers(surface);
  return flip;
}

bool KFbx7ReaderImpl::ReadBoundary(KFbxBoundary*) {
  file->ReadIntField("BoundaryVersion", 0);
  return true;
}

bool KFbx7ReaderImpl::ReadSubdiv(KFbxSubdiv* subdiv) {
  KFbxFieldFile& in = *file;
  in.ReadIntField("GeometryVersion", 0);
  const int levels = in.ReadIntField("LevelCount", 0);
  // The subdivision keeps its own scheme and pattern; they are passed back in because InitLevels
  // takes all three. After a refused count the current level and the smoothness are still set.
  if (levels <= kSurfReadMaxLevels)
    subdiv->InitLevels(levels, subdiv->GetScheme(), subdiv->GetPattern());
  else
    SurfaceWarning(subdiv, "a level count out of range");
  subdiv->SetCurrentLevel(in.ReadIntField("CurrentLevel", 0));
  subdiv->SetSmoothness(in.ReadIntField("Smoothness", 0));
  return true;
}

// Picks the reader by the run-time class of the object. False can mean a failed read or an object
// that none of the branches takes; a null object ends there as well, since each cast gives null.
// Lines are read here with the FBX 7 rules only and subdivisions with the others only.
bool KFbx7ReaderImpl::ReadSurfaceContent(KFbxObject* object, int rules, const SurfaceHooks& hooks) {
  if (auto* nurb = dynamic_cast<KFbxNurb*>(object)) return ReadNurb(nurb, rules, hooks);
  if (auto* surface = dynamic_cast<KFbxNurbsSurface*>(object)) return ReadNurbsSurface(surface, hooks);
  if (auto* curve = dynamic_cast<KFbxNurbsCurve*>(object)) return ReadNurbsCurve(curve);
  if (auto* patch = dynamic_cast<KFbxPatch*>(object)) return ReadPatch(patch, hooks);
  if (auto* trim = dynamic_cast<KFbxTrimNurbsSurface*>(object)) return ReadTrimNurbsSurface(trim, hooks);
  if (auto* boundary = dynamic_cast<KFbxBoundary*>(object)) return ReadBoundary(boundary);
  if (rules == eSurfaceRules7)
    if (auto* line = dynamic_cast<KFbxLine*>(object)) return ReadLine(line);
  if (rules != eSurfaceRules7)
    if (auto* subdiv = dynamic_cast<KFbxSubdiv*>(object)) return ReadSubdiv(subdiv);
  return false;
}

// The hooks hand the layer and rigging work back to this reader, so the shared content code needs
// no knowledge of who runs it. They capture this and live only for the call below.
bool KFbx7ReaderImpl::ReadSurfaceObject(KFbxObject* object) {
  SurfaceHooks hooks;
  hooks.layers = [this](KFbxGeometryBase* geometry) { ReadLayers(geometry); };
  hooks.rigging = [this](KFbxGeometry* geometry) {
    ReadGeometryLinks(geometry);
    ReadGeometryShapes(geometry);
  };
  return ReadSurfaceContent(object, eSurfaceRules7, hooks);
}

// The content code runs on the object from LegacyFields, while the hooks lead back to this FBX 6
// reader. The FBX 6 rules allow surplus knots in a nurb and admit subdivisions in place of lines.
bool KFbx6ReaderImpl::ReadSurfaceObject6(KFbxObject* object) {
  KFbx7ReaderImpl::SurfaceHooks hooks;
  hooks.layers = [this](KFbxGeometryBase* geometry) { ReadLayerElements(geometry); };
  hooks.rigging = [this](KFbxGeometry* geometry) { ReadGeometryRigging(geometry); };
  return LegacyFields().ReadSurfaceContent(object, KFbx7ReaderImpl::eSurfaceRules6, hooks);
}
