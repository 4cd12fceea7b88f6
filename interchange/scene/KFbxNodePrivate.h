#pragma once
// The private record of a KFbxNode (shared by the node's source files).

#include "interchange/base/memory/KPtrArray.h"
#include "interchange/base/strings/KString.h"
#include "interchange/scene/KFbxNode.h"

struct KFbxNode::Private {
    explicit Private(KFbxNode* node) : owner(node), limits(node) {}
    Private(const Private&) = delete;
    Private& operator=(const Private&) = delete;
    ~Private();

    KFbxPivotSet* pivotSets[2] = {nullptr, nullptr}; // owned, null until a value is stored
    int32_t pivotStates[2] = {1, 1};
    uint8_t untouched[2] = {1, 1};
    KFbxNode* owner;
    KFbxNodeTransformCache cache;
    KPtrArray<KString*> childNames; // owned texts
    KFbxVector4 postTargetRotation;
    KFbxVector4 upTargetRotation;
    int32_t shadingMode = 0;
    uint8_t multiLayer = 0;
    int32_t multiTake = 1;
    KFbxNodeLimits limits;
    KFbxCharacterLink* characterLinks = nullptr; // kit-allocated
    int32_t characterLinkCount = 0;
    int32_t characterLinkCapacity = 0;
};
