// generated, do not edit: documents/scene/generate_elements.py

// Type codes (CxmlElement::GetTypeCode) and declarations of every element
// class of the scene document.
#pragma once

namespace zp {
inline namespace documents {

enum CdnmlTypeCode : int {
  kCdnmlTypeStringValue = 100,
  kCdnmlTypeRealValue = 101,
  kCdnmlTypeIntegerValue = 102,
  kCdnmlTypeBooleanValue = 103,
  kCdnmlTypeColorValue = 104,
  kCdnmlTypeBinaryObject = 105,
  kCdnmlTypeSceneObject = 106,
  kCdnmlTypeTransform = 107,
  kCdnmlTypeMesh = 108,
  kCdnmlTypeFace = 109,
  kCdnmlTypeSharpEdge = 110,
  kCdnmlTypeMaterialGroup = 111,
  kCdnmlTypeMaterial = 112,
  kCdnmlTypeRuler = 113,
  kCdnmlTypeShot = 114,
  kCdnmlTypeCameraFrame = 115,
  kCdnmlTypeImagePlane = 116,
  kCdnmlTypeEqualizationFunction = 117,
  kCdnmlTypePairEqualizationFunc = 118,
  kCdnmlTypeLocator = 119,
  kCdnmlTypeReferenceSystem = 120,
  kCdnmlTypeCalibrationSystem = 121,
  kCdnmlTypeReferenceAxis = 122,
  kCdnmlTypeReferenceDistance = 123,
  kCdnmlTypeAnimationPath = 124,
  kCdnmlTypeTranslation = 125,
  kCdnmlTypeRotation = 126,
  kCdnmlTypeScaling = 127,
  kCdnmlTypeRotationPivot = 128,
  kCdnmlTypeRotationCompensation = 129,
  kCdnmlTypeRotationAxis = 130,
  kCdnmlTypeScalingPivot = 131,
  kCdnmlTypeScalingCompensation = 132,
  kCdnmlTypePosition = 133,
  kCdnmlTypeRectangle = 134,
  kCdnmlTypeVertex = 135,
  kCdnmlTypeNormal = 136,
  kCdnmlTypeTextureCoordinate = 137,
  kCdnmlTypeColor = 138,
  kCdnmlTypeTextureMap = 139,
  kCdnmlTypeMappingGroup = 140,
  kCdnmlTypeFaceGroup = 141,
  kCdnmlTypeCompactMesh = 142,
  kCdnmlTypeCameraInfo = 143,
  kCdnmlTypeCameraResponse = 144,
  kCdnmlTypeCameraDistortion = 145,
  kCdnmlTypeFunc = 146,
  kCdnmlTypeLookupTable = 147,
  kCdnmlTypeExif = 148,
  kCdnmlTypeImageFrame = 149,
  kCdnmlTypeMarker = 150,
  kCdnmlTypeTrackingPattern = 151,
  kCdnmlTypeTrackingArea = 152,
  kCdnmlTypeCameraConstraint = 153,
  kCdnmlTypePointRelation = 154,
  kCdnmlTypeLine = 155,
  kCdnmlTypeContourMask = 156,
  kCdnmlTypeMaskPlane = 157,
  kCdnmlTypeTimeRange = 158,
  kCdnmlTypeMosaic = 159,
  kCdnmlTypeStitching = 160,
  kCdnmlTypePanorama = 161,
  kCdnmlTypeRenderArea = 162,
  kCdnmlTypeHotSpot = 163,
  kCdnmlTypeURLAddress = 164,
  kCdnmlTypeHorizon = 165,
  kCdnmlTypeXref = 166,
  kCdnmlTypeProject = 167,
  kCdnmlTypePreferences = 168,
  kCdnmlTypeExportPreferences = 169,
};

class CdnmlStringValue;
class CdnmlRealValue;
class CdnmlIntegerValue;
class CdnmlBooleanValue;
class CdnmlColorValue;
class CdnmlBinaryObject;
class CdnmlSceneObject;
class CdnmlTransform;
class CdnmlMesh;
class CdnmlFace;
class CdnmlSharpEdge;
class CdnmlMaterialGroup;
class CdnmlMaterial;
class CdnmlRuler;
class CdnmlShot;
class CdnmlCameraFrame;
class CdnmlImagePlane;
class CdnmlEqualizationFunction;
class CdnmlPairEqualizationFunc;
class CdnmlLocator;
class CdnmlReferenceSystem;
class CdnmlCalibrationSystem;
class CdnmlReferenceAxis;
class CdnmlReferenceDistance;
class CdnmlAnimationPath;
class CdnmlTranslation;
class CdnmlRotation;
class CdnmlScaling;
class CdnmlRotationPivot;
class CdnmlRotationCompensation;
class CdnmlRotationAxis;
class CdnmlScalingPivot;
class CdnmlScalingCompensation;
class CdnmlPosition;
class CdnmlRectangle;
class CdnmlVertex;
class CdnmlNormal;
class CdnmlTextureCoordinate;
class CdnmlColor;
class CdnmlTextureMap;
class CdnmlMappingGroup;
class CdnmlFaceGroup;
class CdnmlCompactMesh;
class CdnmlCameraInfo;
class CdnmlCameraResponse;
class CdnmlCameraDistortion;
class CdnmlFunc;
class CdnmlLookupTable;
class CdnmlExif;
class CdnmlImageFrame;
class CdnmlMarker;
class CdnmlTrackingPattern;
class CdnmlTrackingArea;
class CdnmlCameraConstraint;
class CdnmlPointRelation;
class CdnmlLine;
class CdnmlContourMask;
class CdnmlMaskPlane;
class CdnmlTimeRange;
class CdnmlMosaic;
class CdnmlStitching;
class CdnmlPanorama;
class CdnmlRenderArea;
class CdnmlHotSpot;
class CdnmlURLAddress;
class CdnmlHorizon;
class CdnmlXref;
class CdnmlProject;
class CdnmlPreferences;
class CdnmlExportPreferences;

}  // namespace documents
}  // namespace zp
