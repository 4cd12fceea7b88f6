#!/usr/bin/env python3
"""Writes KFbxClassTable.inc: the kit's classes in registration order.

Each row: class name, parent name, FBX type name, FBX sub-type name, object-name
prefix, whether the class has a create function. "-" means none.
Run: python3 generate_class_table.py > generated/KFbxClassTable.inc
"""

ROWS = """
KFbxObject|-|Object|-|-|yes
KFbxThumbnail|KFbxObject|Thumbnail|-|Thumbnail::|yes
KFbxDocumentInfo|KFbxObject|SceneInfo|-|-|yes
KFbxGeometryWeightedMap|KFbxObject|GeometryWeightedMap|-|GeometryWeightedMap::|yes
KFbxPose|KFbxObject|Pose|-|Pose::|yes
KFbxControlSetPlug|KFbxObject|ControlSetPlug|ControlSetPlug|ControlSetPlug::|yes
KFbxCharacterPose|KFbxObject|Pose|CharacterPose|Pose::|yes
KFbxExposureControl|KFbxObject|ExposureControl|-|ExposureControl::|yes
KFbxIOSettings|KFbxObject|-|-|-|yes
KFbxCache|KFbxObject|Cache|-|Cache::|yes
KFbxGlobalSettings|KFbxObject|GlobalSettings|-|-|yes
KFbxIO|KFbxObject|-|-|-|yes
KFbxEnvironment|KFbxObject|KFbxEnvironment|-|KFbxEnvironment::|yes
KFbxSwatchScene|KFbxObject|KFbxSwatchScene|-|-|yes
KFbxObjectMetaData|KFbxObject|ObjectMetaData|ObjectMetaData|ObjectMetaData::|yes
@filters
KFbxCollection|KFbxObject|Collection|-|Collection::|yes
KFbxCollectionExclusive|KFbxCollection|CollectionExclusive|-|CollectionExclusive::|yes
KFbxDocument|KFbxCollection|Document|-|Document::|yes
KFbxScene|KFbxDocument|Scene|-|Scene::|yes
KFbxLibrary|KFbxDocument|-|-|-|yes
KFbxContainer|KFbxObject|Container|Container|Container::|yes
KFbxContainerTemplate|KFbxObject|Container|ContainerTemplate|-|yes
KFbxReference|KFbxObject|SceneReference|SceneReference|SceneReference::|yes
KFbxSelectionSet|KFbxCollection|Collection|SelectionSet|SelectionSet::|yes
KFbxSelectionNode|KFbxObject|SelectionNode|-|SelectionNode::|yes
KFbxDisplayLayer|KFbxCollectionExclusive|CollectionExclusive|DisplayLayer|DisplayLayer::|yes
KFbxAnimStack|KFbxCollection|AnimationStack|-|AnimStack::|yes
KFbxAnimLayer|KFbxCollection|AnimationLayer|-|AnimLayer::|yes
KFbxAnimCurveNode|KFbxObject|AnimationCurveNode|-|AnimCurveNode::|yes
KFbxAnimCurveBase|KFbxObject|-|-|-|no
KFbxAnimCurve|KFbxAnimCurveBase|AnimationCurve|-|-|no
KFbxAnimCurveKFCurve|KFbxAnimCurve|AnimationCurve|-|-|yes
@curves
KFbxAnimEvaluator|KFbxObject|-|-|AnimEvaluator::|no
KFbxAnimEvalClassic|KFbxAnimEvaluator|AnimationEvaluator|-|-|yes
KFbxImporter|KFbxIO|-|-|-|yes
KFbxExporter|KFbxIO|-|-|-|yes
KFbxNode|KFbxObject|Model|-|Model::|yes
KFbxGenericNode|KFbxObject|GenericNode|GenericNode|-|yes
KFbxDeformer|KFbxObject|Deformer|-|Deformer::|yes
KFbxSubDeformer|KFbxObject|SubDeformer|-|SubDeformer::|yes
KFbxConstraint|KFbxObject|Constraint|Constraint|Constraint::|yes
KFbxVideo|KFbxObject|Video|Clip|Video::|yes
KFbxSurfaceMaterial|KFbxObject|Material|-|Material::|yes
KFbxNodeAttribute|KFbxObject|NodeAttribute|NodeAttribute|NodeAttribute::|yes
KFbxSkin|KFbxDeformer|Deformer|Skin|-|yes
KFbxBlendShape|KFbxDeformer|Deformer|BlendShape|-|yes
KFbxVertexCacheDeformer|KFbxDeformer|Deformer|VertexCacheDeformer|-|yes
KFbxCluster|KFbxSubDeformer|Deformer|Cluster|-|yes
KFbxBlendShapeChannel|KFbxSubDeformer|Deformer|BlendShapeChannel|-|yes
KFbxConstraintAim|KFbxConstraint|Constraint|Aim|-|yes
KFbxConstraintParent|KFbxConstraint|Constraint|Parent-Child|-|yes
KFbxConstraintPosition|KFbxConstraint|Constraint|Position From Positions|-|yes
KFbxConstraintRotation|KFbxConstraint|Constraint|Rotation From Rotations|-|yes
KFbxConstraintScale|KFbxConstraint|Constraint|Scale From Scales|-|yes
KFbxCharacter|KFbxConstraint|Constraint|Character|-|yes
KFbxConstraintSingleChainIK|KFbxConstraint|Constraint|Single Chain IK|-|yes
KfbxConstraintCustom|KFbxConstraint|Constraint|Custom|-|yes
KFbxCachedEffect|KFbxNodeAttribute|-|-|-|yes
KFbxLodGroup|KFbxNodeAttribute|NodeAttribute|LodGroup|-|yes
KFbxNull|KFbxNodeAttribute|NodeAttribute|Null|-|yes
KFbxMarker|KFbxNodeAttribute|-|-|-|yes
KFbxCamera|KFbxNodeAttribute|NodeAttribute|Camera|-|yes
KFbxCameraStereo|KFbxCamera|NodeAttribute|CameraStereo|-|yes
KFbxCameraSwitcher|KFbxNodeAttribute|NodeAttribute|CameraSwitcher|-|yes
KFbxLight|KFbxNodeAttribute|NodeAttribute|Light|-|yes
KFbxSkeleton|KFbxNodeAttribute|-|-|-|yes
KFbxOpticalReference|KFbxNodeAttribute|NodeAttribute|Optical|-|yes
KFbxLayerContainer|KFbxNodeAttribute|-|-|-|yes
KFbxGeometryBase|KFbxLayerContainer|Geometry|-|Geometry::|yes
KFbxShape|KFbxGeometryBase|Geometry|Shape|-|yes
KFbxGeometry|KFbxGeometryBase|-|-|-|yes
KFbxMesh|KFbxGeometry|Geometry|Mesh|-|yes
KFbxPatch|KFbxGeometry|Geometry|Patch|-|yes
KFbxNurb|KFbxGeometry|Geometry|Nurb|-|yes
KFbxNurbsSurface|KFbxGeometry|Geometry|NurbsSurface|-|yes
KFbxNurbsCurve|KFbxGeometry|Geometry|NurbsCurve|-|yes
KFbxLine|KFbxGeometry|Geometry|Line|-|yes
KFbxTrimNurbsSurface|KFbxGeometry|Geometry|TrimNurbsSurface|-|yes
KFbxBoundary|KFbxGeometry|Geometry|Boundary|-|yes
KFbxProceduralGeometry|KFbxGeometry|Geometry|-|-|yes
KFbxSubdiv|KFbxGeometry|Geometry|Subdiv|-|yes
KFbxPreviewGenerator|KFbxObject|KFbxPreviewGenerator|-|KFbxPreviewGenerator::|no
KFbxThumbnailGenerator|KFbxPreviewGenerator|-|-|-|no
KFbxObjectThumbnailGenerator|KFbxThumbnailGenerator|-|-|-|yes
KFbxUIObject|KFbxObject|KFbxUIObject|-|KFbxUIObject::|no
KFbxUIDefinition|KFbxUIObject|KFbxUIDefinition|-|KFbxUIDefinition::|yes
KFbxUIWidgetDefinition|KFbxUIObject|KFbxUIWidgetDefinition|-|KFbxUIWidgetDefinition::|yes
KFbxUIImporter|KFbxImporter|-|-|-|yes
KFbxImageWidgetPreviewGenerator|KFbxThumbnailGenerator|-|-|KFbxImageWidgetPreviewGenerator::|no
@widgets
KFbxImplementation|KFbxObject|Implementation|-|Implementation::|yes
KFbxBindingTableBase|KFbxObject|-|-|-|no
KFbxBindingTable|KFbxBindingTableBase|BindingTable|-|BindingTable::|yes
KFbxBindingOperator|KFbxBindingTableBase|BindingOperator|-|BindingOperator::|yes
KFbxTexture|KFbxObject|-|-|-|yes
KFbxFileTexture|KFbxTexture|Texture|-|Texture::|yes
KFbxLayeredTexture|KFbxTexture|LayeredTexture|-|LayeredTexture::|yes
KFbxProceduralTexture|KFbxTexture|ProceduralTexture|-|ProceduralTexture::|yes
KFbxSurfaceLambert|KFbxSurfaceMaterial|Material|-|-|yes
KFbxSurfacePhong|KFbxSurfaceLambert|Material|-|-|yes
KFbxCameraManipulator|KFbxObject|-|-|-|yes
KFbxProcessor|KFbxObject|-|-|-|yes
KFbxProcessorXRefCopy|KFbxProcessor|-|-|-|yes
KFbxProcessorXRefCopyUserLibrary|KFbxProcessorXRefCopy|-|-|-|yes
KFbxProcessorShaderDependency|KFbxProcessor|-|-|-|yes
KFbxImage|KFbxObject|KFbxImage|-|-|yes
KFbxRawImage|KFbxImage|KFbxRaweImage|-|-|yes
KFbxTiledImage|KFbxImage|KFbxTiledImage|-|-|yes
KFbxImageProcess|KFbxObject|KFbxImageProcess|-|-|no
"""

