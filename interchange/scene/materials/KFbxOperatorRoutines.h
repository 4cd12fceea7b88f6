#pragma once
// The 18 binding operator routines ("AssignOp" ... "NodeDirection") with their
// makers. KFbxSceneInitialize installs the makers so that the kit manager's
// class registration enters them in the routine table.

#include "interchange/base/documents/KFbxBindingOperator.h"

// The makers in registration order; count receives 18.
const KFbxOperatorRoutineMaker* const* KFbxSceneOperatorRoutineMakers(int& count);
