#pragma once
// One COLLADA "animation": its sampler's key times, output values,
// interpolation names and optional tangents in flat arrays. The reader fills
// it from a document and writes kit curve keys from it (one curve per output
// component, or nine transform curves for a matrix output); the writer fills
// it from a kit curve and writes it back as an "animation" element.

#include "interchange/base/properties/KFbxValueTypes.h"
#include "interchange/base/strings/KString.h"

#include <libxml/tree.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class KFbxAffineMat44;
class KFbxAnimCurve;
class KFbxAnimLayer;
class KFbxNode;
class KFbxProperty;

// The COLLADA element an object stands for, with its id and own unit read on demand.
class KColladaElementHolder {
public:
  explicit KColladaElementHolder(const xmlNode* element = nullptr) : mElement(element) {}
  virtual ~KColladaElementHolder() = default;
  const xmlNode* GetElement() const { return mElement; }
  void SetElement(const xmlNode* element) { mElement = element; }
  // The element's "id", read at the first call.
  const KString& GetId();
  // The element's "asset"/"unit" as a unit; null (and asked again next time) without one.
  const KFbxUnitScale* GetUnitScale();

private:
  const xmlNode* mElement;
  std::unique_ptr<KString> mId;
  std::unique_ptr<KFbxUnitScale> mUnit;
};

class KColladaAnimationSampler : public KColladaElementHolder {
public:
  using Warning = std::function<void(const KString&)>;

  KColladaAnimationSampler() = default;
  // Fills the arrays from an "animation" element (null keeps the current one)
  // whose sources are looked up by id. Buffers are sized from the accessor
  // counts and filled up to their end.
  void Read(const xmlNode* animation, const std::map<KString, xmlNode*>& sources);
  int GetKeyCount() const { return mKeyCount; }
  int GetOutputStride() const { return mOutputStride; }
  const std::vector<double>& GetTimes() const { return mTimes; }
  const std::vector<double>& GetValues() const { return mValues; }
  const std::vector<KString>& GetInterpolations() const { return mInterpolations; }
  bool HasTangents() const { return !mInTangents.empty() || !mOutTangents.empty(); }

  // One key per sampler key (only keys whose time and value the arrays hold)
  // into the curve, for output component c, values times scale.
  void ToCurve(KFbxAnimCurve* curve, int component, double scale, const Warning& warn = nullptr) const;
  // Matrix output (stride 16): translation, rotation and scaling keys into the
  // node's nine transform curves of the layer; each matrix after first when
  // given.
  void ToTransformCurves(KFbxNode* node, KFbxAnimLayer* layer, double scale,
                         const KFbxAffineMat44* first = nullptr) const;
  // Fills the arrays from a curve's keys (values divided by scale).
  void FromCurve(KFbxAnimCurve* curve, double scale);
  // Appends "animation" with sources, sampler T-M and channel T/M.
  xmlNode* Write(xmlNode* parent, const KString& targetId, const KString& member) const;

private:
  int mKeyCount = 0;
  std::vector<double> mTimes, mValues, mInTangents, mOutTangents;
  int mOutputStride = 0;
  std::vector<KString> mInterpolations;
  int mInterpolationStride = 0;
  int mInTangentStride = 0, mOutTangentStride = 0;
};

// The property's curve of a channel in the layer (its curve node named after
// the property; the property's own channel when channel is null), created
// when asked.
KFbxAnimCurve* KColladaGetChannelCurve(KFbxProperty& property, KFbxAnimLayer* layer, const char* channel, bool create);
// Adds the values to every key of the node's existing "Lcl Translation" X, Y,
// Z curves in every layer of every stack of its scene.
void KColladaOffsetTranslationCurves(KFbxNode* node, double x, double y, double z);
