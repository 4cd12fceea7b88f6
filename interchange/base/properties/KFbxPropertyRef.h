#pragma once
// The {page, record id} pair under every property handle and data type. Copied by
// value; owns nothing. Invalid as {null, -1}; id 0 names the page's root record.

#include <cstdint>

class KFbxPropertyStore;

struct KFbxPropertyRef {
    KFbxPropertyStore* store = nullptr;
    int32_t id = -1;

    bool IsValid() const { return store != nullptr && id != -1; }
    bool operator==(const KFbxPropertyRef& other) const { return store == other.store && id == other.id; }
    bool operator!=(const KFbxPropertyRef& other) const { return !(*this == other); }
};
