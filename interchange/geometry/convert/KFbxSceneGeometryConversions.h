#pragma once
// Whole-scene geometry operations of the kit that no reader or writer runs
// by itself.

class KFbxScene;

// Every node whose attribute is a NURBS surface gets, through the geometry
// converter, an equivalent NURB in its place (nodes sharing the surface
// share the NURB).
void ConvertNurbsSurfacesToNurbs(KFbxScene* scene);
// Every mesh node whose mesh's layer 0 holds normals mapped by polygon
// vertex has them recomputed by control point (counter-clockwise winding).
void RecomputeMeshNormals(KFbxScene* scene);
