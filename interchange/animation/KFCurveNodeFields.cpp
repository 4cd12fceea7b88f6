// KFCurveNode: the node's fields in FBX files (name, user name, time warp id,
// curve, channels, layer id and type, next layer) and the tree rebuilt from
// them, with the corrections older files need.

#include "interchange/animation/KFCurveNode.h"
#include "interchange/base/animation/KFCurveAnimationDefaults.h"
#include "interchange/io/KFbxFieldFile.h"

#include <cstring>
#include <string>

namespace {

bool FieldNodeIsType(const KFCurveNode& node, const char* typeName) {
  const KFCurveValueType* type = node.GetDataType();
  return type && type == KFCurveValueTypeRegistry::Find(typeName);
}

bool FieldNameIs(const KFCurveNode& node, const char* name) { return std::strcmp(node.GetName(), name) == 0; }
bool FieldNameHas(const KFCurveNode& node, const char* part) { return std::strstr(node.GetName(), part) != nullptr; }

KFCurveNode* FindChildNamed(KFCurveNode& parent, const char* name) {
  return parent.GetChildAt(parent.FindChildIndexByName(name));
}

// The child a "Channel" value names: "R", "S", "T" by type, the exact name,
// or the text before a "(" less up to two blanks.
KFCurveNode* FindChannelTarget(KFCurveNode& parent, const std::string& name) {
  if (name == "R" || name == "S" || name == "T") {
    const char* type = name == "R" ? "Lcl Rotation" : name == "S" ? "Lcl Scaling" : "Lcl Translation";
    if (KFCurveNode* found = parent.FindChildByType(KFCurveValueTypeRegistry::Find(type))) return found;
  }
  if (KFCurveNode* found = FindChildNamed(parent, name.c_str())) return found;
  const size_t paren = name.find('(');
  if (paren == std::string::npos) return nullptr;
  std::string cut = name.substr(0, paren);
  for (int blanks = 0; blanks < 2 && !cut.empty() && cut.back() == ' '; ++blanks)
    cut.pop_back();
  return FindChildNamed(parent, cut.c_str());
}

}  // namespace

bool KFCurveNode::FbxStore(KFbxFieldFile& file, bool defaultsOnly, bool shortTransformNames, bool omitUserName,
                           const char* fieldName, bool writeColor, int keyVersion) {
  file.BeginField(fieldName);
  const char* value = GetName();
  if (shortTransformNames) {
    if (FieldNodeIsType(*this, "Lcl Translation"))
      value = "T";
    else if (FieldNodeIsType(*this, "Lcl Rotation"))
      value = "R";
    else if (FieldNodeIsType(*this, "Lcl Scaling"))
      value = "S";
  }
  file.WriteString(value);
  file.BeginBlock();
  if (!omitUserName && std::strcmp(GetTypeName(), GetName()) != 0) file.WriteStringField("UserName", GetTypeName());
  int warpId = 0;
  if (mTimeWarp && KFCurveGetTimeWarpId(mTimeWarp, &warpId)) file.WriteIntField("TimeWarpID", warpId);
  if (mCurve) mCurve->Store(file, defaultsOnly, writeColor, keyVersion);
  for (int i = 0; i < mChildren.GetCount(); ++i)
    mChildren[i]->FbxStore(file, defaultsOnly, shortTransformNames, omitUserName, "Channel", writeColor, keyVersion);
  if (mLayerId != 0) file.WriteIntField("LayerID", mLayerId);
  if (mLayerType != 0) file.WriteIntField("LayerType", mLayerType);
  if (mNextLayer && !defaultsOnly)
    mNextLayer->FbxStore(file, false, shortTransformNames, omitUserName, "LayerChannel", false, keyVersion);
  file.EndBlock();
  file.EndField();
  return true;
}

bool KFCurveNode::ReadUserName(KFbxFieldFile& file) {
  KString userName = file.ReadStringField("UserName", "");
  if (userName.GetLen() > 0) SetTypeName(userName.Text());
  return true;
}

bool KFCurveNode::ReadFields(KFbxFieldFile& file, bool defaultsOnly, bool createMissing, bool readColor) {
  // A field without a block has no fields of its own: reading on in the
  // enclosing scope would select the same "Channel" or "LayerChannel" again,
  // without end. A damaged block leaves its (empty) scope current.
  const bool hasBlock = file.HasBlock();
  if (!file.EnterBlock()) {
    if (hasBlock) file.LeaveBlock();
    return false;
  }
  ReadUserName(file);
  if (mCurve) {
    KFCurveRetrieveInto(file, mCurve, defaultsOnly, readColor);
  } else if (KFCurve* curve = KFCurveRetrieveInto(file, nullptr, defaultsOnly, readColor)) {
    if (mChildren.GetCount() > 0)
      KFCurveDestroy(curve);
    else
      SetKFCurve(curve);
  }
  mLayerId = file.ReadIntField("LayerID", 0);
  SetLayerType(file.ReadIntField("LayerType", 0), nullptr);
  while (ReadChannel(file, this, defaultsOnly, createMissing, readColor)) {}
  ReadLayerChannel(file, this, defaultsOnly);
  AttachTimeWarpField(file);
  file.LeaveBlock();
  CorrectLayerTypeAfterRead(file);
  return true;
}

