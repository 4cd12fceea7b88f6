// CsgKernel: the command and widget items 15000500 to 15000644. Each widget
// bound to one of these ids asks FillWidgetItemState for its look and sends
// its value to ExecuteWidgetItem. Nothing is kept between calls: every answer
// is read from the kernel's settings, the selections of the current database
// and the scene's current view at the moment of the call.
#include "kernel/scenegraph/CsgKernel.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnMaterial.h"
#include "database/elements/CdnShot.h"
#include "framework/CdnDataControl.h"
#include "framework/CdnMessageServer.h"
#include "imaging/model/CdnImage.h"
#include "kernel/main/CdnKernel.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/drawing/CdnOpenGLExtention.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "kernel/scenegraph/CsgKernelScene_Itf.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/meshes/CsgRuler.h"
#include "scenegraph/nodes/CsgNotifiers.h"
#include "scenegraph/nodes/CsgScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kItemDegrees = 57.29577951308232;
constexpr double kItemRadians = 0.017453292519943295;
constexpr int kMaterialsSelectionMode = 128;
constexpr std::int32_t kVirtualTourKind = 5;

// Every refresh list of the handlers is a list of item ids.
using ItemIds = std::initializer_list<std::int32_t>;

CdnString ItemText(const char* text) { return CdnString::FromUtf8(text); }

CdnString ItemFormat(const char* format, double a, double b = 0) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return ItemText(buffer);
}

CdnString ItemFormatInt(const char* format, int a, int b = 0) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return ItemText(buffer);
}

void AddEntries(CdnDataControl& record, std::initializer_list<std::pair<std::int32_t, const char*>> entries) {
  for (const auto& [value, text] : entries)
    record.SetNamedString(value, ItemText(text));
}

// The answered mark alone (the widget keeps what it shows, but the item is
// known).
void MarkAnswered(CdnDataControl& record) { record.SetUnanswered(false); }

std::vector<CdnEntity*> ItemSelectedEntities(CdnDatabase* db) {
  std::vector<CdnEntity*> out;
  if (!db) return out;
  for (auto it = db->GetSelection(4); !it.IsDone(); it.Next())
    if (CdnEntity* e = db->GetEntity(it.Current())) out.push_back(e);
  return out;
}

std::vector<CdnMaterial*> ItemSelectedMaterials(CdnDatabase* db) {
  std::vector<CdnMaterial*> out;
  if (!db) return out;
  for (auto it = db->GetSelection(13); !it.IsDone(); it.Next())
    if (CdnMaterial* m = db->GetMaterial(it.Current())) out.push_back(m);
  return out;
}

CsgFileTexture* FileTextureOf(CsgTexturableColorMaterial* material) {
  if (!material || !material->GetTexturableColor().HasTexture()) return nullptr;
  return dynamic_cast<CsgFileTexture*>(material->GetTexturableColor().GetTexture());
}

// Area factors of the distance units (single precision, as shown).
float AreaFactor(int unit) {
  switch (unit) {
    case 0: return 1000000.0f;
    case 1: return 10000.0f;
    case 3: return 1.0000001111620804e-06f;
    case 4: return 1550.004638671875f;
    case 5: return 10.763910293579102f;
    case 6: return 3.861041193431447e-07f;
    default: return 1.0f;
  }
}

const char* UnitName(int unit) {
  static const char* const names[] = {"mm", "cm", "m", "km", "inches", "feet", "miles", "rad", "deg", "gr"};
  return unit >= 0 && unit <= 9 ? names[unit] : "m";
}

double AngleFactor(int unit) {
  if (unit == 8) return kItemDegrees;
  if (unit == 9) return 63.66197723675813;
  return 1.0;
}

// The per-call view of the selections and the scene.
struct ItemContext {
  CdnDatabase* db = nullptr;
  CsgScene* scene = nullptr;
  std::vector<CdnEntity*> entities;
  std::vector<CdnMaterial*> materials;
  CsgTexturableColorMaterial* material = nullptr;
  int distanceUnit = 2;
  int angleUnit = 8;
};

}  // namespace

// --------------------------------------------------------------- estimate

void CsgKernel::EstimateTextureSize(int& width, int& height) const {
  const CsgTextureExtractionOptions& options = m_workingOptions;
  const double n = static_cast<double>(m_estimatedTexels);
  const double aspect = m_committedOptions.GetAspect();
  double s = 0;
  bool sized = true;
  switch (options.GetSizeMode()) {
    case 0: s = std::sqrt(n) * 0.5; break;
    case 1: s = std::sqrt(n) * options.GetPercentage() / 100.0; break;
    case 3: s = options.GetSquareSize(); break;
    case 4: s = options.GetDensity() * options.GetDensityScale(); break;
    default: sized = false;
  }
  width = height = 1;
  if (sized) {
    width = static_cast<int>(std::trunc(s * aspect));
    height = static_cast<int>(std::trunc(s));
    if (width == 0) width = 1;
    if (height == 0) height = 1;
  }
  const CdnPreferences* preferences = GetPreferences();
  const int preferred = preferences ? preferences->GetMaxExtractTextureSize() : 2048;
  const int gl = m_glMaxTextureSize > 0 ? m_glMaxTextureSize : CdnOpenGLExtention::CurrentMaxTextureSize();
  // An OpenGL limit not yet probed leaves the preference alone.
  const int limit = gl > 0 ? std::min(preferred, gl) : preferred;
  if (width > limit) {
    height = static_cast<int>(std::trunc(static_cast<double>(limit) / width * height));
    width = limit;
  }
  if (height > limit) {
    width = static_cast<int>(std::trunc(static_cast<double>(limit) / height * width));
    height = limit;
  }
}

// ------------------------------------------------------------------ state

