// CsgKernel: the command and widget items 15000500 to 15000644. Each widget
// bound to one of these ids asks FillWidgetItemState for its look and sends
// its value to ExecuteWidgetItem. Nothing is kept between calls: every answer
// is read from the kernel's settings, the selections of the current database
// and the scene's current view at the moment of the call.
#include "kernel/scenegraph/CsgKernel.h"

#include "catalog/generated/CatalogIds.h"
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

namespace zp {
// Serves both directions of a widget binding: FillWidgetItemState writes the present look of an
// item into a record, and ExecuteWidgetItem applies the value that a record brings. Both dispatch
// on the command id through range tests mixed with switches, so the numeric order of the item
// constants is part of the logic. The two share the kernel's working options and its texture,
// projection and snapshot members, and EstimateTextureSize derives a pixel size from those
// options. After a change, ExecuteWidgetItem refreshes the items whose look depends on it and,
// where the picture is affected, redraws the views. Renames go through NameElement or
// RenameMappingGroup, while camera, colour and display values are written straight to their
// objects.
inline namespace scenegraph_kernel {

namespace {

// Camera rotations are kept in radians and shown in degrees. Filling multiplies by this factor and
// executing by its inverse below, so 1.5708 is shown as 90 and a typed 90 is stored as 1.5708.
constexpr double kItemDegrees = 57.29577951308232;
constexpr double kItemRadians = 0.017453292519943295;
constexpr int kMaterialsSelectionMode = 128;
// In documents of this kind the camera's image plane distance is hidden, and the scale-changed
// item does not require the world space to have a scale.
constexpr std::int32_t kVirtualTourKind = 5;

// Every refresh list of the handlers is a list of item ids.
using ItemIds = std::initializer_list<std::int32_t>;

CdnString ItemText(const char* text) { return CdnString::FromUtf8(text); }

// The arguments travel as doubles through a variadic call, so the format may only use
// floating-point conversions such as %f. The result is cut at 127 characters, and an unused second
// argument is harmless.
CdnString ItemFormat(const char* format, double a, double b = 0) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return ItemText(buffer);
}

// A separate version for integers, because %d given a double is undefined behaviour in snprintf.
CdnString ItemFormatInt(const char* format, int a, int b = 0) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return ItemText(buffer);
}

// The number of an entry is the value that the matching choice item reports and sets, so it must
// agree with the code that reads the setting. Entries are set in the written order, which need not
// be numeric: the weighting list runs 2, 0, 1.
void AddEntries(CdnDataControl& record, std::initializer_list<std::pair<std::int32_t, const char*>> entries) {
  for (const auto& [value, text] : entries)
    record.SetNamedString(value, ItemText(text));
}

// The answered mark alone (the widget keeps what it shows, but the item is
// known).
void MarkAnswered(CdnDataControl& record) { record.SetUnanswered(false); }

// Resolves the selected ids one by one. An id without an entity is dropped, so the result holds no
// nulls but can be shorter than the selection. Without a database it is empty.
std::vector<CdnEntity*> ItemSelectedEntities(CdnDatabase* db) {
  std::vector<CdnEntity*> out;
  if (!db) return out;
  for (auto it = db->GetSelection(4); !it.IsDone(); it.Next())
    if (CdnEntity* e = db->GetEntity(it.Current())) out.push_back(e);
  return out;
}

// Same rule as for the entities. The first element matters most to the callers, since it becomes
// the reference material in both directions.
std::vector<CdnMaterial*> ItemSelectedMaterials(CdnDatabase* db) {
  std::vector<CdnMaterial*> out;
  if (!db) return out;
  for (auto it = db->GetSelection(13); !it.IsDone(); it.Next())
    if (CdnMaterial* m = db->GetMaterial(it.Current())) out.push_back(m);
  return out;
}

// Folds three cases into one null: no material, no texture, and a texture that is not backed by a
// file. Callers therefore need to test just this pointer.
CsgFileTexture* FileTextureOf(CsgTexturableColorMaterial* material) {
  if (!material || !material->GetTexturableColor().HasTexture()) return nullptr;
  return dynamic_cast<CsgFileTexture*>(material->GetTexturableColor().GetTexture());
}

// Area factors of the distance units (single precision, as shown).
float AreaFactor(int unit) {
  // Square units in one square metre; the unit codes are the positions in the UnitName table.
  // Metres, code 2, take the default of 1. The mapping scales are divided by this factor, so a
  // scale of 2 shows as 0.0002 in centimetres.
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
  // Distance and angle units share one table: 0 to 6 are distances, 7 to 9 are angles. A code
  // outside the table reads as metres, which matches the default of AreaFactor.
  return unit >= 0 && unit <= 9 ? names[unit] : "m";
}

// Converts from radians, which is also the result for a code other than 8 or 9. A right angle,
// 1.5708, becomes 90 with code 8 and 100 with code 9.
double AngleFactor(int unit) {
  if (unit == 8) return kItemDegrees;
  if (unit == 9) return 63.66197723675813;
  return 1.0;
}

// The per-call view of the selections and the scene.
struct ItemContext {
  // Gathered anew for each call and not owned. The database and the scene can be null, so code
  // that dereferences them has to test first.
  CdnDatabase* db = nullptr;
  CsgScene* scene = nullptr;
  std::vector<CdnEntity*> entities;
  std::vector<CdnMaterial*> materials;
  // The first selected material, or null when nothing is selected or that first one is of another
  // class, even if a later one would fit.
  CsgTexturableColorMaterial* material = nullptr;
  // Metres and degrees, used when there are no preferences to ask.
  int distanceUnit = 2;
  int angleUnit = 8;
};

}  // namespace

// --------------------------------------------------------------- estimate

void CsgKernel::EstimateTextureSize(int& width, int& height) const {
  const CsgTextureExtractionOptions& options = m_workingOptions;
  const double n = static_cast<double>(m_estimatedTexels);
  // The aspect is taken from the committed options, while the size mode and its values come from
  // the working ones that the widgets edit.
  const double aspect = m_committedOptions.GetAspect();
  double s = 0;
  bool sized = true;
  // The result s is the height, and the width is s times the aspect. For example, mode 1 with
  // 4,000,000 texels and 50 percent gives 2000 * 50 / 100 = 1000, which an aspect of 2 turns into
  // 2000 x 1000. Mode 0 takes half of the full side.
  switch (options.GetSizeMode()) {
    case 0: s = std::sqrt(n) * 0.5; break;
    case 1: s = std::sqrt(n) * options.GetPercentage() / 100.0; break;
    case 3: s = options.GetSquareSize(); break;
    case 4: s = options.GetDensity() * options.GetDensityScale(); break;
    // An unknown mode leaves the estimate at 1 x 1 instead of using an s of zero.
    default: sized = false;
  }
  width = height = 1;
  if (sized) {
    width = static_cast<int>(std::trunc(s * aspect));
    height = static_cast<int>(std::trunc(s));
    // Truncation can reach zero, for instance a height of 1 with an aspect of 0.5, so both sides
    // are raised to at least one pixel.
    if (width == 0) width = 1;
    if (height == 0) height = 1;
  }
  const CdnPreferences* preferences = GetPreferences();
  const int preferred = preferences ? preferences->GetMaxExtractTextureSize() : 2048;
  // The kernel's own limit is preferred; the query for the current one is made only while that is
  // not set.
  const int gl = m_glMaxTextureSize > 0 ? m_glMaxTextureSize : CdnOpenGLExtention::CurrentMaxTextureSize();
  // An OpenGL limit not yet probed leaves the preference alone.
  const int limit = gl > 0 ? std::min(preferred, gl) : preferred;
  // Each clamp scales the other side by the same ratio to keep the aspect, and the division is
  // done in double because the integer ratio would be zero. With a limit of 2048, 4096 x 8192
  // first becomes 2048 x 4096 and then, through the height test, 1024 x 2048.
  if (width > limit) {
    height = static_cast<int>(std::trunc(static_cast<double>(limit) / width * height));
    width = limit;
  }
  if (height > limit) {
    // The width is computed from the old height, so the height must be overwritten only
    // afterwards. The same order holds in the block above with the sides swapped.
    width = static_cast<int>(std::trunc(static_cast<double>(limit) / height * width));
    height = limit;
  }
}

