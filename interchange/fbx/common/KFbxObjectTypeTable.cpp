/*
 * Holds a constant table of object types and a linear search over it. KFbxFindObjectTypeRow
 * answers the first row that fits the type, the sub-type and the version, so the order of the rows
 * is part of the table's meaning. Each row carries one set of mode bits per version, which lets a
 * class be treated differently in the two formats without a second table.
 */
#include "interchange/fbx/common/KFbxObjectTypeTable.h"

namespace {

// This bit hides a row from one version and leaves it visible to the other: "Geometry" with "Line"
// is found for FBX 7 and not for FBX 6.
constexpr unsigned kAbsent = eKFbxRowAbsent;
// The value is zero, so it cannot be tested as a bit; a row is plain when no other bit is set.
constexpr unsigned kPlain = eKFbxRowPlain;
constexpr unsigned kScene = eKFbxRowSceneOnly;
constexpr unsigned kSceneElseGeneric = eKFbxRowSceneElseGeneric;
constexpr unsigned kGeometry = eKFbxRowGeometry;
constexpr unsigned kVersion = eKFbxRowVersion;
// The modes are separate bits and add up: 2 + 4 + 8 = 14 here.
constexpr unsigned kPlug = kSceneElseGeneric | eKFbxRowNoAttach | kVersion;

// Within a type, rows of a named sub-type stand before the row of any.
const KFbxObjectTypeRow kObjectTypeRows[] = {
    // type, sub-type, class, preferred class, {FBX 7, FBX 6}
    {"Geometry", "Mesh", "KFbxMesh", "", {kPlain, kGeometry}},
    {"Geometry", "Subdiv", "KFbxSubdiv", "", {kAbsent, kGeometry}},
    {"Geometry", "Nurb", "KFbxNurb", "", {kPlain, kGeometry}},
    {"Geometry", "NurbsSurface", "KFbxNurbsSurface", "", {kPlain, kGeometry}},
    {"Geometry", "Patch", "KFbxPatch", "", {kPlain, kGeometry}},
    {"Geometry", "NurbsCurve", "KFbxNurbsCurve", "", {kPlain, kGeometry}},
    {"Geometry", "TrimNurbsSurface", "KFbxTrimNurbsSurface", "", {kPlain, kGeometry}},
    {"Geometry", "Boundary", "KFbxBoundary", "", {kPlain, kGeometry}},
    {"Geometry", "Line", "KFbxLine", "", {kPlain, kAbsent}},
    {"Geometry", "Shape", "KFbxShape", "", {eKFbxRowShapeElseGeneric, kAbsent}},
    {"Texture", nullptr, "KFbxFileTexture", "TVLQTextureDefinition", {kPlain, kPlain}},
    {"Thumbnail", nullptr, "KFbxThumbnail", "", {kPlain, kAbsent}},
    {"Video", nullptr, "KFbxVideo", "", {kPlain, kPlain}},
    {"Container", nullptr, "KFbxContainer", "", {kSceneElseGeneric, kSceneElseGeneric}},
    {"Deformer", "Skin", "KFbxSkin", "", {kScene, kScene}},
    {"Deformer", "Cluster", "KFbxCluster", "", {kScene, kScene}},
    {"Deformer", "VertexCacheDeformer", "KFbxVertexCacheDeformer", "", {kScene | kVersion, kScene}},
    {"Deformer", "BlendShape", "KFbxBlendShape", "", {kScene | eKFbxRowNeedsShape | kVersion, kAbsent}},
    {"Deformer", "BlendShapeChannel", "KFbxBlendShapeChannel", "", {kScene | eKFbxRowNeedsShape, kAbsent}},
    {"Pose", "BindPose", "KFbxPose", "", {kScene, kAbsent}},
    {"Pose", "RestPose", "KFbxPose", "", {kScene, kAbsent}},
    {"Constraint", "Character", "KFbxCharacter", "", {eKFbxRowNoAttach, kAbsent}},
    {"ControlSetPlug", "ControlSetPlug", "KFbxControlSetPlug", "", {kPlug, kPlug}},
    {"Cache", nullptr, "KFbxCache", "", {kSceneElseGeneric, kSceneElseGeneric}},
    {"ExposureControl", nullptr, "KFbxExposureControl", "", {kVersion, kPlain}},
    {"Implementation", nullptr, "KFbxImplementation", "", {kVersion, kPlain}},
    {"BindingTable", nullptr, "KFbxBindingTable", "", {kPlain, kPlain}},
    {"BindingOperator", nullptr, "KFbxBindingOperator", "", {kPlain, kPlain}},
    {"SelectionNode", nullptr, "KFbxSelectionNode", "", {kPlain, kPlain}},
    {"Document", nullptr, "KFbxDocument", "", {kVersion, kVersion}},
    {"LayeredTexture", nullptr, "KFbxLayeredTexture", "", {kPlain, kPlain}},
    {"Collection", "SelectionSet", "KFbxSelectionSet", "", {kPlain, kPlain}},
    {"Collection", nullptr, "KFbxCollection", "", {kVersion, kPlain}},
    {"ProceduralTexture", nullptr, "KFbxProceduralTexture", "", {kPlain, kAbsent}},
    {"ObjectMetaData", nullptr, "KFbxObjectMetaData", "", {kPlain, kPlain}},
    {"AnimationStack", nullptr, "KFbxAnimStack", "", {kPlain, kPlain}},
    {"AnimationLayer", nullptr, "KFbxAnimLayer", "", {kPlain, kPlain}},
    {"AnimationCurveNode", nullptr, "KFbxAnimCurveNode", "", {kPlain, kAbsent}},
    {"AnimationCurve", nullptr, "KFbxAnimCurve", "", {kPlain, kAbsent}},
    {"GenericNode", nullptr, "KFbxGenericNode", "", {kVersion, kSceneElseGeneric | kVersion}},
    {"GeometryWeightedMap", nullptr, "KFbxGeometryWeightedMap", "", {kVersion, kVersion}},
};

}  // namespace

// The version indexes the two mode columns directly, so it must be one of the enumeration's two
// values. The answer points into the constant table and is not to be freed.
const KFbxObjectTypeRow* KFbxFindObjectTypeRow(EKFbxObjectTableVersion version, const KString& type,
                                               const KString& subType) {
  // "Collection" with "SelectionSet" stops at KFbxSelectionSet, and with another sub-type goes on
  // to KFbxCollection. Were the two rows swapped, the general one would hide the named one.
  for (const KFbxObjectTypeRow& row : kObjectTypeRows)
    if (!(row.modes[version] & eKFbxRowAbsent) && type == KString(row.type) &&
        (!row.subType || subType == KString(row.subType)))
      return &row;
  // A listed type can end here too: "Deformer" has no row for any sub-type, so an unlisted
  // sub-type of it finds nothing.
  return nullptr;
}