FILTERS = ["KFbxKFCurveFilter"] + ["KFbxKFCurveFilter" + n for n in (
    "KeyReducer", "ConstantKeyReducer", "MatrixConverter", "Resample", "Unroll",
    "GimbleKiller", "TSS", "KeySync", "Scale")]

WIDGETS = [
    "Angle", "Boolean", "ChooseList", "Color", "MappableColor", "Date", "FileReference", "Float",
    "FloatMenu", "FloatMenuChoice", "MappableFloat", "StackPanel", "ImageFileReference", "Integer",
    "IllustratedInteger", "Name", "Percent", "SampleSize", "Size", "String", "Time", "Choice",
    "ChoiceDetail", "Dependency", "Vector2", "Vector3", "Vector4", "Reference", "Button", "Label",
    "Presets", "Statistics", "Units", "Warning", "FrameRate", "Web", "TextLine", "Vazez"]


def text(value):
    return "nullptr" if value == "-" else '"%s"' % value


def main():
    print("// generated, do not edit: written by generate_class_table.py")
    print("// KFBX_CLASS(id, name, parent id, FBX type, FBX sub-type, prefix, has create function)")
    print("// KFBX_STEP(name) marks a step of the registration pass between rows.")
    for line in ROWS.strip().splitlines():
        if line == "@filters":
            print("KFBX_STEP(CurveFilters)")
            for i, name in enumerate(FILTERS):
                parent = "KFbxObject" if i == 0 else "KFbxKFCurveFilter"
                print('KFBX_CLASS(%s, "%s", %s, nullptr, nullptr, nullptr, true)' % (name, name, parent))
            continue
        if line == "@curves":
            print("KFBX_STEP(AnimCurveAlias)")
            continue
        if line == "@widgets":
            for w in WIDGETS:
                name = "KFbxUIWidget" + w
                print('KFBX_CLASS(%s, "%s", KFbxUIWidgetDefinition, nullptr, "%s", nullptr, true)'
                      % (name, name, name))
            continue
        name, parent, fbx, sub, prefix, create = line.split("|")
        print('KFBX_CLASS(%s, "%s", %s, %s, %s, %s, %s)' % (
            name, name, "None" if parent == "-" else parent, text(fbx), text(sub), text(prefix),
            "true" if create == "yes" else "false"))


if __name__ == "__main__":
    main()
