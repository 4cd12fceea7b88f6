#pragma once
// The conversion of nodes that do not inherit their parent's scaling
// (inherit type 2, "Rrs") into nodes that do (1, "RSrs"), their static and
// animated scaling divided by the parent's; a kit scene operation that no
// reader or writer runs by itself.

class KFbxIOSettings;
class KFbxNode;
class KFbxScene;

// |a - b| <= tolerance.
bool KFbxEqualWithin(double a, double b, double tolerance);

// Below and including node, children first: every node of inherit type 2
// whose parent is not the root node gets inherit type 1. Its "Lcl Scaling"
// is divided by the parent's (the parent's taken divided by the import
// units scale "Import|AdvOptGrp|UnitsGrp|UnitsScale" when the parent itself
// inherits and is not under the root); in each animation stack the first
// layer's scaling curves are compensated by the parent's curves, or scaled
// by the parent's static scaling and the units scale. Null settings read
// the defaults.
void ConvertScaleCompensation(KFbxScene* scene, KFbxNode* node, const KFbxIOSettings* settings);