void CsgKernel::FillWidgetItemState(CdnDataControl& record) {
  const std::int32_t id = record.GetCommandId();
  ItemContext c;
  c.db = GetDatabase();
  c.scene = m_scene ? m_scene->GetGraphScene() : nullptr;
  c.entities = ItemSelectedEntities(c.db);
  c.materials = ItemSelectedMaterials(c.db);
  if (!c.materials.empty()) c.material = dynamic_cast<CsgTexturableColorMaterial*>(c.materials.front());
  if (const CdnPreferences* p = GetPreferences()) {
    c.distanceUnit = p->GetDistMeasurementUnits();
    c.angleUnit = p->GetAngleMeasurementUnits();
  }
  CdnEntity* single = c.entities.size() == 1 ? c.entities.front() : nullptr;
  const double distanceFactor = ToDisplayFactor(c.distanceUnit);

  // Materials.
  if (id >= 15000504 && id <= 15000521) {
    const bool textured = c.material && c.material->GetTexturableColor().HasTexture();
    CsgFileTexture* fileTexture = textured ? FileTextureOf(c.material) : nullptr;
    const bool needsMaterial = (id <= 15000516) || id == 15000521;
    if (needsMaterial && !c.material) return;
    switch (id) {
      case 15000504: record.SetText(c.material->GetName()); return;
      case 15000505: {
        const CdnColor colour = c.material->GetTexturableColor().GetColor();
        record.SetColour(colour);
        record.SetVisible(!textured);
        return;
      }
      case 15000506:
      case 15000507: {
        const bool transparency = id == 15000506;
        auto valueOf = [&](const CsgTexturableColorMaterial* m) {
          return transparency ? m->GetTransparency() : m->GetExposure();
        };
        const double value = valueOf(c.material);
        bool same = true;
        for (CdnMaterial* m : c.materials)
          if (auto* t = dynamic_cast<CsgTexturableColorMaterial*>(m)) same = same && valueOf(t) == value;
        record.SetDoubleValue(value);
        record.SetVisible(same);
        if (record.WantsRange()) {
          if (transparency)
            record.SetDoubleRange(0, 1);
          else
            record.SetDoubleRange(-100, 100);
        }
        return;
      }
      case 15000508:
      case 15000509: {
        MarkAnswered(record);
        record.SetVisible(textured);
        bool enabled = true;
        if (id == 15000509) {
          enabled = fileTexture && fileTexture->GetFileName() == GetTextureSnapshotPath(c.material);
        }
        record.SetEnabled(enabled);
        return;
      }
      case 15000510:
      case 15000511:
      case 15000521: {
        if (c.materials.size() > 1) {
          MarkAnswered(record);
          record.SetVisible(false);
          return;
        }
        CdnImage* image = fileTexture ? fileTexture->GetImage() : nullptr;
        CdnString text;
        if (image && id == 15000510) text = ItemFormatInt("Width: %d", image->GetWidth());
        if (image && id == 15000511) text = ItemFormatInt("Height: %d", image->GetHeight());
        if (image && id == 15000521)
          text = ItemFormatInt("Pixel Format : %d-%d", image->GetChannelCount(), image->GetBitsPerChannel());
        record.SetText(text);
        record.SetVisible(true);
        return;
      }
      case 15000512:
        record.SetIntValue(c.material->GetId());
        if (textured) record.SetVisible(true);
        return;
      case 15000513:
        record.SetEnabled(true);
        record.SetChoice(m_faceGroupChoice);
        return;
      case 15000514: {
        record.SetEnabled(true);
        record.ResetNamedValues();
        if (!c.scene) return;
        std::vector<CsgMesh*> meshes;
        c.scene->CollectMeshesWithMaterial(c.material, meshes);
        for (std::size_t i = 0; i < meshes.size(); ++i)
          record.SetNamedString(static_cast<std::int32_t>(i), meshes[i]->GetName());
        return;
      }
      case 15000515:
        record.SetEnabled(true);
        if (c.scene && c.scene->GetCurrentChoice() != -1) m_meshChoice = c.scene->GetCurrentChoice();
        record.SetChoice(m_meshChoice);
        return;
      case 15000516: {
        record.SetEnabled(true);
        record.ResetNamedValues();
        if (CsgMaterialMgr* manager = GetMaterialMgr()) {
          const CdnCollection<CsgMappingGroup*> groups = manager->GetMappingGroupsOfMaterial(c.material->GetId());
          for (CsgMappingGroup* g : groups.Values())
            record.SetNamedString(g->GetId(), ItemFormatInt("FaceGroup_%d", g->GetId()));
        }
        return;
      }
      case 15000517:
        record.SetEnabled(true);
        record.SetChoice(m_materialChoice);
        return;
      case 15000518: {
        record.SetEnabled(true);
        record.ResetNamedValues();
        if (!c.db) return;
        std::int32_t index = 0;
        for (auto it = c.db->GetMaterialIterator(); !it.IsDone(); it.Next())
          if (auto* m = dynamic_cast<CsgTexturableColorMaterial*>(it.Current()))
            record.SetNamedString(index++, m->GetName());
        return;
      }
      case 15000519: record.SetChecked(m_materialOptionA); return;
      case 15000520: record.SetChecked(m_materialOptionB); return;
      default: return;
    }
  }

  CsgTextureExtractionOptions& options = m_workingOptions;
  switch (id) {
    // Texture extraction.
    case 15000523: record.SetIntValue(m_textureQuality); return;
    case 15000524:
      if (record.WantsRange()) record.SetIntRange(1, 99);
      record.SetIntValue(m_textureQuality);
      return;
    case 15000525: record.SetChoice(options.GetWeightingChoice()); return;
    case 15000526: record.SetChecked(options.GetLastFlag()); return;
    case 15000527: record.SetChecked(options.GetFourthFlag()); return;
    case 15000528:
      if (!m_thirdOptionEnabled) {
        MarkAnswered(record);
        record.SetVisible(false);
        return;
      }
      record.SetChecked(options.GetFifthFlag());
      return;
    case 15000529: record.SetChoice(options.GetFirstChoice()); return;
    case 15000530:
      if (record.WantsRange()) record.SetIntRange(1, 10000);
      record.SetVisible(options.GetSizeMode() == 3);
      if (options.GetSizeMode() == 3) record.SetIntValue(options.GetSquareSize());
      return;
    case 15000531: {
      const int mode = options.GetSizeMode();
      const char* text = mode == 3   ? "Square Size in pixels:"
                         : mode == 4 ? "pixels in dist unit:"
                         : mode == 1 ? "% of size estimation:"
                                     : nullptr;
      MarkAnswered(record);
      record.SetVisible(text != nullptr);
      if (text) record.SetText(ItemText(text));
      return;
    }
    case 15000532: record.SetChoice(options.GetSizeMode()); return;
    case 15000533: AddEntries(record, {{1, "Best"}, {3, "Custom"}, {4, "Density"}}); return;
    case 15000534: AddEntries(record, {{0, "List"}, {1, "Thumbnails"}}); return;
    case 15000535: AddEntries(record, {{2, "Area Weighted"}, {0, "Vertex Weighted"}, {1, "Use all shots "}}); return;
    case 15000536: AddEntries(record, {{0, "Smart"}, {1, "Linear"}, {2, "PSD (manual)"}}); return;
    case 15000537: record.SetChoice(m_blendingChoice); return;
    case 15000538: {
      int width = 1, height = 1;
      EstimateTextureSize(width, height);
      record.SetEnabled(true);
      record.SetText(ItemFormatInt("%dx%d\tpixels", width, height));
      return;
    }
    case 15000543: record.SetChecked(options.GetSecondFlag()); return;
    case 15000544: record.SetChecked(options.GetThirdFlag()); return;
    case 15000636:
    case 15000637: {
      const bool percentage = id == 15000636;
      if (record.WantsRange()) {
        record.SetIntRange(1, percentage ? 100 : 1000);
        record.SetIntValue(percentage ? options.GetPercentage() : options.GetDensity());
      }
      const bool shown = options.GetSizeMode() == (percentage ? 1 : 4);
      record.SetVisible(shown);
      if (shown) record.SetIntValue(percentage ? options.GetPercentage() : options.GetDensity());
      return;
    }

    // Texture size and projection.
    case 15000539:
      AddEntries(record,
                 {{1, "32"}, {2, "64"}, {3, "128"}, {4, "256"}, {5, "512"}, {6, "1024"}, {7, "2048"}, {8, "Custom"}});
      return;
    case 15000540: record.SetChoice(m_textureSizeIndex); return;
    case 15000541:
    case 15000542:
      record.SetIntValue(id == 15000541 ? m_textureWidth : m_textureHeight);
      record.SetEnabled(m_textureSizeIndex == 8);
      return;
    case 15000545:
      if (single) m_textureName = CdnString(single->GetName().Text() + u"_TX");
      record.SetText(m_textureName);
      return;
    case 15000546: AddEntries(record, {{1, "Planar"}, {2, "Cubical"}, {3, "Cylindrical"}, {4, "Spherical"}}); return;
    case 15000547: record.SetChoice(m_projectionType); return;
    case 15000548:
      AddEntries(record, {{1, "Default"},
                          {2, " Z axis"},
                          {3, " Y axis"},
                          {4, " X axis"},
                          {5, "-Z axis"},
                          {6, "-Y axis"},
                          {7, "-X axis"}});
      return;
    case 15000549: record.SetChoice(m_projectionAxis); return;

    // Cameras.
    case 15000501:
      if (auto* camera = dynamic_cast<CsgCamera*>(single)) {
        record.SetEnabled(true);
        record.SetDoubleValue(CsgFocalLengthOfWindow(*camera, 24.0));
      }
      return;
    case 15000502: {
      if (c.db && c.db->GetDocumentKind() == kVirtualTourKind) {
        MarkAnswered(record);
        record.SetVisible(false);
        return;
      }
      if (auto* camera = dynamic_cast<CsgCamera*>(single)) {
        record.SetEnabled(true);
        record.SetDoubleValue(camera->GetImagePlaneDistance());
        record.SetVisible(true);
        return;
      }
      auto* first = c.entities.empty() ? nullptr : dynamic_cast<CsgCamera*>(c.entities.front());
      if (!first) return;
      bool same = true;
      for (CdnEntity* e : c.entities) {
        auto* camera = dynamic_cast<CsgCamera*>(e);
        same = same && camera && camera->GetImagePlaneDistance() == first->GetImagePlaneDistance();
      }
      MarkAnswered(record);
      record.SetVisible(same);
      if (same) {
        record.SetEnabled(true);
        record.SetDoubleValue(first->GetImagePlaneDistance());
      }
      return;
    }
    case 15000550:
    case 15000551:
    case 15000552:
    case 15000553:
    case 15000554:
    case 15000555:
      if (auto* camera = dynamic_cast<CsgCamera*>(single)) {
        const bool position = id <= 15000552;
        const int k = position ? id - 15000550 : id - 15000553;
        const CsgTransformParams& t = camera->GetTransform();
        record.SetDoubleValue(position ? t.GetTranslation()[k] : t.GetRotation()[k] * kItemDegrees);
        record.SetReadOnly(false);
      }
      return;
    case 15000556: {
      CdnEntity* named = dynamic_cast<CsgCamera*>(single) ? single : nullptr;
      if (!named && !c.entities.empty() && dynamic_cast<CsgCamera*>(c.entities.front())) named = c.entities.front();
      if (named) {
        record.SetText(named->GetName());
        record.SetReadOnly(false);
      }
      return;
    }
    default: break;
  }

  // Rulers.
  if (id >= 15000557 && id <= 15000570) {
    if (c.entities.size() > 1) {
      MarkAnswered(record);
      if (id != 15000557) {
        record.SetVisible(false);
        return;
      }
      record.SetVisible(true);
      for (CdnEntity* e : c.entities)
        if (dynamic_cast<CsgRuler*>(e)) record.SetText(e->GetName());
      return;
    }
    if (!single) return;
    auto* distance = dynamic_cast<CsgDistanceRuler*>(single);
    auto* angle = dynamic_cast<CsgAngleRuler*>(single);
    MarkAnswered(record);
    record.SetVisible(true);
    if (id == 15000557) {
      if (distance || angle) {
        record.SetText(single->GetName());
        record.SetReadOnly(false);
      }
      return;
    }
    if (angle) {
      if (id == 15000564) {
        record.SetEnabled(true);
        record.SetText(ItemText(UnitName(c.angleUnit)));
        record.SetReadOnly(true);
      } else if (id == 15000565) {
        record.SetDoubleValue(angle->GetAngle() * AngleFactor(c.angleUnit));
        record.SetReadOnly(true);
      }
      return;
    }
    if (!distance) return;
    if (id >= 15000558 && id <= 15000563) {
      const CsgRuler::Vec p =
          distance->PointToWorld(id <= 15000560 ? distance->GetFirstPoint() : distance->GetSecondPoint());
      record.SetDoubleValue(p[(id - 15000558) % 3]);
    } else if (id == 15000566) {
      record.SetDoubleValue(distance->GetDistance() * distanceFactor);
      record.SetReadOnly(true);
    } else if (id == 15000567) {
      record.SetText(ItemText(UnitName(c.distanceUnit)));
      record.SetReadOnly(true);
    } else if (id >= 15000568) {
      const double extent = id == 15000568   ? distance->GetExtentX()
                            : id == 15000569 ? distance->GetExtentY()
                                             : distance->GetExtentZ();
      record.SetDoubleValue(extent * distanceFactor);
      record.SetReadOnly(true);
    }
    return;
  }

  CsgWorldSpace* ws = dynamic_cast<CsgWorldSpace*>(m_worldSpace);
  switch (id) {
    // Entities.
    case 15000571: {
      CdnEntity* shown = single ? single : (c.entities.empty() ? nullptr : c.entities.front());
      if (!shown) return;
      if (auto* locator = dynamic_cast<CsgLocator*>(shown))
        record.SetText(locator->GetLabel());
      else
        record.SetText(shown->GetName());
      return;
    }
    case 15000572: {
      if (!single || dynamic_cast<CsgWorldSpace*>(single)) {
        MarkAnswered(record);
        record.SetVisible(false);
        return;
      }
      int count = -1;
      const char* noun = "face";
      if (auto* mesh = dynamic_cast<CsgMesh*>(single)) {
        count = mesh->GetFaceCount();
      } else if (auto* group = dynamic_cast<CsgGroup*>(single)) {
        count = group->GetChildCount();
        noun = "child";
      }
      if (count < 0) return;
      record.SetVisible(true);
      if (count == 0) {
        record.SetText(ItemText("NO face"));
        return;
      }
      std::string text = std::to_string(count) + " " + noun;
      if (count > 1) text += "s";
      record.SetText(ItemText(text.c_str()));
      return;
    }

    // World space.
    case 15000573:
      if (ws) {
        record.SetEnabled(true);
        record.SetDoubleValue(ToDisplayUnits(ws->GetReferenceDistance()));
      } else {
        record.SetEnabled(false);
        record.SetDoubleValue(1);
      }
      return;
    case 15000574: record.SetText(ItemText("Distance :")); return;
    case 15000575:
    case 15000576:
    case 15000577:
    case 15000578: {
      bool on = false;
      if (ws) {
        const bool distancesDiffer = ws->GetReferenceDistance() != ws->GetValidatedDistance();
        if (id == 15000575) on = ws->IsValid(c.db, nullptr);
        if (id == 15000576) on = !(ws->GetTransform() == CsgTransformParams()) || distancesDiffer;
        if (id == 15000577)
          on = (ws->HasScale() || (c.db && c.db->GetDocumentKind() == kVirtualTourKind)) && distancesDiffer;
        if (id == 15000578) on = distancesDiffer;
      }
      record.SetEnabled(on);
      if (on) record.SetChecked(true);
      MarkAnswered(record);
      return;
    }

    // Show and hide.
    case 15000579:
    case 15000580: {
      const int mode = m_scene ? m_scene->GetSelectionMode() : 16;
      std::int32_t text = 15100102;
      if (id == 15000579) {
        bool anyHidden = false;
        for (CdnEntity* e : c.entities)
          if (auto* node = dynamic_cast<CsgTransformed*>(e); node && node->IsHideable() && !node->IsShown())
            anyHidden = true;
        auto* last = c.entities.empty() ? nullptr : dynamic_cast<CsgTransformed*>(c.entities.back());
        text = anyHidden && last && last->IsHideable() ? 15100101 : 15100100;
      }
      record.SetText(CdnMessageServer::Instance().GetMessage(text));
      record.SetEnabled(mode != kMaterialsSelectionMode);
      return;
    }
    case 15000581:
      record.SetEnabled(true);
      MarkAnswered(record);
      return;

    // Snapshot.
    case 15000582:
      record.SetEnabled(true);
      record.SetText(m_snapshotFileName);
      return;
    case 15000583:
      record.SetEnabled(true);
      record.SetIntValue(m_snapshotWidth);
      return;
    case 15000584:
      record.SetEnabled(true);
      record.SetIntValue(m_snapshotHeight);
      return;
    default: break;
  }

  // View display.
  if (id >= 15000586 && id <= 15000633) {
    CsgDrawContext* ctx = c.scene ? c.scene->GetCurrentDrawContext() : nullptr;
    if (!ctx) return;
    CsgCamera* camera = ctx->GetCamera();
    const bool objects = ctx->GetDraw3dObjects();
    auto check = [&](bool checked, std::optional<bool> enabled = std::nullopt) {
      record.SetChecked(checked);
      if (enabled) record.SetEnabled(*enabled);
    };
    switch (id) {
      case 15000586:
        record.SetEnabled(ctx->GetUseAlpha() && ctx->GetDrawBackgroundImage());
        if (record.WantsRange()) record.SetIntRange(0, 100);
        record.SetIntValue(ctx->GetAlphaLevel());
        return;
      case 15000587:
        record.SetEnabled(ctx->GetUseAlpha() && ctx->GetDrawingMode() == 2);
        record.SetText(ItemText("Level"));
        return;
      case 15000588: check(ctx->GetUseAlpha(), ctx->GetDrawingMode() == 2); return;
      case 15000589: check(objects); return;
      case 15000590: check(ctx->GetBackFaceCulling(), objects); return;
      case 15000591: check(ctx->GetDrawNormals(), objects); return;
      case 15000592: check(ctx->GetDrawSmartEdges(), objects); return;
      case 15000593: check(ctx->GetDrawLocators()); return;
      case 15000594: check(ctx->GetDrawManualLocators(), ctx->GetDrawLocators()); return;
      case 15000595: check(ctx->GetDrawLocatorLabels(), ctx->GetDrawLocators()); return;
      case 15000596: check(ctx->GetDrawAutoLocators(), ctx->GetDrawLocators()); return;
      case 15000597: check(ctx->GetDrawBackgroundImage()); return;
      case 15000598: check(ctx->GetDrawCameras()); return;
      case 15000599: check(ctx->GetDrawGuidingLines()); return;
      case 15000600: record.SetChoice(ctx->GetDrawingMode()); return;
      case 15000601: check(ctx->GetDrawingMode() == 0 && ctx->GetDrawTextures(), objects); return;
      case 15000602: check(ctx->GetDrawingMode() == 3 && ctx->GetDrawTextures(), objects); return;
      case 15000603: check(ctx->GetDrawingMode() == 2 && ctx->GetDrawTextures(), objects); return;
      case 15000604: check(ctx->GetDrawTextures(), ctx->GetDrawingMode() == 2); return;
      case 15000605: check(ctx->GetDrawSplats()); return;
      case 15000606: check(ctx->GetDrawGrid()); return;
      case 15000607: check(ctx->GetDrawDimensions()); return;
      case 15000609: record.SetChecked(ctx->GetAntiAliasing()); return;
      case 15000610: record.SetChoice(ctx->GetCullFaceChoice()); return;
      case 15000611: AddEntries(record, {{0, "Cull Back faces"}, {1, "Cull Front faces"}}); return;
      case 15000612: record.SetChoice(ctx->GetPolygonModeChoice()); return;
      case 15000613: AddEntries(record, {{0, "Back and Front"}, {1, "Front Fill"}, {2, "Back Fill"}}); return;
      case 15000614: record.SetChoice(ctx->GetLightModelChoice()); return;
      case 15000615: AddEntries(record, {{0, "Light only front faces"}, {1, "Light both faces"}}); return;
      case 15000616: record.SetChoice(ctx->GetBlendSourceFactor()); return;
      case 15000617:
        AddEntries(record, {{0, "GL_ZERO"},
                            {1, "GL_ONE"},
                            {2, "GL_DST_COLOR"},
                            {3, "GL_ONE_MINUS_DST_COLOR"},
                            {4, "GL_SRC_ALPHA"},
                            {5, "GL_ONE_MINUS_SRC_ALPHA"},
                            {6, "GL_DST_ALPHA"},
                            {7, "GL_ONE_MINUS_DST_ALPHA"},
                            {8, "GL_SRC_ALPHA_SATURATE"}});
        return;
      case 15000618: record.SetChoice(ctx->GetBlendDestinationFactor()); return;
      case 15000619:
        AddEntries(record, {{0, "GL_ZERO"},
                            {1, "GL_ONE"},
                            {2, "GL_SRC_COLOR"},
                            {3, "GL_ONE_MINUS_SRC_COLOR"},
                            {4, "GL_SRC_ALPHA"},
                            {5, "GL_ONE_MINUS_SRC_ALPHA"},
                            {6, "GL_DST_ALPHA"},
                            {7, "GL_SRC_ALPHA_SATURATE"}});
        return;
      case 15000620: record.SetChecked(!CsgDrawContext::GetPickNearest()); return;
      case 15000621: record.SetChecked(CsgDrawContext::GetApplyToAllViews()); return;
      case 15000622:
        if (camera) record.SetDoubleValue(camera->GetFieldOfView());
        return;
      case 15000626:
      case 15000627:
      case 15000628:
        if (camera) record.SetDoubleValue(camera->GetTransform().GetRotation()[id - 15000626] * kItemDegrees);
        return;
      case 15000629:
        if (camera) record.SetDoubleValue(camera->GetTargetDistance());
        return;
      case 15000630: record.SetDoubleValue(ctx->GetExpoLevel()); return;
      case 15000631:
        record.SetEnabled(ctx->GetDrawBackgroundImage());
        if (camera) record.SetIntValue(static_cast<std::int32_t>(std::trunc(camera->GetImagePlaneDistance())));
        return;
      case 15000632:
        record.SetEnabled(objects);
        if (record.WantsRange()) record.SetIntRange(0, 100);
        record.SetIntValue(ctx->GetMeshesBlend());
        return;
      case 15000633: record.SetChecked(ctx->GetDrawAnimationPath()); return;
      default: return;
    }
  }

  // Mapping groups.
  if (id >= 15000638 && id <= 15000644) {
    if (id == 15000644) {
      MarkAnswered(record);
      record.SetVisible(true);
      record.SetEnabled(true);
      return;
    }
    if (!c.scene || !c.db) return;
    std::vector<CdnMappingGroup*> groups;
    c.scene->GetMappingGroupsToEdit(groups);
    CdnMappingGroup* current = c.db->GetMappingGroup(c.scene->GetFirstMappingGroupToEdit());
    if (!current) return;
    const int unit = c.distanceUnit;
    switch (id) {
      case 15000638: record.SetText(current->GetName()); return;
      case 15000639:
      case 15000640: {
        // The first parameter is the one CsgCreateMappingGroupAction stores
        // as the u/v ratio, the second the v scale.
        auto value = [&](const CdnMappingGroup* g) {
          return id == 15000639 ? g->GetUVRatio() * g->GetVScale() : g->GetUVRatio();
        };
        bool same = true;
        for (const CdnMappingGroup* g : groups)
          same = same && value(g) == value(current);
        MarkAnswered(record);
        record.SetVisible(groups.size() == 1 || same);
        if (groups.size() == 1 || same)
          record.SetText(ItemFormat("%f", static_cast<float>(value(current) / AreaFactor(unit))));
        return;
      }
      case 15000641:
      case 15000642: {
        MarkAnswered(record);
        if (groups.size() > 1) {
          record.SetVisible(false);
          return;
        }
        record.SetVisible(true);
        if (id == 15000641) {
          CdnMaterial* material =
              current->GetMaterialId() == -1 ? nullptr : c.db->GetMaterial(current->GetMaterialId());
          record.SetText(material ? material->GetName() : ItemText("None"));
        } else {
          CdnEntity* mesh = c.db->GetEntity(current->GetMeshId());
          record.SetText(mesh ? mesh->GetName() : CdnString());
        }
        return;
      }
      case 15000643:
        MarkAnswered(record);
        record.SetVisible(true);
        record.SetEnabled(current->GetMaterialId() != -1);
        return;
      default: return;
    }
  }
}

