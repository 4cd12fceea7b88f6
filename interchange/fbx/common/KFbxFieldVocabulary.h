#pragma once
// The words FBX files use for enumerations of the kit, shared by the writers
// of every generation (and, read back, by the readers). Each function maps a
// value to a constant string and never answers null.

// Layer element mapping mode: 0 "NoMappingInformation", 1 "ByVertice",
// 2 "ByPolygonVertex", 3 "ByPolygon", 4 "ByEdge", 5 "AllSame"; others as 0.
const char* KFbxMappingModeName(int mode);
// Layer element reference mode: 0 "Direct", 1 "Index", 2 "IndexToDirect";
// others as 0.
const char* KFbxReferenceModeName(int mode);
// Texture blend mode, 31 names; others "Normal". The names of 12 ("Screen")
// and 17 ("Hardlight") end with a tab character, as files carry them.
const char* KFbxBlendModeName(int mode);
// Patch and curve type: 0 "Bezier", 1 "BezierQuadric", 2 "Cardinal",
// 3 "BSpline", 4 "Linear"; null for any other value (no word is written).
const char* KFbxCurveTypeName(int type);
// Node backface culling: 0 "CullingOff", 1 "CullingOnCCW", 2 "CullingOnCW";
// others as 0.
const char* KFbxCullingName(int mode);
// Camera aperture (film) format: 1 "16mm Theatrical" to 11 "Imax" (the
// camera's film formats); others "Custom".
const char* KFbxApertureFormatName(int format);