// ------------------------------------------------------------------ state

void CsgKernel::FillWidgetItemState(CdnDataControl& record) {
  // The record is both the question and the answer. Returning without touching it leaves the item
  // unanswered, which is what happens when the selection has nothing to show; hiding an item is a
  // separate, explicit answer.
  const std::int32_t id = record.GetCommandId();
  ItemContext c;
  c.db = GetDatabase();
  c.scene = m_scene ? m_scene->GetGraphScene() : nullptr;
  c.entities = ItemSelectedEntities(c.db);
  c.materials = ItemSelectedMaterials(c.db);
  // Only the front material is examined. The cases that handle several materials compare the
  // others against it.
  if (!c.materials.empty()) c.material = dynamic_cast<CsgTexturableColorMaterial*>(c.materials.front());
  if (const CdnPreferences* p = GetPreferences()) {
    c.distanceUnit = p->GetDistMeasurementUnits();
    c.angleUnit = p->GetAngleMeasurementUnits();
  }
  // Set only when exactly one entity is selected. The cases that need one object cast this
  // pointer, and since dynamic_cast accepts null, an empty or multiple selection simply finds
  // nothing.
  CdnEntity* single = c.entities.size() == 1 ? c.entities.front() : nullptr;
  const double distanceFactor = ToDisplayFactor(c.distanceUnit);

  // Materials.
  if (id >= kMaterialNameItem && id <= kTexturePixelFormatItem) {
    const bool textured = c.material && c.material->GetTexturableColor().HasTexture();
    CsgFileTexture* fileTexture = textured ? FileTextureOf(c.material) : nullptr;
    // Items after kMaterialFaceGroupListItem, apart from the pixel format, are filled even without
    // a material. The others stop here, and the cases that dereference c.material depend on that.
    const bool needsMaterial = (id <= kMaterialFaceGroupListItem) || id == kTexturePixelFormatItem;
    if (needsMaterial && !c.material) return;
    switch (id) {
      case kMaterialNameItem: record.SetText(c.material->GetName()); return;
      case kMaterialColourItem: {
        const CdnColor colour = c.material->GetTexturableColor().GetColor();
        record.SetColour(colour);
        // A texture takes the place of the plain colour, so the colour item disappears for
        // textured materials although its value is still filled in.
        record.SetVisible(!textured);
        return;
      }
      case kMaterialTransparencyItem:
      case kMaterialExposureItem: {
        const bool transparency = id == kMaterialTransparencyItem;
        auto valueOf = [&](const CsgTexturableColorMaterial* m) {
          return transparency ? m->GetTransparency() : m->GetExposure();
        };
        // The front material gives the reference value and the others must equal it exactly.
        // Values of 0.2 and 0.5 hide the field; materials of another class are left out of the
        // comparison.
        const double value = valueOf(c.material);
        bool same = true;
        for (CdnMaterial* m : c.materials)
          if (auto* t = dynamic_cast<CsgTexturableColorMaterial*>(m)) same = same && valueOf(t) == value;
        record.SetDoubleValue(value);
        record.SetVisible(same);
        // The limits are filled in only for a widget that asks for them. ExecuteWidgetItem clamps
        // the transparency to the same 0 to 1, but stores the exposure as it comes.
        if (record.WantsRange()) {
          if (transparency)
            record.SetDoubleRange(0, 1);
          else
            record.SetDoubleRange(-100, 100);
        }
        return;
      }
      case kMaterialTextureActionItem:
      case kReloadTextureItem: {
        MarkAnswered(record);
        record.SetVisible(textured);
        bool enabled = true;
        if (id == kReloadTextureItem) {
          // Reloading is offered only while the texture's file is the snapshot path computed for
          // this material. A texture without a file name to compare, or of another class, fails
          // the pointer test first.
          enabled = fileTexture && fileTexture->GetFileName() == GetTextureSnapshotPath(c.material);
        }
        record.SetEnabled(enabled);
        return;
      }
      case kTextureWidthItem:
      case kTextureHeightItem:
      case kTexturePixelFormatItem: {
        // Several materials have no common image size, so the item is answered but hidden rather
        // than showing the first one's numbers.
        if (c.materials.size() > 1) {
          MarkAnswered(record);
          record.SetVisible(false);
          return;
        }
        CdnImage* image = fileTexture ? fileTexture->GetImage() : nullptr;
        // Without an image the text stays empty and the item stays visible, which also clears what
        // the widget showed for an earlier material.
        CdnString text;
        if (image && id == kTextureWidthItem) text = ItemFormatInt("Width: %d", image->GetWidth());
        if (image && id == kTextureHeightItem) text = ItemFormatInt("Height: %d", image->GetHeight());
        if (image && id == kTexturePixelFormatItem)
          text = ItemFormatInt("Pixel Format : %d-%d", image->GetChannelCount(), image->GetBitsPerChannel());
        record.SetText(text);
        record.SetVisible(true);
        return;
      }
      case kMaterialIdItem:
        record.SetIntValue(c.material->GetId());
        if (textured) record.SetVisible(true);
        return;
      case kFaceGroupChoiceItem:
        record.SetEnabled(true);
        record.SetChoice(m_faceGroupChoice);
        return;
      case kMaterialMeshListItem: {
        record.SetEnabled(true);
        record.ResetNamedValues();
        if (!c.scene) return;
        std::vector<CsgMesh*> meshes;
        // The entries are numbered by their position in the collected list, not by mesh id, so a
        // stored mesh choice is meaningful only for the same material and collection order.
        c.scene->CollectMeshesWithMaterial(c.material, meshes);
        for (std::size_t i = 0; i < meshes.size(); ++i)
          record.SetNamedString(static_cast<std::int32_t>(i), meshes[i]->GetName());
        return;
      }
      case kMaterialMeshChoiceItem:
        record.SetEnabled(true);
        // The scene's choice, when it has one, overrides the kernel's and is copied into it. A
        // value of -1 means the scene has none, and the remembered choice is used.
        if (c.scene && c.scene->GetCurrentChoice() != -1) m_meshChoice = c.scene->GetCurrentChoice();
        record.SetChoice(m_meshChoice);
        return;
      case kMaterialFaceGroupListItem: {
        record.SetEnabled(true);
        record.ResetNamedValues();
        if (CsgMaterialMgr* manager = GetMaterialMgr()) {
          // Here the entries are keyed by the group id itself, unlike the positions in the mesh
          // list.
          const CdnCollection<CsgMappingGroup*> groups = manager->GetMappingGroupsOfMaterial(c.material->GetId());
          for (CsgMappingGroup* g : groups.Values())
            record.SetNamedString(g->GetId(), ItemFormatInt("FaceGroup_%d", g->GetId()));
        }
        return;
      }
      case kMaterialChoiceItem:
        record.SetEnabled(true);
        record.SetChoice(m_materialChoice);
        return;
      case kMaterialListItem: {
        record.SetEnabled(true);
        record.ResetNamedValues();
        if (!c.db) return;
        std::int32_t index = 0;
        // The index advances only for materials of the wanted class. If the second of three is of
        // another class, the third gets index 1, so the index is not a position in the database.
        for (auto it = c.db->GetMaterialIterator(); !it.IsDone(); it.Next())
          if (auto* m = dynamic_cast<CsgTexturableColorMaterial*>(it.Current()))
            record.SetNamedString(index++, m->GetName());
        return;
      }
      case kMaterialOptionAItem: record.SetChecked(m_materialOptionA); return;
      case kMaterialOptionBItem: record.SetChecked(m_materialOptionB); return;
      default: return;
    }
  }

  // These items show the working options, the same object that ExecuteWidgetItem changes.
  CsgTextureExtractionOptions& options = m_workingOptions;
  switch (id) {
    // Texture extraction.
    case kTextureQualityItem: record.SetIntValue(m_textureQuality); return;
    case kTextureQualitySliderItem:
      // The slider's range repeats the clamp of ExecuteWidgetItem; the two must change together.
      if (record.WantsRange()) record.SetIntRange(1, 99);
      record.SetIntValue(m_textureQuality);
      return;
    case kTextureWeightingItem: record.SetChoice(options.GetWeightingChoice()); return;
    case kTextureLastFlagItem: record.SetChecked(options.GetLastFlag()); return;
    case kTextureFourthFlagItem: record.SetChecked(options.GetFourthFlag()); return;
    case kTextureFifthFlagItem:
      // The item is answered and hidden, rather than left unanswered, while this kernel switch is
      // off.
      if (!m_thirdOptionEnabled) {
        MarkAnswered(record);
        record.SetVisible(false);
        return;
      }
      record.SetChecked(options.GetFifthFlag());
      return;
    case kTextureFirstChoiceItem: record.SetChoice(options.GetFirstChoice()); return;
    case kTextureSquareSizeItem:
      if (record.WantsRange()) record.SetIntRange(1, 10000);
      // The square size, percentage and density items are visible in modes 3, 1 and 4 in turn, so
      // at most one of them shows. The label below picks its wording by the same modes.
      record.SetVisible(options.GetSizeMode() == 3);
      if (options.GetSizeMode() == 3) record.SetIntValue(options.GetSquareSize());
      return;
    case kTextureSizeLabelItem: {
      const int mode = options.GetSizeMode();
      const char* text = mode == 3   ? "Square Size in pixels:"
                         : mode == 4 ? "pixels in dist unit:"
                         : mode == 1 ? "% of size estimation:"
                                     : nullptr;
      // Marked as answered so that the hiding takes effect as a reply when no wording fits the
      // mode.
      MarkAnswered(record);
      record.SetVisible(text != nullptr);
      if (text) record.SetText(ItemText(text));
      return;
    }
    case kTextureSizeModeItem: record.SetChoice(options.GetSizeMode()); return;
    // The numbers are the size modes that EstimateTextureSize switches on. Mode 0 is computed
    // there too but is not offered in this list.
    case kTextureSizeModeListItem: AddEntries(record, {{1, "Best"}, {3, "Custom"}, {4, "Density"}}); return;
    case kTextureViewModeListItem: AddEntries(record, {{0, "List"}, {1, "Thumbnails"}}); return;
    case kTextureWeightingListItem:
      AddEntries(record, {{2, "Area Weighted"}, {0, "Vertex Weighted"}, {1, "Use all shots "}});
      return;
    case kTextureBlendingListItem: AddEntries(record, {{0, "Smart"}, {1, "Linear"}, {2, "PSD (manual)"}}); return;
    case kTextureBlendingItem: record.SetChoice(m_blendingChoice); return;
    case kTextureSizeEstimateItem: {
      int width = 1, height = 1;
      // Recomputed at each request, which is why every handler that changes the size mode or one
      // of its numbers refreshes this item.
      EstimateTextureSize(width, height);
      record.SetEnabled(true);
      record.SetText(ItemFormatInt("%dx%d\tpixels", width, height));
      return;
    }
    case kTextureSecondFlagItem: record.SetChecked(options.GetSecondFlag()); return;
    case kTextureThirdFlagItem: record.SetChecked(options.GetThirdFlag()); return;
    case kTexturePercentageItem:
    case kTextureDensityItem: {
      const bool percentage = id == kTexturePercentageItem;
      // A widget that asks for the range gets the value as well, even in a mode where the item is
      // about to be hidden.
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
    case kTextureSizeListItem:
      AddEntries(record,
                 {{1, "32"}, {2, "64"}, {3, "128"}, {4, "256"}, {5, "512"}, {6, "1024"}, {7, "2048"}, {8, "Custom"}});
      return;
    case kTextureSizeItem: record.SetChoice(m_textureSizeIndex); return;
    case kTextureCustomWidthItem:
    case kTextureCustomHeightItem:
      // With a preset index the fields show the size that ExecuteWidgetItem derived from it and
      // cannot be edited; index 8, the custom entry, opens them.
      record.SetIntValue(id == kTextureCustomWidthItem ? m_textureWidth : m_textureHeight);
      record.SetEnabled(m_textureSizeIndex == 8);
      return;
    case kTextureNameItem:
      // With one entity selected the name is rebuilt from it at each request, so "Wall" gives
      // "Wall_TX". With none or several, the last name stays.
      if (single) m_textureName = CdnString(single->GetName().Text() + u"_TX");
      record.SetText(m_textureName);
      return;
    case kProjectionTypeListItem:
      AddEntries(record, {{1, "Planar"}, {2, "Cubical"}, {3, "Cylindrical"}, {4, "Spherical"}});
      return;
    case kProjectionTypeItem: record.SetChoice(m_projectionType); return;
    case kProjectionAxisListItem:
      AddEntries(record, {{1, "Default"},
                          {2, " Z axis"},
                          {3, " Y axis"},
                          {4, " X axis"},
                          {5, "-Z axis"},
                          {6, "-Y axis"},
                          {7, "-X axis"}});
      return;
    case kProjectionAxisItem: record.SetChoice(m_projectionAxis); return;

    // Cameras.
    case kCameraFocalLengthItem:
      if (auto* camera = dynamic_cast<CsgCamera*>(single)) {
        record.SetEnabled(true);
        // The same 24.0 is passed to CsgSetFocalWindow when the value is executed. Both calls must
        // use one number, or the focal length would not come back as typed.
        record.SetDoubleValue(CsgFocalLengthOfWindow(*camera, 24.0));
      }
      return;
    case kCameraImagePlaneDistanceItem: {
      if (c.db && c.db->GetDocumentKind() == kVirtualTourKind) {
        MarkAnswered(record);
        record.SetVisible(false);
        return;
      }
      // A single camera is answered directly. With several entities the front one must be a
      // camera, otherwise the record is left untouched.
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
        // Anything in the selection that is not a camera, or any camera with another distance,
        // turns the flag off and hides the field.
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
    case kCameraPositionXItem:
    case kCameraPositionYItem:
    case kCameraPositionZItem:
    case kCameraRotationXItem:
    case kCameraRotationYItem:
    case kCameraRotationZItem:
      if (auto* camera = dynamic_cast<CsgCamera*>(single)) {
        // The position ids must come before the rotation ids, and each X, Y, Z triple must be
        // consecutive: the id minus the triple's first id is the vector index, so the Y item gives
        // 1.
        const bool position = id <= kCameraPositionZItem;
        const int k = position ? id - kCameraPositionXItem : id - kCameraRotationXItem;
        const CsgTransformParams& t = camera->GetTransform();
        record.SetDoubleValue(position ? t.GetTranslation()[k] : t.GetRotation()[k] * kItemDegrees);
        record.SetReadOnly(false);
      }
      return;
    case kCameraNameItem: {
      CdnEntity* named = dynamic_cast<CsgCamera*>(single) ? single : nullptr;
      // With several entities the name of the front one is shown if that is a camera; later
      // cameras are not searched.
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
  if (id >= kRulerNameItem && id <= kRulerExtentZItem) {
    // A multiple selection has no common measure, so every ruler item except the name is hidden.
    if (c.entities.size() > 1) {
      MarkAnswered(record);
      if (id != kRulerNameItem) {
        record.SetVisible(false);
        return;
      }
      record.SetVisible(true);
      // Each ruler overwrites the text of the one before, so the last ruler in the selection gives
      // the name shown.
      for (CdnEntity* e : c.entities)
        if (dynamic_cast<CsgRuler*>(e)) record.SetText(e->GetName());
      return;
    }
    if (!single) return;
    auto* distance = dynamic_cast<CsgDistanceRuler*>(single);
    auto* angle = dynamic_cast<CsgAngleRuler*>(single);
    // From here on the item counts as answered and visible, even when the branches below find no
    // value for it.
    MarkAnswered(record);
    record.SetVisible(true);
    if (id == kRulerNameItem) {
      if (distance || angle) {
        record.SetText(single->GetName());
        record.SetReadOnly(false);
      }
      return;
    }
    if (angle) {
      if (id == kAngleUnitItem) {
        record.SetEnabled(true);
        record.SetText(ItemText(UnitName(c.angleUnit)));
        record.SetReadOnly(true);
      } else if (id == kAngleValueItem) {
        // The angle is held in radians and converted only for display. It is a measurement, so the
        // field is read-only.
        record.SetDoubleValue(angle->GetAngle() * AngleFactor(c.angleUnit));
        record.SetReadOnly(true);
      }
      return;
    }
    if (!distance) return;
    if (id >= kRulerFirstPointXItem && id <= kRulerSecondPointZItem) {
      const CsgRuler::Vec p =
          distance->PointToWorld(id <= kRulerFirstPointZItem ? distance->GetFirstPoint() : distance->GetSecondPoint());
      // The six point ids must run consecutively, first point before second. The remainder picks
      // the axis: the second point's Y has offset 4, and 4 % 3 is 1.
      record.SetDoubleValue(p[(id - kRulerFirstPointXItem) % 3]);
    } else if (id == kRulerDistanceItem) {
      // The measured distance and the extents are scaled to the display unit, while the point
      // coordinates above are shown in world coordinates without that factor.
      record.SetDoubleValue(distance->GetDistance() * distanceFactor);
      record.SetReadOnly(true);
    } else if (id == kRulerUnitItem) {
      record.SetText(ItemText(UnitName(c.distanceUnit)));
      record.SetReadOnly(true);
    } else if (id >= kRulerExtentXItem) {
      const double extent = id == kRulerExtentXItem   ? distance->GetExtentX()
                            : id == kRulerExtentYItem ? distance->GetExtentY()
                                                      : distance->GetExtentZ();
      record.SetDoubleValue(extent * distanceFactor);
      record.SetReadOnly(true);
    }
    return;
  }

  // Null when the kernel has no world space or holds a node of another class; the cases below
  // treat both as having none.
  CsgWorldSpace* ws = dynamic_cast<CsgWorldSpace*>(m_worldSpace);
  switch (id) {
    // Entities.
    case kEntityNameItem: {
      CdnEntity* shown = single ? single : (c.entities.empty() ? nullptr : c.entities.front());
      if (!shown) return;
      // A locator shows its label instead of the entity name. ExecuteWidgetItem follows the same
      // distinction and renames the element behind GetLocatorId.
      if (auto* locator = dynamic_cast<CsgLocator*>(shown))
        record.SetText(locator->GetLabel());
      else
        record.SetText(shown->GetName());
      return;
    }
    case kEntityCountItem: {
      if (!single || dynamic_cast<CsgWorldSpace*>(single)) {
        MarkAnswered(record);
        record.SetVisible(false);
        return;
      }
      // The -1 marks an entity that has nothing to count, and the record is then left untouched.
      // Zero is a real count and has its own text, so the two must stay distinct.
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
    case kReferenceDistanceItem:
      // The stored distance is converted to display units here and back with FromDisplayUnits on
      // execution. Without a world space the field is disabled and shows 1.
      if (ws) {
        record.SetEnabled(true);
        record.SetDoubleValue(ToDisplayUnits(ws->GetReferenceDistance()));
      } else {
        record.SetEnabled(false);
        record.SetDoubleValue(1);
      }
      return;
    case kReferenceDistanceLabelItem: record.SetText(ItemText("Distance :")); return;
    case kWorldSpaceValidItem:
    case kWorldSpaceTransformedItem:
    case kScaleChangedItem:
    case kDistanceChangedItem: {
      bool on = false;
      if (ws) {
        // Compares the edited reference distance with the last validated one; a difference is a
        // pending change.
        const bool distancesDiffer = ws->GetReferenceDistance() != ws->GetValidatedDistance();
        if (id == kWorldSpaceValidItem) on = ws->IsValid(c.db, nullptr);
        // Lights up for a pending distance as well as for a transform that differs from a
        // default-built one.
        if (id == kWorldSpaceTransformedItem) on = !(ws->GetTransform() == CsgTransformParams()) || distancesDiffer;
        if (id == kScaleChangedItem)
          on = (ws->HasScale() || (c.db && c.db->GetDocumentKind() == kVirtualTourKind)) && distancesDiffer;
        if (id == kDistanceChangedItem) on = distancesDiffer;
      }
      record.SetEnabled(on);
      if (on) record.SetChecked(true);
      MarkAnswered(record);
      return;
    }

    // Show and hide.
    case kHideSelectionItem:
    case kShowOnlySelectedItem: {
      // Without a scene the mode falls back to 16, which differs from the materials mode, so both
      // items stay enabled.
      const int mode = m_scene ? m_scene->GetSelectionMode() : 16;
      std::int32_t text = kMsgShowOnlySelectedEntry;
      if (id == kHideSelectionItem) {
        bool anyHidden = false;
        for (CdnEntity* e : c.entities)
          if (auto* node = dynamic_cast<CsgTransformed*>(e); node && node->IsHideable() && !node->IsShown())
            anyHidden = true;
        auto* last = c.entities.empty() ? nullptr : dynamic_cast<CsgTransformed*>(c.entities.back());
        // The wording depends on two things: some selected hideable node is hidden, and the last
        // selected entity is itself hideable. Otherwise the entry offers to hide.
        text = anyHidden && last && last->IsHideable() ? kMsgShowEntry : kMsgHideEntry;
      }
      record.SetText(CdnMessageServer::Instance().GetMessage(text));
      record.SetEnabled(mode != kMaterialsSelectionMode);
      return;
    }
    case kShowAllItem:
      record.SetEnabled(true);
      MarkAnswered(record);
      return;

    // Snapshot.
    case kSnapshotFileItem:
      record.SetEnabled(true);
      record.SetText(m_snapshotFileName);
      return;
    case kSnapshotWidthItem:
      record.SetEnabled(true);
      record.SetIntValue(m_snapshotWidth);
      return;
    case kSnapshotHeightItem:
      record.SetEnabled(true);
      record.SetIntValue(m_snapshotHeight);
      return;
    default: break;
  }

  // View display.
  if (id >= kAlphaLevelItem && id <= kDrawAnimationPathItem) {
    CsgDrawContext* ctx = c.scene ? c.scene->GetCurrentDrawContext() : nullptr;
    // Without a scene or a current view there is nothing to describe, and the items stay
    // unanswered. This is also what allows the cases below to use the context untested.
    if (!ctx) return;
    CsgCamera* camera = ctx->GetCamera();
    const bool objects = ctx->GetDraw3dObjects();
    // The enabled state is optional: when it is left out, the record keeps its own. The items that
    // pass it depend on another toggle, such as normals on the 3D objects and labels on the
    // locators.
    auto check = [&](bool checked, std::optional<bool> enabled = std::nullopt) {
      record.SetChecked(checked);
      if (enabled) record.SetEnabled(*enabled);
    };
    switch (id) {
      case kAlphaLevelItem:
        record.SetEnabled(ctx->GetUseAlpha() && ctx->GetDrawBackgroundImage());
        if (record.WantsRange()) record.SetIntRange(0, 100);
        record.SetIntValue(ctx->GetAlphaLevel());
        return;
      case kAlphaLevelLabelItem:
        record.SetEnabled(ctx->GetUseAlpha() && ctx->GetDrawingMode() == 2);
        record.SetText(ItemText("Level"));
        return;
      case kUseAlphaItem: check(ctx->GetUseAlpha(), ctx->GetDrawingMode() == 2); return;
      case kDraw3dObjectsItem: check(objects); return;
      case kBackFaceCullingItem: check(ctx->GetBackFaceCulling(), objects); return;
      case kDrawNormalsItem: check(ctx->GetDrawNormals(), objects); return;
      case kDrawSmartEdgesItem: check(ctx->GetDrawSmartEdges(), objects); return;
      case kDrawLocatorsItem: check(ctx->GetDrawLocators()); return;
      case kDrawUserGeometryItem: check(ctx->GetDrawManualLocators(), ctx->GetDrawLocators()); return;
      case kDrawLabelsItem: check(ctx->GetDrawLocatorLabels(), ctx->GetDrawLocators()); return;
      case kDrawAutomaticPointsItem: check(ctx->GetDrawAutoLocators(), ctx->GetDrawLocators()); return;
      case kDrawImagesItem: check(ctx->GetDrawBackgroundImage()); return;
      case kDrawCamerasItem: check(ctx->GetDrawCameras()); return;
      case kDrawGuidingLinesItem: check(ctx->GetDrawGuidingLines()); return;
      case kDrawingModeItem: record.SetChoice(ctx->GetDrawingMode()); return;
      // The three textured modes are checked only when the drawing mode matches and textures are
      // on. The modes 0, 3 and 2 are the ones that modeChange sets in ExecuteWidgetItem, which
      // turns the textures on as well.
      case kTexturedShadedModeItem: check(ctx->GetDrawingMode() == 0 && ctx->GetDrawTextures(), objects); return;
      case kTexturedWireModeItem: check(ctx->GetDrawingMode() == 3 && ctx->GetDrawTextures(), objects); return;
      case kTexturedBlendModeItem: check(ctx->GetDrawingMode() == 2 && ctx->GetDrawTextures(), objects); return;
      case kDrawTexturesItem: check(ctx->GetDrawTextures(), ctx->GetDrawingMode() == 2); return;
      case kDrawSplatsItem: check(ctx->GetDrawSplats()); return;
      case kDrawGridItem: check(ctx->GetDrawGrid()); return;
      case kDrawDimensionsItem: check(ctx->GetDrawDimensions()); return;
      case kAntiAliasingItem: record.SetChecked(ctx->GetAntiAliasing()); return;
      case kCullFaceItem: record.SetChoice(ctx->GetCullFaceChoice()); return;
      case kCullFaceListItem: AddEntries(record, {{0, "Cull Back faces"}, {1, "Cull Front faces"}}); return;
      case kPolygonModeItem: record.SetChoice(ctx->GetPolygonModeChoice()); return;
      case kPolygonModeListItem:
        AddEntries(record, {{0, "Back and Front"}, {1, "Front Fill"}, {2, "Back Fill"}});
        return;
      case kLightModelItem: record.SetChoice(ctx->GetLightModelChoice()); return;
      case kLightModelListItem: AddEntries(record, {{0, "Light only front faces"}, {1, "Light both faces"}}); return;
      // The factors are list positions, not OpenGL's own constants, and the two lists differ:
      // position 2 is GL_DST_COLOR for the source but GL_SRC_COLOR for the destination. The lists
      // must not be merged.
      case kBlendSourceItem: record.SetChoice(ctx->GetBlendSourceFactor()); return;
      case kBlendSourceListItem:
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
      case kBlendDestinationItem: record.SetChoice(ctx->GetBlendDestinationFactor()); return;
      case kBlendDestinationListItem:
        AddEntries(record, {{0, "GL_ZERO"},
                            {1, "GL_ONE"},
                            {2, "GL_SRC_COLOR"},
                            {3, "GL_ONE_MINUS_SRC_COLOR"},
                            {4, "GL_SRC_ALPHA"},
                            {5, "GL_ONE_MINUS_SRC_ALPHA"},
                            {6, "GL_DST_ALPHA"},
                            {7, "GL_SRC_ALPHA_SATURATE"}});
        return;
      // Shown inverted, since the stored setting is picking the nearest. This flag and the
      // apply-to-all flag are static, so they do not belong to a single view.
      case kPickThroughItem: record.SetChecked(!CsgDrawContext::GetPickNearest()); return;
      case kApplyToAllViewsItem: record.SetChecked(CsgDrawContext::GetApplyToAllViews()); return;
      case kViewFieldOfViewItem:
        // The view can be without a camera; the camera-based items are then left unanswered.
        if (camera) record.SetDoubleValue(camera->GetFieldOfView());
        return;
      case kViewRotationXItem:
      case kViewRotationYItem:
      case kViewRotationZItem:
        // The three rotation ids must be consecutive, as the difference is used as the axis index.
        if (camera) record.SetDoubleValue(camera->GetTransform().GetRotation()[id - kViewRotationXItem] * kItemDegrees);
        return;
      case kViewTargetDistanceItem:
        if (camera) record.SetDoubleValue(camera->GetTargetDistance());
        return;
      case kExposureLevelItem: record.SetDoubleValue(ctx->GetExpoLevel()); return;
      case kViewImagePlaneDistanceItem:
        record.SetEnabled(ctx->GetDrawBackgroundImage());
        // The widget holds an integer, so the distance is cut toward zero: 12.9 shows as 12.
        if (camera) record.SetIntValue(static_cast<std::int32_t>(std::trunc(camera->GetImagePlaneDistance())));
        return;
      case kMeshesBlendItem:
        record.SetEnabled(objects);
        if (record.WantsRange()) record.SetIntRange(0, 100);
        record.SetIntValue(ctx->GetMeshesBlend());
        return;
      case kDrawAnimationPathItem: record.SetChecked(ctx->GetDrawAnimationPath()); return;
      default: return;
    }
  }

  // Mapping groups.
  if (id >= kMappingGroupNameItem && id <= kSelectMappingMeshItem) {
    // Answered ahead of the tests below, so this item stays visible and enabled even when no
    // mapping group is being edited.
    if (id == kSelectMappingMeshItem) {
      MarkAnswered(record);
      record.SetVisible(true);
      record.SetEnabled(true);
      return;
    }
    if (!c.scene || !c.db) return;
    std::vector<CdnMappingGroup*> groups;
    // The list holds all groups being edited, and the first one supplies the values shown. If that
    // one does not resolve, the item stays unanswered.
    c.scene->GetMappingGroupsToEdit(groups);
    CdnMappingGroup* current = c.db->GetMappingGroup(c.scene->GetFirstMappingGroupToEdit());
    if (!current) return;
    const int unit = c.distanceUnit;
    switch (id) {
      case kMappingGroupNameItem: record.SetText(current->GetName()); return;
      case kMappingGroupUScaleItem:
      case kMappingGroupVScaleItem: {
        // The group's first mapping parameter is its v scale, the second its
        // u-to-v ratio (the creation's fourth argument): their product is the
        // u scale.
        auto value = [&](const CdnMappingGroup* g) {
          // With a v scale of 4 and a ratio of 0.5 the u scale is 2.
          return id == kMappingGroupUScaleItem ? g->GetVScale() * g->GetUVRatio() : g->GetVScale();
        };
        bool same = true;
        for (const CdnMappingGroup* g : groups)
          same = same && value(g) == value(current);
        MarkAnswered(record);
        record.SetVisible(groups.size() == 1 || same);
        // Shown only when all edited groups agree. The division turns the value into the display
        // unit: a u scale of 2 in centimetres is 2 / 10000 and prints as 0.000200.
        if (groups.size() == 1 || same)
          record.SetText(ItemFormat("%f", static_cast<float>(value(current) / AreaFactor(unit))));
        return;
      }
      case kMappingGroupMaterialItem:
      case kMappingGroupMeshItem: {
        MarkAnswered(record);
        if (groups.size() > 1) {
          record.SetVisible(false);
          return;
        }
        record.SetVisible(true);
        if (id == kMappingGroupMaterialItem) {
          // The id -1 stands for no material. An id that finds no material in the database gives
          // the same "None" text.
          CdnMaterial* material =
              current->GetMaterialId() == -1 ? nullptr : c.db->GetMaterial(current->GetMaterialId());
          record.SetText(material ? material->GetName() : ItemText("None"));
        } else {
          CdnEntity* mesh = c.db->GetEntity(current->GetMeshId());
          record.SetText(mesh ? mesh->GetName() : CdnString());
        }
        return;
      }
      case kSelectMappingMaterialItem:
        MarkAnswered(record);
        record.SetVisible(true);
        // Selecting the material is possible only when the group has one; ExecuteWidgetItem tests
        // the same -1 again before acting.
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
  // Both selections are copied before anything runs, so a handler that changes the selection does
  // not disturb the lists it is working through.
  const std::vector<CdnEntity*> entities = ItemSelectedEntities(db);
  const std::vector<CdnMaterial*> materials = ItemSelectedMaterials(db);
  auto* material = materials.empty() ? nullptr : dynamic_cast<CsgTexturableColorMaterial*>(materials.front());
  CdnEntity* first = entities.empty() ? nullptr : entities.front();
  // Asks the widgets to read their items again. A handler must list the items whose value,
  // visibility or enabled state depends on what it changed, or they keep showing the old state.
  auto refresh = [this](ItemIds ids) {
    for (std::int32_t item : ids)
      RefreshItem(item);
  };
  auto redraw = [scene] {
    if (scene) scene->RedrawViews();
  };
  CsgTextureExtractionOptions& options = m_workingOptions;

  // Materials.
  if (id >= kMaterialNameItem && id <= kMaterialFaceGroupListItem) {
    // As when filling, the front material must be of the right class, or every item of this range
    // is ignored.
    if (!material) return;
    switch (id) {
      case kMaterialNameItem: {
        std::vector<CdnMaterial*> renamed;
        for (CdnMaterial* m : materials)
          if (dynamic_cast<CsgTexturableColorMaterial*>(m)) renamed.push_back(m);
        // Several renames are joined into one undo step. A single rename needs no group and is
        // submitted on its own.
        const bool grouped = renamed.size() > 1;
        if (grouped) BeginActionGroup(ItemText("Change labels"));
        for (CdnMaterial* m : renamed)
          NameElement(m->GetId(), record.GetText());
        if (grouped) EndActionGroup();
        return;
      }
      case kMaterialColourItem: {
        const CdnDataColour& colour = record.GetColour();
        // The packed form of the material colours: 0xRRGGBB.
        material->SetColor((std::int32_t(colour.red) << 16) | (std::int32_t(colour.green) << 8) | colour.blue);
        // The faces are marked as changed and the database is told before the views are redrawn.
        // Transparency and exposure follow the same sequence, and all three act on the front
        // material.
        material->SetFacesChanged(true);
        if (db) db->NotifyChanged(true);
        redraw();
        return;
      }
      case kMaterialTransparencyItem: {
        const double value = record.GetDoubleValue();
        // A value outside the range is corrected rather than refused: 1.4 is stored as 1. The item
        // is refreshed only when the correction altered the value.
        const double clamped = std::clamp(value, 0.0, 1.0);
        if (clamped != value) RefreshItem(kMaterialTransparencyItem);
        material->SetTransparency(clamped);
        material->SetFacesChanged(true);
        if (db) db->NotifyChanged(true);
        redraw();
        return;
      }
      case kMaterialExposureItem:
        material->SetExposure(record.GetDoubleValue());
        material->SetFacesChanged(true);
        if (db) db->NotifyChanged(true);
        redraw();
        return;
      case kMaterialTextureActionItem:
        if (scene) scene->OnCommandHook();
        return;
      case kReloadTextureItem:
        if (scene) scene->ReloadSelectedTextures();
        return;
      case kFaceGroupChoiceItem: m_faceGroupChoice = record.GetIntValue(); return;
      case kMaterialMeshChoiceItem:
        m_meshChoice = record.GetIntValue();
        // The scene receives the choice too, because FillWidgetItemState prefers the scene's value
        // over the kernel's.
        if (scene) scene->SetCurrentChoice(record.GetIntValue());
        return;
      default: return;
    }
  }

  switch (id) {
    case kMaterialChoiceItem: m_materialChoice = record.GetIntValue(); return;
    case kMaterialOptionAItem: m_materialOptionA = record.IsChecked(); return;
    case kMaterialOptionBItem: m_materialOptionB = record.IsChecked(); return;

    // Texture extraction.
    case kTextureQualityItem:
    case kTextureQualitySliderItem:
      // Keeps the quality within 1 to 99, so 0 becomes 1 and 150 becomes 99. The number field
      // refreshes itself as well as the slider, since its typed value may have been corrected; the
      // slider refreshes only the field.
      m_textureQuality = std::clamp(record.GetIntValue(), 1, 99);
      if (id == kTextureQualityItem) refresh({kTextureQualityItem, kTextureQualitySliderItem});
      if (id == kTextureQualitySliderItem) refresh({kTextureQualityItem});
      return;
    case kTextureWeightingItem:
      options.SetWeightingChoice(record.GetIntValue());
      refresh({kTextureWeightingItem});
      return;
    case kTextureLastFlagItem: options.SetLastFlag(record.IsChecked()); return;
    case kTextureFourthFlagItem: options.SetFourthFlag(record.IsChecked()); return;
    case kTextureFifthFlagItem: options.SetFifthFlag(record.IsChecked()); return;
    case kTextureFirstChoiceItem:
      options.SetFirstChoice(record.GetIntValue());
      refresh({kTextureFirstChoiceItem});
      return;
    case kTextureSquareSizeItem:
      options.SetSquareSize(record.GetIntValue());
      refresh({kTextureSizeEstimateItem});
      return;
    case kTextureSizeModeItem:
      options.SetSizeMode(record.GetIntValue());
      // The mode decides which of the three size fields is visible, how the label reads and what
      // the estimate gives, so all five items are refreshed.
      refresh({kTextureSizeLabelItem, kTextureDensityItem, kTexturePercentageItem, kTextureSquareSizeItem,
               kTextureSizeEstimateItem});
      return;
    case kTextureBlendingItem: m_blendingChoice = record.GetIntValue(); return;
    case kTextureSecondFlagItem: options.SetSecondFlag(record.IsChecked()); return;
    case kTextureThirdFlagItem: options.SetThirdFlag(record.IsChecked()); return;
    case kTexturePercentageItem:
      options.SetPercentage(record.GetIntValue());
      refresh({kTextureSizeEstimateItem});
      return;
    case kTextureDensityItem:
      options.SetDensity(record.GetIntValue());
      refresh({kTextureSizeEstimateItem});
      return;

    // Texture size and projection.
    case kTextureSizeItem:
      m_textureSizeIndex = record.GetIntValue();
      // A preset index i stands for a square of 2 to the power i + 4: index 1 gives 32 and index 7
      // gives 2048. Index 8 leaves the size alone, so custom editing starts from the last preset.
      if (m_textureSizeIndex != 8)
        m_textureWidth = m_textureHeight = static_cast<int>(std::pow(2.0, m_textureSizeIndex + 4));
      refresh({kTextureCustomWidthItem, kTextureCustomHeightItem});
      return;
    case kTextureCustomWidthItem: m_textureWidth = record.GetIntValue(); return;
    case kTextureCustomHeightItem: m_textureHeight = record.GetIntValue(); return;
    case kTextureNameItem: m_textureName = record.GetText(); return;
    case kProjectionTypeItem: m_projectionType = record.GetIntValue(); return;
    case kProjectionAxisItem: m_projectionAxis = record.GetIntValue(); return;

    // Cameras.
    case kCameraFocalLengthItem:
      if (auto* camera = entities.size() == 1 ? dynamic_cast<CsgCamera*>(first) : nullptr) {
        // The focal length is limited to 2 to 200, so a typed 500 becomes 200, and the refresh
        // puts the value in force back into the field.
        CsgSetFocalWindow(*camera, std::clamp(record.GetDoubleValue(), 2.0, 200.0), 24.0);
        refresh({kCameraFocalLengthItem});
      }
      return;
    case kCameraImagePlaneDistanceItem: {
      const double value = record.GetDoubleValue();
      for (CdnEntity* e : entities) {
        auto* camera = dynamic_cast<CsgCamera*>(e);
        CdnShot* shot = camera && db ? db->GetShot(camera->GetShotId()) : nullptr;
        // The distance is kept on both the shot and the camera, so a camera without a shot is
        // skipped altogether.
        if (!shot) continue;
        // The shot must receive the new distance before SetFromShot, which takes the shot as its
        // source.
        shot->SetZ(value);
        camera->SetImagePlaneDistance(value);
        CsgShotCamEditor(camera).SetFromShot(*shot);
      }
      redraw();
      return;
    }
    case kCameraPositionXItem:
    case kCameraPositionYItem:
    case kCameraPositionZItem:
    case kCameraRotationXItem:
    case kCameraRotationYItem:
    case kCameraRotationZItem:
      if (auto* camera = entities.size() == 1 ? dynamic_cast<CsgCamera*>(first) : nullptr) {
        CsgTransformParams& t = camera->GetTransform();
        if (id <= kCameraPositionZItem) {
          // The vector is copied, one component replaced and the whole set back, which leaves the
          // other two axes unchanged.
          CdnVect3<double> v = t.GetTranslation();
          v[id - kCameraPositionXItem] = record.GetDoubleValue();
          t.SetTranslation(v);
        } else {
          CdnVect3<double> v = t.GetRotation();
          v[id - kCameraRotationXItem] = record.GetDoubleValue() * kItemRadians;
          t.SetRotation(v);
        }
        refresh({kSelectionInfoItem});
      }
      return;
    case kCameraNameItem:
      // Each camera its own undo step.
      for (CdnEntity* e : entities)
        if (dynamic_cast<CsgCamera*>(e)) NameElement(e->GetId(), record.GetText());
      return;
    default: break;
  }

  // Rulers.
  if (id >= kRulerNameItem && id <= kRulerSecondPointZItem) {
    if (entities.size() > 1) {
      // With several entities only the name can be executed, and it goes to each ruler among them;
      // point coordinates are ignored.
      if (id == kRulerNameItem)
        for (CdnEntity* e : entities)
          if (dynamic_cast<CsgRuler*>(e)) NameElement(e->GetId(), record.GetText());
      return;
    }
    if (entities.size() != 1) return;
    if (id == kRulerNameItem) {
      if (dynamic_cast<CsgRuler*>(first)) NameElement(first->GetId(), record.GetText());
      return;
    }
    auto* distance = dynamic_cast<CsgDistanceRuler*>(first);
    if (!distance) return;
    const int axis = (id - kRulerFirstPointXItem) % 3;
    CsgRuler::Vec world(0, 0, 0);
    world[axis] = record.GetDoubleValue();
    const double local = distance->PointFromWorld(world)[axis];
    using Setter = void (CsgDistanceRuler::*)(double);
    // The order of this table must follow the order of the six point ids, because the id offset is
    // the index: offset 4, the second point's Y, selects SetSecondY.
    static const Setter setters[] = {&CsgDistanceRuler::SetFirstX,  &CsgDistanceRuler::SetFirstY,
                                     &CsgDistanceRuler::SetFirstZ,  &CsgDistanceRuler::SetSecondX,
                                     &CsgDistanceRuler::SetSecondY, &CsgDistanceRuler::SetSecondZ};
    (distance->*setters[id - kRulerFirstPointXItem])(local);
    // The measure has to be brought up to date before the distance and extent items are refreshed,
    // since they read their values from the ruler.
    distance->UpdateMeasure();
    refresh({kRulerDistanceItem, kRulerExtentXItem, kRulerExtentYItem, kRulerExtentZItem});
    redraw();
    return;
  }

  CsgWorldSpace* ws = dynamic_cast<CsgWorldSpace*>(m_worldSpace);
  switch (id) {
    case kEntityNameItem: {
      // One undo step for several entities, as with the materials. A locator is named through its
      // locator id, which matches the label that FillWidgetItemState shows.
      const bool grouped = entities.size() > 1;
      if (grouped) BeginActionGroup(ItemText("Change labels"));
      for (CdnEntity* e : entities) {
        auto* locator = dynamic_cast<CsgLocator*>(e);
        NameElement(locator ? locator->GetLocatorId() : e->GetId(), record.GetText());
      }
      if (grouped) EndActionGroup();
      return;
    }
    case kReferenceDistanceItem:
      // Distances below 0.001, zero and negative ones included, are ignored. The field is
      // refreshed in either case, so a refused entry is replaced by the value still in force.
      if (record.GetDoubleValue() >= 0.001) {
        if (ws) ws->SetReferenceDistance(FromDisplayUnits(record.GetDoubleValue()));
        // These four items are derived from the comparison of the reference and validated
        // distances or from the state of the world space, so they follow each accepted distance.
        refresh({kWorldSpaceValidItem, kWorldSpaceTransformedItem, kScaleChangedItem, kDistanceChangedItem});
      }
      refresh({kReferenceDistanceItem});
      return;
    // Two items accept the pending world space and the two below discard it; which item was used
    // makes no difference beyond that.
    case kWorldSpaceValidItem:
    case kScaleChangedItem:
      if (scene) scene->OnValidateWorldSpace();
      return;
    case kWorldSpaceTransformedItem:
    case kDistanceChangedItem:
      if (scene) scene->OnCancelWorldSpace();
      return;

    case kHideSelectionItem:
    case kShowOnlySelectedItem:
    case kShowAllItem: {
      std::vector<CsgTransformed*> hideable;
      if (id == kHideSelectionItem) {
        for (CdnEntity* e : entities)
          if (auto* node = dynamic_cast<CsgTransformed*>(e); node && node->IsHideable()) hideable.push_back(node);
        // With nothing hideable selected no node changes, and no notification is sent.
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
        // Goes over the whole database, not just the selection. Show-only sets each hideable node
        // to its selected state, so a selected node that was hidden becomes visible.
        for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
          if (auto* node = dynamic_cast<CsgTransformed*>(it.Current()); node && node->IsHideable())
            node->SetShown(id == kShowAllItem || node->IsSelected());
      }
      // Sent once after all nodes are set, so listeners see the final state instead of one message
      // for each node.
      CsgShowHideTransformedNotifier shown;
      Publish(&shown);
      return;
    }

    // Snapshot.
    case kSnapshotFileItem:
      m_snapshotFileName = record.GetText();
      refresh({kSnapshotFileItem});
      return;
    case kSnapshotWidthItem:
      m_snapshotWidth = record.GetIntValue();
      // The aspect is width over height, and the side not edited is truncated: with an aspect of
      // 1.5, a width of 1000 gives a height of 666. Only the other field is refreshed, so the
      // typed side stays as entered.
      m_snapshotHeight = static_cast<int>(std::trunc(m_snapshotWidth / m_snapshotAspect));
      refresh({kSnapshotHeightItem});
      return;
    case kSnapshotHeightItem:
      m_snapshotHeight = record.GetIntValue();
      m_snapshotWidth = static_cast<int>(std::trunc(m_snapshotAspect * m_snapshotHeight));
      refresh({kSnapshotWidthItem});
      return;
    default: break;
  }

  // View display.
  if (id >= kAlphaLevelItem && id <= kDrawAnimationPathItem) {
    CsgDrawContext* ctx = scene ? scene->GetCurrentDrawContext() : nullptr;
    if (!ctx) return;
    CsgCamera* camera = ctx->GetCamera();
    bool done = true;
    // A textured mode needs both the drawing mode and the textures switched on, because its item
    // is checked only when both hold. The lists passed in name the other two textured modes so
    // that they lose their check mark.
    auto modeChange = [&](int mode, ItemIds ids) {
      ctx->SetDrawingMode(mode, true);
      ctx->SetDrawTextures(true);
      refresh(ids);
      scene->InvalidateAll();
    };
    switch (id) {
      case kAlphaLevelItem: ctx->SetAlphaLevel(record.GetIntValue()); break;
      case kUseAlphaItem:
        // The plain toggles invert the state of the view and ignore the value in the record. Items
        // that carry a real value, such as anti-aliasing, read it from the record instead.
        ctx->SetUseAlpha(!ctx->GetUseAlpha());
        refresh({kAlphaLevelItem, kAlphaLevelLabelItem});
        break;
      case kDraw3dObjectsItem:
        ctx->SetDraw3dObjects(!ctx->GetDraw3dObjects());
        // These items are enabled only while the 3D objects are drawn, so their state changes with
        // this toggle.
        refresh({kBackFaceCullingItem, kDrawNormalsItem, kDrawSmartEdgesItem, kTexturedBlendModeItem,
                 kTexturedShadedModeItem, kTexturedWireModeItem, kMeshesBlendItem});
        break;
      case kBackFaceCullingItem:
        ctx->SetBackFaceCulling(!ctx->GetBackFaceCulling());
        // Back-face culling and picking through exclude each other: switching culling on forces
        // nearest picking, and kPickThroughItem does the reverse. Switching either one off leaves
        // the other as it is.
        if (ctx->GetBackFaceCulling()) {
          CsgDrawContext::SetPickNearest(true);
          refresh({kPickThroughItem});
        }
        break;
      case kDrawNormalsItem:
        ctx->SetDrawNormals(!ctx->GetDrawNormals());
        refresh({kDrawNormalsItem});
        break;
      case kDrawSmartEdgesItem:
        ctx->SetDrawSmartEdges(!ctx->GetDrawSmartEdges());
        refresh({kDrawSmartEdgesItem});
        break;
      case kDrawLocatorsItem:
        ctx->SetDrawLocators(!ctx->GetDrawLocators());
        refresh({kDrawLabelsItem, kDrawAutomaticPointsItem, kDrawUserGeometryItem, kDrawLocatorsItem});
        break;
      case kDrawUserGeometryItem: ctx->SetDrawManualLocators(!ctx->GetDrawManualLocators()); break;
      case kDrawLabelsItem: ctx->SetDrawLocatorLabels(!ctx->GetDrawLocatorLabels()); break;
      case kDrawAutomaticPointsItem: ctx->SetDrawAutoLocators(!ctx->GetDrawAutoLocators()); break;
      case kDrawImagesItem:
        ctx->SetDrawBackgroundImage(!ctx->GetDrawBackgroundImage());
        // Both items are enabled according to whether the background image is drawn.
        refresh({kViewImagePlaneDistanceItem, kAlphaLevelItem});
        break;
      case kDrawCamerasItem:
        ctx->SetDrawCameras(!ctx->GetDrawCameras());
        refresh({kDrawCamerasItem, kViewImagePlaneDistanceItem});
        break;
      case kDrawGuidingLinesItem: ctx->SetDrawGuidingLines(!ctx->GetDrawGuidingLines()); break;
      case kDrawingModeItem:
        // The mode arrives in the record's parameter, not in its integer value. Unlike modeChange,
        // this path leaves the texture setting alone.
        ctx->SetDrawingMode(record.GetParameter(), true);
        refresh({kAlphaLevelItem, kMeshesBlendItem, kAlphaLevelLabelItem, kUseAlphaItem, kDrawTexturesItem,
                 kDrawingModeItem, kTexturedBlendModeItem, kTexturedShadedModeItem});
        scene->InvalidateAll();
        break;
      case kTexturedShadedModeItem:
        modeChange(0, {kAlphaLevelItem, kMeshesBlendItem, kAlphaLevelLabelItem, kUseAlphaItem, kTexturedBlendModeItem,
                       kTexturedWireModeItem, kDrawTexturesItem, kDrawingModeItem});
        break;
      case kTexturedWireModeItem:
        modeChange(3, {kAlphaLevelItem, kMeshesBlendItem, kAlphaLevelLabelItem, kUseAlphaItem, kTexturedBlendModeItem,
                       kTexturedShadedModeItem, kDrawTexturesItem, kDrawingModeItem});
        break;
      case kTexturedBlendModeItem:
        modeChange(2, {kAlphaLevelItem, kMeshesBlendItem, kAlphaLevelLabelItem, kUseAlphaItem, kTexturedShadedModeItem,
                       kTexturedWireModeItem, kDrawTexturesItem, kDrawingModeItem});
        break;
      case kDrawTexturesItem:
        ctx->SetDrawTextures(!ctx->GetDrawTextures());
        refresh({kDrawTexturesItem});
        break;
      case kDrawSplatsItem:
        ctx->SetDrawSplats(!ctx->GetDrawSplats());
        refresh({kDrawSplatsItem});
        break;
      case kDrawGridItem:
        ctx->SetDrawGrid(!ctx->GetDrawGrid());
        refresh({kDrawGridItem});
        break;
      case kDrawDimensionsItem: ctx->SetDrawDimensions(!ctx->GetDrawDimensions()); break;
      case kAntiAliasingItem: ctx->SetAntiAliasing(record.IsChecked()); break;
      case kCullFaceItem: ctx->SetCullFaceChoice(record.GetIntValue()); break;
      case kPolygonModeItem: ctx->SetPolygonModeChoice(record.GetIntValue()); break;
      case kLightModelItem: ctx->SetLightModelChoice(record.GetIntValue()); break;
      case kBlendSourceItem: ctx->SetBlendSourceFactor(record.GetIntValue()); break;
      case kBlendDestinationItem: ctx->SetBlendDestinationFactor(record.GetIntValue()); break;
      case kPickThroughItem: {
        const bool wasNearest = CsgDrawContext::GetPickNearest();
        CsgDrawContext::SetPickNearest(!wasNearest);
        // Nearest picking was on, so picking through has just been enabled, and culling has to go
        // off in this view.
        if (wasNearest) {
          ctx->SetBackFaceCulling(false);
          refresh({kBackFaceCullingItem});
        }
        break;
      }
      case kApplyToAllViewsItem: CsgDrawContext::SetApplyToAllViews(record.IsChecked()); break;
      case kViewFieldOfViewItem:
        if (camera) camera->SetFieldOfView(record.GetDoubleValue());
        break;
      case kViewRotationXItem:
      case kViewRotationYItem:
      case kViewRotationZItem:
        if (camera) {
          // Read, changed in one component and set back, with the degrees of the widget turned
          // into radians.
          CdnVect3<double> r = camera->GetTransform().GetRotation();
          r[id - kViewRotationXItem] = record.GetDoubleValue() * kItemRadians;
          camera->GetTransform().SetRotation(r);
        }
        break;
      case kExposureLevelItem: ctx->SetExpoLevel(static_cast<float>(record.GetDoubleValue())); break;
      case kViewImagePlaneDistanceItem:
        // The item shows the distance of the current view's camera, but a new value goes to every
        // calibrated camera in the database. Values of 1 or less change nothing.
        if (db && record.GetIntValue() > 1)
          for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
            if (auto* calibrated = dynamic_cast<CsgCamera*>(it.Current()); calibrated && calibrated->IsCalibrated())
              calibrated->SetImagePlaneDistance(record.GetIntValue());
        break;
      case kMeshesBlendItem: ctx->SetMeshesBlend(record.GetIntValue()); break;
      case kDrawAnimationPathItem:
        ctx->SetDrawAnimationPath(!ctx->GetDrawAnimationPath());
        refresh({kDrawAnimationPathItem});
        break;
      // Ids of this range without a handler, such as the list items, must not cause a redraw.
      default: done = false;
    }
    if (!done) return;
    // Tested after the switch, so ticking the apply-to-all item copies the present display options
    // to all views at once. Otherwise only the current view is redrawn.
    if (CsgDrawContext::GetApplyToAllViews()) {
      scene->CopyDisplayOptionsToAllViews();
      scene->RedrawViews();
    } else {
      scene->RedrawCurrentView();
    }
    return;
  }

  // Mapping groups.
  if (id >= kMappingGroupNameItem && id <= kSelectMappingMeshItem) {
    if (!scene || !db) return;
    std::vector<CdnMappingGroup*> groups;
    // The same lookup as when filling: without a resolvable first group, all items of this range
    // are ignored, including the mesh selection.
    scene->GetMappingGroupsToEdit(groups);
    CdnMappingGroup* current = db->GetMappingGroup(scene->GetFirstMappingGroupToEdit());
    if (!current) return;
    switch (id) {
      case kMappingGroupNameItem:
        // The new name goes to all groups being edited, although the field shows the name of the
        // first one.
        for (CdnMappingGroup* g : groups)
          if (auto* group = dynamic_cast<CsgMappingGroup*>(g)) RenameMappingGroup(group, record.GetText());
        refresh({kMappingGroupNameItem});
        return;
      case kSelectMappingMaterialItem:
        if (current->GetMaterialId() != -1) {
          // The selection is changed through the owning main kernel, which may be of another
          // class, hence the cast. The material is added to the selection and does not replace it.
          if (auto* main = dynamic_cast<CdnKernel*>(GetOwningKernel())) main->AddToSelection(current->GetMaterialId());
          redraw();
        }
        refresh({kSelectMappingMaterialItem});
        return;
      case kSelectMappingMeshItem: {
        // The mesh is looked up from the current group before any selection is cleared.
        CdnEntity* mesh = db->GetEntity(current->GetMeshId());
        if (CsgMaterialMgr* manager = GetMaterialMgr()) manager->ClearMappingGroupSelection();
        // Clearing must come before selecting, or the mesh would be dropped again. If the mesh no
        // longer exists, the selection simply ends up empty.
        scene->ClearSelection();
        if (mesh) scene->SelectEntity(mesh, true);
        redraw();
        refresh({kSelectMappingMeshItem});
        return;
      }
      default: return;
    }
  }
}

}  // namespace scenegraph_kernel
}  // namespace zp
