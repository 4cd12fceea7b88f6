#pragma once
// Static node matrices of the text writers and readers' tests: the local
// matrix of a node from its "Lcl Translation", "Lcl Rotation" and
// "Lcl Scaling" values, and the global matrix as the parent's global matrix
// times the local one (the local one alone at the root). Pivots, pre- and
// post-rotations and animation play no part: the kit's node evaluation
// answers the identity until its evaluator is built, and these stand in for
// it in the writers.

#include "interchange/base/math/KFbxMat44.h"

class KFbxNode;

KFbxAffineMat44 KFbxNodeLocalMatrix(const KFbxNode* node);
KFbxAffineMat44 KFbxNodeGlobalMatrix(const KFbxNode* node);
