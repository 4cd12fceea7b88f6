// CDWGExporter: the translator of Dnml2Dwg. Turns a prepared scene document
// into a drawing: the meshes as subdivision meshes (the document's own and
// those of the OBJ file beside the output, under the output's title, which
// holds the model a document names by reference), the project's reference
// points of kind 3 as points with a label each, and the scene lines as 3D
// polylines, on the layers
// "Reference Points and Lines" (colour 90) and "Reference Point Labels"
// (colour 223), then saves it as an AC1024 drawing.
#pragma once

#include "translators/base/CGenericTranslator.h"
#include "translators/dwg/PkDbDatabase.h"

#include <array>
#include <string>
#include <vector>

class CDWGExporter : public CGenericTranslator {
public:
  // 0 when the drawing was saved; 1 when it stopped before saving (a layer
  // or a mesh not created, a mesh file beside the output that does not read); 2 when the save failed ("error writing"
  // printed, no file left). What the drawing cannot hold is left out with a warning (GetWarnings): a mesh's faces with
  // fewer than three corners or a corner that is no finite point of the mesh (its points that are not finite go too), a
  // reference point whose position is not finite (with its label), a line with a vertex that is not finite.
  // content.meshes selects the meshes, content.geometry the points and polylines; labels are written either way.
  int Export(zp::CdnmlDocument* document, const CdnString& outputPath, const TranslatorContent& content) override;
  CdnString GetExtension() const override { return CdnString(u".dwg"); }

  // The label height's radius: the largest distance of a positioned locator
  // of set 0 from the first one, at least 1.
  double GetSceneRadius() const;
  // Corners of the positioned locators of set 0; (9999999, ...) and
  // (-9999999, ...) without any.
  void GetLocatorBounds(PkGePoint3d& minimum, PkGePoint3d& maximum) const;
  // Widens the corners by every entity of model space: the vertices of
  // meshes and polylines, points, and labels at their insertion point.
  void WidenByModelSpace(PkDbDatabase& db, PkGePoint3d& minimum, PkGePoint3d& maximum) const;

  static constexpr const char16_t* kModelingLayer = u"Reference Points and Lines";
  static constexpr const char16_t* kLabelLayer = u"Reference Point Labels";
  static constexpr const char16_t* kLabelBlock = u"PointLabel-BLOCK";

private:
  PkStatus CreateLayer(PkDbDatabase& db, const CdnString& name, std::uint16_t color);
  int ExportMesh(PkDbBlockTableRecord* modelSpace, std::size_t object);
  // The meshes of "<output folder>/<output title>.obj" when it is there (its
  // reader's warnings kept); without it, a warning per model the document
  // holds by reference. 1 with the error text set when the file does not
  // read, holds no mesh or a mesh cannot be written.
  int ExportModelFile(PkDbBlockTableRecord* modelSpace);
  void ExportPoints(PkDbBlockTableRecord* modelSpace);
  void ExportLines(PkDbBlockTableRecord* modelSpace);
  void ExportLabels(PkDbDatabase& db);
  PkDbObjectId CreateLabelBlock(PkDbDatabase& db, const PkGePoint3d& origin, double height, double rotation);
  void AddLabel(PkDbDatabase& db, PkDbObjectId block, const PkGePoint3d& point, const CdnString& name,
                const PkGeVector3d& normal);
  // A reference point of set 0 that the drawing shows: kind 3 with a finite
  // position.
  bool IsLabelled(std::size_t i) const;
  // Warns of the reference points of kind 3 whose position is not finite.
  void WarnUnplacedLocators();
};
