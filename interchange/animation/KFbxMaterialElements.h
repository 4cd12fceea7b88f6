#pragma once
// Scene-wide passes over the material layer elements of every geometry, run
// around the conversions between the layer model and the material model of
// textures (KFbxMaterialConverter) and by readers and writers.

#include <vector>

class KFbxLayerElementArray;
class KFbxObject;
class KFbxScene;

// Makes a material element's direct array hold exactly these materials, in
// order. The array mirrors its node's materials: writing it reorders the
// node's materials so that these come first; an empty list only clears it
// (it refills from the node on the next access).
void KFbxSetMaterialReferences(KFbxLayerElementArray& references, const std::vector<KFbxObject*>& materials);

// A geometry used by no node has its material elements emptied. For every
// node using a geometry, a "Direct" material element becomes "IndexToDirect"
// with identity indices, and every material of an element's direct array is
// connected to the node unless it already is.
void KFbxNormalizeMaterialElements(KFbxScene* scene);

// For every geometry with material elements and a node: a "Direct" element's
// direct array is filled with the node's materials; an "Index" or
// "IndexToDirect" element becomes "IndexToDirect" with indices into a direct
// array holding each referenced material once (-1 for a missing one).
void KFbxRebuildMaterialDirectArrays(KFbxScene* scene);