// -------------------------------------------------------------- execution

void CsgKernel::ExecuteWidgetItem(CdnDataControl& record) {
  const std::int32_t id = record.GetCommandId();
  CdnDatabase* db = GetDatabase();
  CsgScene* scene = m_scene ? m_scene->GetGraphScene() : nullptr;
  const std::vector<CdnEntity*> entities = ItemSelectedEntities(db);
  const std::vector<CdnMaterial*> materials = ItemSelectedMaterials(db);
  auto* material = materials.empty() ? nullptr : dynamic_cast<CsgTexturableColorMaterial*>(materials.front());
  CdnEntity* first = entities.empty() ? nullptr : entities.front();
  auto refresh = [this](ItemIds ids) {
    for (std::int32_t item : ids)
      RefreshItem(item);
  };
  auto redraw = [scene] {
    if (scene) scene->RedrawViews();
  };
  CsgTextureExtractionOptions& options = m_workingOptions;

  // Materials.
  if (id >= 15000504 && id <= 15000516) {
    if (!material) return;
    switch (id) {
      case 15000504: {
        std::vector<CdnMaterial*> renamed;
        for (CdnMaterial* m : materials)
          if (dynamic_cast<CsgTexturableColorMaterial*>(m)) renamed.push_back(m);
        const bool grouped = renamed.size() > 1;
        if (grouped) BeginActionGroup(ItemText("Change labels"));
        for (CdnMaterial* m : renamed)
          NameElement(m->GetId(), record.GetText());
        if (grouped) EndActionGroup();
        return;
      }
      case 15000505: {
        const CdnDataColour& colour = record.GetColour();
        // The packed form of the material colours: 0xRRGGBB.
        material->SetColor((std::int32_t(colour.red) << 16) | (std::int32_t(colour.green) << 8) | colour.blue);
        material->SetFacesChanged(true);
        if (db) db->NotifyChanged(true);
        redraw();
        return;
      }
      case 15000506: {
        const double value = record.GetDoubleValue();
        const double clamped = std::clamp(value, 0.0, 1.0);
        if (clamped != value) RefreshItem(15000506);
        material->SetTransparency(clamped);
        material->SetFacesChanged(true);
        if (db) db->NotifyChanged(true);
        redraw();
        return;
      }
      case 15000507:
        material->SetExposure(record.GetDoubleValue());
        material->SetFacesChanged(true);
        if (db) db->NotifyChanged(true);
        redraw();
        return;
      case 15000508:
        if (scene) scene->OnCommandHook();
        return;
      case 15000509:
        if (scene) scene->ReloadSelectedTextures();
        return;
      case 15000513: m_faceGroupChoice = record.GetIntValue(); return;
      case 15000515:
        m_meshChoice = record.GetIntValue();
        if (scene) scene->SetCurrentChoice(record.GetIntValue());
        return;
      default: return;
    }
  }

  switch (id) {
    case 15000517: m_materialChoice = record.GetIntValue(); return;
    case 15000519: m_materialOptionA = record.IsChecked(); return;
    case 15000520: m_materialOptionB = record.IsChecked(); return;

    // Texture extraction.
    case 15000523:
    case 15000524:
      m_textureQuality = std::clamp(record.GetIntValue(), 1, 99);
      if (id == 15000523) refresh({15000523, 15000524});
      if (id == 15000524) refresh({15000523});
      return;
    case 15000525:
      options.SetWeightingChoice(record.GetIntValue());
      refresh({15000525});
      return;
    case 15000526: options.SetLastFlag(record.IsChecked()); return;
    case 15000527: options.SetFourthFlag(record.IsChecked()); return;
    case 15000528: options.SetFifthFlag(record.IsChecked()); return;
    case 15000529:
      options.SetFirstChoice(record.GetIntValue());
      refresh({15000529});
      return;
    case 15000530:
      options.SetSquareSize(record.GetIntValue());
      refresh({15000538});
      return;
    case 15000532:
      options.SetSizeMode(record.GetIntValue());
      refresh({15000531, 15000637, 15000636, 15000530, 15000538});
      return;
    case 15000537: m_blendingChoice = record.GetIntValue(); return;
    case 15000543: options.SetSecondFlag(record.IsChecked()); return;
    case 15000544: options.SetThirdFlag(record.IsChecked()); return;
    case 15000636:
      options.SetPercentage(record.GetIntValue());
      refresh({15000538});
      return;
    case 15000637:
      options.SetDensity(record.GetIntValue());
      refresh({15000538});
      return;

    // Texture size and projection.
    case 15000540:
      m_textureSizeIndex = record.GetIntValue();
      if (m_textureSizeIndex != 8)
        m_textureWidth = m_textureHeight = static_cast<int>(std::pow(2.0, m_textureSizeIndex + 4));
      refresh({15000541, 15000542});
      return;
    case 15000541: m_textureWidth = record.GetIntValue(); return;
    case 15000542: m_textureHeight = record.GetIntValue(); return;
    case 15000545: m_textureName = record.GetText(); return;
    case 15000547: m_projectionType = record.GetIntValue(); return;
    case 15000549: m_projectionAxis = record.GetIntValue(); return;

    // Cameras.
    case 15000501:
      if (auto* camera = entities.size() == 1 ? dynamic_cast<CsgCamera*>(first) : nullptr) {
        CsgSetFocalWindow(*camera, std::clamp(record.GetDoubleValue(), 2.0, 200.0), 24.0);
        refresh({15000501});
      }
      return;
    case 15000502: {
      const double value = record.GetDoubleValue();
      for (CdnEntity* e : entities) {
        auto* camera = dynamic_cast<CsgCamera*>(e);
        CdnShot* shot = camera && db ? db->GetShot(camera->GetShotId()) : nullptr;
        if (!shot) continue;
        shot->SetZ(value);
        camera->SetImagePlaneDistance(value);
        CsgShotCamEditor(camera).SetFromShot(*shot);
      }
      redraw();
      return;
    }
    case 15000550:
    case 15000551:
    case 15000552:
    case 15000553:
    case 15000554:
    case 15000555:
      if (auto* camera = entities.size() == 1 ? dynamic_cast<CsgCamera*>(first) : nullptr) {
        CsgTransformParams& t = camera->GetTransform();
        if (id <= 15000552) {
          CdnVect3<double> v = t.GetTranslation();
          v[id - 15000550] = record.GetDoubleValue();
          t.SetTranslation(v);
        } else {
          CdnVect3<double> v = t.GetRotation();
          v[id - 15000553] = record.GetDoubleValue() * kItemRadians;
          t.SetRotation(v);
        }
        refresh({15000635});
      }
      return;
    case 15000556:
      // Each camera its own undo step.
      for (CdnEntity* e : entities)
        if (dynamic_cast<CsgCamera*>(e)) NameElement(e->GetId(), record.GetText());
      return;
    default: break;
  }

  // Rulers.
  if (id >= 15000557 && id <= 15000563) {
    if (entities.size() > 1) {
      if (id == 15000557)
        for (CdnEntity* e : entities)
          if (dynamic_cast<CsgRuler*>(e)) NameElement(e->GetId(), record.GetText());
      return;
    }
    if (entities.size() != 1) return;
    if (id == 15000557) {
      if (dynamic_cast<CsgRuler*>(first)) NameElement(first->GetId(), record.GetText());
      return;
    }
    auto* distance = dynamic_cast<CsgDistanceRuler*>(first);
    if (!distance) return;
    const int axis = (id - 15000558) % 3;
    CsgRuler::Vec world(0, 0, 0);
    world[axis] = record.GetDoubleValue();
    const double local = distance->PointFromWorld(world)[axis];
    using Setter = void (CsgDistanceRuler::*)(double);
    static const Setter setters[] = {&CsgDistanceRuler::SetFirstX,  &CsgDistanceRuler::SetFirstY,
                                     &CsgDistanceRuler::SetFirstZ,  &CsgDistanceRuler::SetSecondX,
                                     &CsgDistanceRuler::SetSecondY, &CsgDistanceRuler::SetSecondZ};
    (distance->*setters[id - 15000558])(local);
    distance->UpdateMeasure();
    refresh({15000566, 15000568, 15000569, 15000570});
    redraw();
    return;
  }

  CsgWorldSpace* ws = dynamic_cast<CsgWorldSpace*>(m_worldSpace);
  switch (id) {
    case 15000571: {
      const bool grouped = entities.size() > 1;
      if (grouped) BeginActionGroup(ItemText("Change labels"));
      for (CdnEntity* e : entities) {
        auto* locator = dynamic_cast<CsgLocator*>(e);
        NameElement(locator ? locator->GetLocatorId() : e->GetId(), record.GetText());
      }
      if (grouped) EndActionGroup();
      return;
    }
    case 15000573:
      if (record.GetDoubleValue() >= 0.001) {
        if (ws) ws->SetReferenceDistance(FromDisplayUnits(record.GetDoubleValue()));
        refresh({15000575, 15000576, 15000577, 15000578});
      }
      refresh({15000573});
      return;
    case 15000575:
    case 15000577:
      if (scene) scene->OnValidateWorldSpace();
      return;
    case 15000576:
    case 15000578:
      if (scene) scene->OnCancelWorldSpace();
      return;

    case 15000579:
    case 15000580:
    case 15000581: {
      std::vector<CsgTransformed*> hideable;
      if (id == 15000579) {
        for (CdnEntity* e : entities)
          if (auto* node = dynamic_cast<CsgTransformed*>(e); node && node->IsHideable()) hideable.push_back(node);
        if (hideable.empty()) return;
        const bool firstShown = hideable.front()->IsShown();
        bool agree = true;
        for (CsgTransformed* node : hideable)
          agree = agree && node->IsShown() == firstShown;
        // Shown nodes are hidden; hidden ones, or any disagreement, show all.
        const bool show = !agree || !firstShown;
        for (CsgTransformed* node : hideable)
          node->SetShown(show);
      } else if (db) {
        for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
          if (auto* node = dynamic_cast<CsgTransformed*>(it.Current()); node && node->IsHideable())
            node->SetShown(id == 15000581 || node->IsSelected());
      }
      CsgShowHideTransformedNotifier shown;
      Publish(&shown);
      return;
    }

    // Snapshot.
    case 15000582:
      m_snapshotFileName = record.GetText();
      refresh({15000582});
      return;
    case 15000583:
      m_snapshotWidth = record.GetIntValue();
      m_snapshotHeight = static_cast<int>(std::trunc(m_snapshotWidth / m_snapshotAspect));
      refresh({15000584});
      return;
    case 15000584:
      m_snapshotHeight = record.GetIntValue();
      m_snapshotWidth = static_cast<int>(std::trunc(m_snapshotAspect * m_snapshotHeight));
      refresh({15000583});
      return;
    default: break;
  }

  // View display.
  if (id >= 15000586 && id <= 15000633) {
    CsgDrawContext* ctx = scene ? scene->GetCurrentDrawContext() : nullptr;
    if (!ctx) return;
    CsgCamera* camera = ctx->GetCamera();
    bool done = true;
    auto modeChange = [&](int mode, ItemIds ids) {
      ctx->SetDrawingMode(mode, true);
      ctx->SetDrawTextures(true);
      refresh(ids);
      scene->InvalidateAll();
    };
    switch (id) {
      case 15000586: ctx->SetAlphaLevel(record.GetIntValue()); break;
      case 15000588:
        ctx->SetUseAlpha(!ctx->GetUseAlpha());
        refresh({15000586, 15000587});
        break;
      case 15000589:
        ctx->SetDraw3dObjects(!ctx->GetDraw3dObjects());
        refresh({15000590, 15000591, 15000592, 15000603, 15000601, 15000602, 15000632});
        break;
      case 15000590:
        ctx->SetBackFaceCulling(!ctx->GetBackFaceCulling());
        if (ctx->GetBackFaceCulling()) {
          CsgDrawContext::SetPickNearest(true);
          refresh({15000620});
        }
        break;
      case 15000591:
        ctx->SetDrawNormals(!ctx->GetDrawNormals());
        refresh({15000591});
        break;
      case 15000592:
        ctx->SetDrawSmartEdges(!ctx->GetDrawSmartEdges());
        refresh({15000592});
        break;
      case 15000593:
        ctx->SetDrawLocators(!ctx->GetDrawLocators());
        refresh({15000595, 15000596, 15000594, 15000593});
        break;
      case 15000594: ctx->SetDrawManualLocators(!ctx->GetDrawManualLocators()); break;
      case 15000595: ctx->SetDrawLocatorLabels(!ctx->GetDrawLocatorLabels()); break;
      case 15000596: ctx->SetDrawAutoLocators(!ctx->GetDrawAutoLocators()); break;
      case 15000597:
        ctx->SetDrawBackgroundImage(!ctx->GetDrawBackgroundImage());
        refresh({15000631, 15000586});
        break;
      case 15000598:
        ctx->SetDrawCameras(!ctx->GetDrawCameras());
        refresh({15000598, 15000631});
        break;
      case 15000599: ctx->SetDrawGuidingLines(!ctx->GetDrawGuidingLines()); break;
      case 15000600:
        ctx->SetDrawingMode(record.GetParameter(), true);
        refresh({15000586, 15000632, 15000587, 15000588, 15000604, 15000600, 15000603, 15000601});
        scene->InvalidateAll();
        break;
      case 15000601:
        modeChange(0, {15000586, 15000632, 15000587, 15000588, 15000603, 15000602, 15000604, 15000600});
        break;
      case 15000602:
        modeChange(3, {15000586, 15000632, 15000587, 15000588, 15000603, 15000601, 15000604, 15000600});
        break;
      case 15000603:
        modeChange(2, {15000586, 15000632, 15000587, 15000588, 15000601, 15000602, 15000604, 15000600});
        break;
      case 15000604:
        ctx->SetDrawTextures(!ctx->GetDrawTextures());
        refresh({15000604});
        break;
      case 15000605:
        ctx->SetDrawSplats(!ctx->GetDrawSplats());
        refresh({15000605});
        break;
      case 15000606:
        ctx->SetDrawGrid(!ctx->GetDrawGrid());
        refresh({15000606});
        break;
      case 15000607: ctx->SetDrawDimensions(!ctx->GetDrawDimensions()); break;
      case 15000609: ctx->SetAntiAliasing(record.IsChecked()); break;
      case 15000610: ctx->SetCullFaceChoice(record.GetIntValue()); break;
      case 15000612: ctx->SetPolygonModeChoice(record.GetIntValue()); break;
      case 15000614: ctx->SetLightModelChoice(record.GetIntValue()); break;
      case 15000616: ctx->SetBlendSourceFactor(record.GetIntValue()); break;
      case 15000618: ctx->SetBlendDestinationFactor(record.GetIntValue()); break;
      case 15000620: {
        const bool wasNearest = CsgDrawContext::GetPickNearest();
        CsgDrawContext::SetPickNearest(!wasNearest);
        if (wasNearest) {
          ctx->SetBackFaceCulling(false);
          refresh({15000590});
        }
        break;
      }
      case 15000621: CsgDrawContext::SetApplyToAllViews(record.IsChecked()); break;
      case 15000622:
        if (camera) camera->SetFieldOfView(record.GetDoubleValue());
        break;
      case 15000626:
      case 15000627:
      case 15000628:
        if (camera) {
          CdnVect3<double> r = camera->GetTransform().GetRotation();
          r[id - 15000626] = record.GetDoubleValue() * kItemRadians;
          camera->GetTransform().SetRotation(r);
        }
        break;
      case 15000630: ctx->SetExpoLevel(static_cast<float>(record.GetDoubleValue())); break;
      case 15000631:
        if (db && record.GetIntValue() > 1)
          for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
            if (auto* calibrated = dynamic_cast<CsgCamera*>(it.Current()); calibrated && calibrated->IsCalibrated())
              calibrated->SetImagePlaneDistance(record.GetIntValue());
        break;
      case 15000632: ctx->SetMeshesBlend(record.GetIntValue()); break;
      case 15000633:
        ctx->SetDrawAnimationPath(!ctx->GetDrawAnimationPath());
        refresh({15000633});
        break;
      default: done = false;
    }
    if (!done) return;
    if (CsgDrawContext::GetApplyToAllViews()) {
      scene->CopyDisplayOptionsToAllViews();
      scene->RedrawViews();
    } else {
      scene->RedrawCurrentView();
    }
    return;
  }

  // Mapping groups.
  if (id >= 15000638 && id <= 15000644) {
    if (!scene || !db) return;
    std::vector<CdnMappingGroup*> groups;
    scene->GetMappingGroupsToEdit(groups);
    CdnMappingGroup* current = db->GetMappingGroup(scene->GetFirstMappingGroupToEdit());
    if (!current) return;
    switch (id) {
      case 15000638:
        for (CdnMappingGroup* g : groups)
          if (auto* group = dynamic_cast<CsgMappingGroup*>(g)) RenameMappingGroup(group, record.GetText());
        refresh({15000638});
        return;
      case 15000643:
        if (current->GetMaterialId() != -1) {
          if (auto* main = dynamic_cast<CdnKernel*>(GetOwningKernel())) main->AddToSelection(current->GetMaterialId());
          redraw();
        }
        refresh({15000643});
        return;
      case 15000644: {
        CdnEntity* mesh = db->GetEntity(current->GetMeshId());
        if (CsgMaterialMgr* manager = GetMaterialMgr()) manager->ClearMappingGroupSelection();
        scene->ClearSelection();
        if (mesh) scene->SelectEntity(mesh, true);
        redraw();
        refresh({15000644});
        return;
      }
      default: return;
    }
  }
}
