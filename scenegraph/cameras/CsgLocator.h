// CsgLocator: the scene node that shows one locator of the project (a 3D
// reference point seen as markers in photographs): a point at the node's
// origin, labelled, drawn and picked one way in free views and another in
// views locked on a shot, where its marker in that shot counts.
//
// Each node keeps the database it was made for; look-ups of its locator
// and markers go there (the node is that database's entity, so the pointer
// lives as long as the node).
#pragma once

#include "imaging/model/CdnPixel.h"
#include "scenegraph/nodes/CsgTransformed.h"

#include <cstdint>

namespace zp {
inline namespace database {
class CdnDatabase;
class CdnLocator;
class CdnMarker;
}  // namespace database
inline namespace scenegraph {

class CsgCamera;

class CsgLocator : public CsgTransformed {
public:
  explicit CsgLocator(CdnDatabase* database);

  void DrawContents(CsgDrawContext* ctx, CsgMaterial* material) override;
  void DrawOverlay(CsgDrawContext* ctx) override;
  bool IsInRect(const CsgPickRect& rect, CsgDrawContext* ctx, int* pickKind,
                std::vector<std::int32_t>* hitSubIds) override;
  bool Pick(const CdnVect2<int>& point, CsgDrawContext* ctx, Vec* hitPoint, int* pickKind,
            std::int32_t* subId) override;
  bool IsPickable() const override { return true; }

  CdnDatabase* GetDatabase() const { return database; }
  std::int32_t GetLocatorId() const { return locatorId; }
  void SetLocatorId(std::int32_t id) { locatorId = id; }
  const CdnColor& GetColor() const { return colour; }
  void SetColor(const CdnColor& c) { colour = c; }

  CdnLocator* GetLocator() const;
  bool IsAutoLocator() const;
  // A computed locator (database kinds 1 and 3): the automatic ones.
  bool IsComputedLocator() const { return IsAutoLocator(); }
  bool IsAutoMatched() const;
  bool GetLocalPoint(Vec& out) const;
  Vec GetLocalOrigin() const { return {0, 0, 0}; }
  CdnString GetLabel() const;
  bool HasMarkers() const;
  int CountMarkers() const;
  CdnMarker* GetMarker(std::int32_t shotId) const;
  CdnMarker* GetMarkerInCamera(const CsgCamera* camera) const;
  bool GetMarkerPoint(Vec& out, const CsgCamera* camera) const;
  bool GetMarkerPointInCamera(Vec& out, const CsgCamera* camera) const;
  void Classify();

  void DrawPoint(CsgDrawContext* ctx);
  void DrawOnShot(CsgDrawContext* ctx, bool selectionPass, CsgMaterial* material);
  void DrawLabel(CsgDrawContext* ctx, bool selectionPass, CsgMaterial* material);

  // Whether a local point lies in front of the context's view camera.
  bool IsInFrontOfCamera(const CsgDrawContext* ctx, const Vec& local) const;

  // The colour new nodes take and the snapping tolerance of panoramic shot
  // picks; the program sets both from the preferences (LocatorColor,
  // SnappingTolerance). Yellow and 10 until then.
  static void SetDefaultColor(const CdnColor& c) { s_defaultColour = c; }
  static const CdnColor& GetDefaultColor() { return s_defaultColour; }
  static void SetSnappingTolerancePreference(int pixels) { s_snappingTolerance = pixels; }
  static int GetSnappingTolerancePreference() { return s_snappingTolerance; }

private:
  CdnDatabase* database;
  std::int32_t locatorId = -1;
  CdnColor colour;

  static CdnColor s_defaultColour;
  static int s_snappingTolerance;
};

}  // namespace scenegraph
}  // namespace zp