KFCurveNode* KFCurveNode::ReadChannel(KFbxFieldFile& file, KFCurveNode* parent, bool defaultsOnly, bool createMissing,
                                      bool readColor) {
  // Channels nest a few levels in real files; a file nesting them deeper
  // than this reads no further channels (instead of exhausting the stack).
  constexpr int kMaxChannelDepth = 64;
  thread_local int depth = 0;
  if (depth >= kMaxChannelDepth) return nullptr;
  struct DepthScope {
    int& d;
    explicit DepthScope(int& value) : d(value) { ++d; }
    ~DepthScope() { --d; }
  } scope(depth);
  // Skipped channels continue with the next "Channel" field.
  for (;;) {
    if (!file.SelectField("Channel")) return nullptr;
    const std::string name = file.ReadString().Text();
    KFCurveNode* node = parent ? FindChannelTarget(*parent, name) : nullptr;
    if (!node && parent && parent->GetKFCurve()) {
      file.LeaveField();
      readColor = false;
      continue;
    }
    if (!node && !createMissing) {
      file.LeaveField();
      createMissing = false;
      readColor = false;
      continue;
    }
    if (!node) {
      node = KFbxNew<KFCurveNode>(name.c_str(), name.c_str(), nullptr, 0, 0);
      if (!node) {
        file.LeaveField();
        return nullptr;
      }
      if (!node->mNameRecord) {
        KFbxDelete(node);
        file.LeaveField();
        return nullptr;
      }
      if (parent) parent->AddChild(node);
    }
    node->ReadFields(file, defaultsOnly, createMissing, readColor);
    file.LeaveField();
    if (node->mLayerId >= 1 && parent) {
      KFCurveNode* owner = parent->mLayerOwner;
      if (KFCurveNode* match = FindChildNamed(*owner, node->GetName())) {
        node->mLayerOwner = match;
        if (match->mNameRecord != node->mNameRecord) {
          node->ReleaseNameRecord();
          node->mNameRecord = match->mNameRecord;
          ++node->mNameRecord->references;
        }
      }
    }
    return node;
  }
}

KFCurveNode* KFCurveNode::ReadLayerChannel(KFbxFieldFile& file, KFCurveNode* node, bool defaultsOnly) {
  if (!node || !file.SelectField("LayerChannel")) return nullptr;
  KFCurveNode* layer = CreateFromTemplate(node);
  if (!layer) {
    file.LeaveField();
    return nullptr;
  }
  if (layer != node->mNextLayer) {
    // A layer read twice replaces the one before.
    if (node->mNextLayer) Destroy(node->mNextLayer);
    node->mNextLayer = layer;
    node->NotifyOwner(KFCURVENODE_EVENT_LAYERS);
  }
  layer->mLayerOwner = node->mLayerOwner;
  layer->ReadFields(file, defaultsOnly, true, false);
  file.LeaveField();
  return layer;
}

bool KFCurveNode::ReadChannelInto(KFbxFieldFile& file, bool defaultsOnly, bool createMissing, bool readColor) {
  if (!file.SelectField("Channel")) return false;
  const KString name = file.ReadString();
  mNameRecord->name = name;
  mNameRecord->typeName = name;
  ReadFields(file, defaultsOnly, createMissing, readColor);
  file.LeaveField();
  return true;
}

bool KFCurveNode::ReadLayerFields(KFbxFieldFile& file, bool defaultsOnly) {
  mLayerId = file.ReadIntField("LayerID", 0);
  SetLayerType(file.ReadIntField("LayerType", 0), nullptr);
  ReadLayerChannel(file, this, defaultsOnly);
  AttachTimeWarpField(file);
  CorrectLayerTypeAfterRead(file);
  return true;
}

// An id the current time warp set does not know is ignored; an axis of a base
// node passes its warp to the parent.
void KFCurveNode::AttachTimeWarpField(KFbxFieldFile& file) {
  const int warpId = file.ReadIntField("TimeWarpID", 0);
  KFCurveNode* warp = warpId != 0 ? KFCurveFindTimeWarp(warpId) : nullptr;
  if (!warp) return;
  const bool axis = FieldNameIs(*this, "X") || FieldNameIs(*this, "Y") || FieldNameIs(*this, "Z");
  (mParent && mLayerId == 0 && axis ? mParent : this)->SetTimeWarp(warp);
}

// Layer types of older files, assigned directly (no child added or removed).
void KFCurveNode::CorrectLayerTypeAfterRead(KFbxFieldFile& file) {
  if (FieldNodeIsType(*this, "Lcl Rotation") || FieldNameIs(*this, "R")) {
    if (mChildren.GetCount() == 3)
      mLayerType = 2;
    else if (mLayerType == 2)
      mLayerType = 0;
  }
  if (FieldNodeIsType(*this, "Lcl Translation") || FieldNameIs(*this, "T") || FieldNameHas(*this, "Translation"))
    mLayerType = 1;
  if (FieldNodeIsType(*this, "Lcl Scaling") || FieldNameIs(*this, "S") || FieldNameHas(*this, "Scaling"))
    mLayerType = 3;
  if (file.GetCurrentSectionVersion() == 4000 && mLayerType != 0) {
    if ((FieldNameHas(*this, "R") && !FieldNameIs(*this, "R") && FieldNodeIsType(*this, "Lcl Rotation")) ||
        (FieldNameHas(*this, "T") && !FieldNameIs(*this, "T") && FieldNodeIsType(*this, "Lcl Translation")) ||
        (FieldNameHas(*this, "S") && !FieldNameIs(*this, "S") && FieldNodeIsType(*this, "Lcl Scaling")))
      mLayerType = 0;
  }
}
