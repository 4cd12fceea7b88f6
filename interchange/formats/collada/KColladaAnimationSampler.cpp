/*
 * Carries keyframes between a COLLADA "animation" element and kit curves, with the sampler's flat
 * arrays as the meeting point of both directions. On import, Read follows channel, sampler and
 * inputs to the sources and fills the arrays; ToCurve then picks one output component out of them,
 * or ToTransformCurves splits 4x4 matrices into translation, rotation and scaling keys. On export,
 * FromCurve must run before Write, which expects one value per key and tangents as time and value
 * pairs. The two free functions at the end find a property's curve and shift existing translation
 * keys.
 */
#include "interchange/formats/collada/KColladaAnimationSampler.h"

#include "interchange/animation/KFbxAnimCurve.h"
#include "interchange/animation/KFbxAnimCurveNode.h"
#include "interchange/animation/KFbxAnimLayer.h"
#include "interchange/animation/KFbxAnimStack.h"
#include "interchange/base/animation/KFCurveKey.h"
#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/objects/KFbxProperty.h"
#include "interchange/base/time/KTime.h"
#include "interchange/formats/collada/KColladaDocument.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <cmath>
#include <cstring>

namespace {

// A tangent handle nearer in time to its key than this counts as having no length, so ToCurve sets
// slope and weight to zero instead of dividing by the tiny distance.
constexpr double kSamplerEpsilon = 2.220446e-16;
constexpr float kSamplerWeight = KFCURVE_DEFAULT_WEIGHT;

// Every number of a source's array, at most as many as its accessor promises
// (count x stride) and never more than its text can hold.
std::vector<double> SamplerReadAll(const xmlNode* source) {
  const KColladaSourceReader<double> reader(source);
  const long long stride = std::max(1, reader.GetStride());
  // The array is read flat, with every number its own item, so components stay interleaved and
  // ToCurve picks them out by index. A count of 3 with stride 2 makes room for 6 numbers; if the
  // text holds 5, the result has 5.
  std::vector<double> values(size_t(reader.GetBoundedCount() * stride), 0.0);
  // Only what the array holds: a short array gives fewer keys, not zero keys.
  values.resize(size_t(values.empty() ? 0 : reader.Read(values.data(), int(values.size()), 0, 1, 1, 0, 1, 1, 0.0)));
  return values;
}

KTime SamplerTime(double seconds) {
  KTime time;
  time.SetSeconds(seconds);
  return time;
}

}  // namespace

const KString& KColladaElementHolder::GetId() {
  // An element without the attribute gives an empty string, which is kept like any other id, so
  // the document is asked once.
  if (!mId) mId = std::make_unique<KString>(KColladaGetAttribute(mElement, "id"));
  return *mId;
}

// The returned pointer stays owned by this holder. KColladaFindChild accepts a null parent, so a
// missing "asset" ends in the same null result as a missing "unit".
const KFbxUnitScale* KColladaElementHolder::GetUnitScale() {
  if (!mUnit) {
    const xmlNode* unit = KColladaFindChild(KColladaFindChild(mElement, "asset"), "unit");
    if (!unit) return nullptr;
    mUnit = std::make_unique<KFbxUnitScale>();
    KColladaGetUnitScale(*mUnit, unit);
  }
  return mUnit.get();
}

// Resolves the links in order: the first "channel" names a sampler by id, the sampler's inputs
// name sources, and the map turns those ids into elements. A broken link on the way to INPUT or
// OUTPUT returns before any array is touched, though the element itself has already been replaced.
void KColladaAnimationSampler::Read(const xmlNode* animation, const std::map<KString, xmlNode*>& sources) {
  if (animation) SetElement(animation);
  animation = GetElement();
  const xmlNode* channel = KColladaFindChild(animation, "channel");
  if (!channel) return;
  const KString samplerId = KColladaGetSourceId(channel);
  const xmlNode* sampler = KColladaFindChildByAttribute(animation, "id", samplerId.Text(), "");
  if (!sampler) return;
  const xmlNode* input = KColladaFindInputSource(sampler, "INPUT", sources);
  const xmlNode* output = KColladaFindInputSource(sampler, "OUTPUT", sources);
  // Times and values are required. Interpolation and tangents are optional, and ToCurve has a
  // fallback for each of them.
  if (!input || !output) return;
  const xmlNode* interpolation = KColladaFindInputSource(sampler, "INTERPOLATION", sources);
  const xmlNode* inTangent = KColladaFindInputSource(sampler, "IN_TANGENT", sources);
  const xmlNode* outTangent = KColladaFindInputSource(sampler, "OUT_TANGENT", sources);

  const KColladaSourceReader<double> inputReader(input);
  const KColladaSourceReader<double> outputReader(output);
  mTimes = SamplerReadAll(input);
  // A key has one time, so the list is cut to the accessor's count. The key count then follows
  // from the times really read: a short array means fewer keys.
  mTimes.resize(std::min<size_t>(mTimes.size(), size_t(inputReader.GetBoundedCount())));
  mKeyCount = int(mTimes.size());
  mOutputStride = outputReader.GetStride();
  mValues = SamplerReadAll(output);
  if (interpolation) {
    const KColladaSourceReader<KString> names(interpolation);
    mInterpolationStride = names.GetStride();
    // Computed in 64 bits because the product of two ints from the document may not fit an int.
    // The smaller of the two limits wins: 10 keys against a source of 4 names give 4 entries, and
    // ToCurve treats the remaining keys as having an unknown name.
    const long long wanted = (long long)mKeyCount * std::max(1, mInterpolationStride);
    const long long room = (long long)names.GetBoundedCount() * std::max(1, mInterpolationStride);
    mInterpolations.assign(size_t(std::max(0LL, std::min(wanted, room))), KString());
    names.Read(mInterpolations.data(), int(mInterpolations.size()), 0, 1, 1, 0, 1, 1, KString());
  }
  if (inTangent) {
    const KColladaSourceReader<double> reader(inTangent);
    // The stride is kept because ToCurve tells the tangent layout from it: 1 or the output stride
    // means plain values, anything else means time and value pairs.
    mInTangentStride = reader.GetStride();
    mInTangents = SamplerReadAll(inTangent);
  }
  if (outTangent) {
    const KColladaSourceReader<double> reader(outTangent);
    mOutTangentStride = reader.GetStride();
    mOutTangents = SamplerReadAll(outTangent);
  }
}

// Writes one key per sampler key. A kit key describes the segment that starts at it, so key i
// receives its own outgoing tangent together with the incoming tangent of key i + 1. That is why
// the loop looks one key ahead throughout and the last key gets no tangents.
void KColladaAnimationSampler::ToCurve(KFbxAnimCurve* curve, int c, double s, const Warning& warn) const {
  if (!curve || mKeyCount <= 0 || mTimes.empty() || mValues.empty() || mOutputStride <= 0) return;
  const int stride = mOutputStride;
  // Only keys the arrays hold a time and a value for.
  int keys = std::min<int>(mKeyCount, int(mTimes.size()));
  // Drops keys from the end until the last one has a value for component c. With stride 3, c = 2
  // and 8 values, key 2 would need index 2 + 2 * 3 = 8 and is dropped, while key 1 needs index 5
  // and stays.
  while (keys > 0 && size_t(c + (keys - 1) * stride) >= mValues.size())
    --keys;
  if (c < 0 || keys <= 0) return;
  auto value = [&](int i) { return mValues[size_t(c + i * stride)]; };
  // Where component c starts within one key's tangent numbers. With output stride 3 and tangent
  // stride 6, a component owns 6 / 3 = 2 numbers, so component 1 starts at 2. A tangent stride of
  // 1 has a single number per key, at position 0.
  const int inOffset = mInTangentStride == 1 ? 0 : c * (mInTangentStride / stride);
  const int outOffset = mOutTangentStride == 1 ? 0 : c * (mOutTangentStride / stride);
  // Without an interpolation source the keys are linear. A list that is merely too short gives an
  // empty name instead, which ends in the BEZIER branch with a warning.
  auto name = [&](int i) -> KString {
    if (mInterpolations.empty()) return KString("LINEAR");
    return size_t(i) < mInterpolations.size() ? mInterpolations[size_t(i)] : KString();
  };
  // Bounds-checked access to the tangent arrays. When it fails, the caller leaves slope, weight
  // and flag at their defaults, so a short tangent array costs some tangents but no keys.
  auto at = [](const std::vector<double>& array, long long index, double& out) {
    if (index < 0 || size_t(index) >= array.size()) return false;
    out = array[size_t(index)];
    return true;
  };

  // Paired with EndKeyChanges after the loop. The early returns all come before this line, so the
  // pair is never left open.
  curve->BeginKeyChanges();
  curve->ReserveKeys(keys);
  for (int i = 0; i < keys; ++i) {
    const double t = mTimes[size_t(i)];
    const bool last = i + 1 >= keys;
    const double dt = last ? 0.0 : mTimes[size_t(i + 1)] - t;
    const double dv = last ? 0.0 : value(i + 1) - value(i);
    KString interpolation = name(i);
    // Starting point for HERMITE, BEZIER and unknown names: a cubic key with automatic tangents,
    // which stays as it is when the sampler has no tangent arrays.
    uint32_t interpolationCode = KFCURVE_INTERPOLATION_CUBIC;
    uint32_t tangentMode = KFCURVE_TANGEANT_AUTO;
    float right = 0.0f, nextLeft = 0.0f, rightWeight = kSamplerWeight, nextLeftWeight = kSamplerWeight;
    uint32_t flags = KFCURVE_WEIGHTED_NONE;
    bool constant = false;
    if (interpolation == "LINEAR") {
      interpolationCode = KFCURVE_INTERPOLATION_LINEAR;
    } else if (interpolation == "STEP") {
      interpolationCode = KFCURVE_INTERPOLATION_CONSTANT;
      constant = true;
    } else if (interpolation == "HERMITE") {
      if (HasTangents()) {
        tangentMode = KFCURVE_TANGEANT_USER;
        double tangent = 0.0;
        if (!last && !mInTangents.empty() && dt != 0.0 && at(mInTangents, c + (i + 1) * (long long)stride, tangent)) {
          nextLeft = float(dv * tangent / dt);
          flags |= KFCURVE_WEIGHTED_NEXT_LEFT;
        }
        if (!last && !mOutTangents.empty() && dt != 0.0 && at(mOutTangents, c + i * (long long)stride, tangent)) {
          right = float(dv * tangent / dt);
          flags |= KFCURVE_WEIGHTED_RIGHT;
        }
      }
    } else {
      // The callback may be empty, hence the test. It is called again for each key with such a
      // name.
      if (interpolation != "BEZIER" && warn) {
        KString text("This interpolation type is not supported: ");
        text += interpolation;
        text += " It will be interpreted as BEZIER.";
        warn(text);
      }
      if (HasTangents()) {
        tangentMode = KFCURVE_TANGEANT_USER;
        if (!last && name(i + 1) == "LINEAR") {
          if (dt != 0.0) nextLeft = float(dv / dt);
        } else if (!last && !mInTangents.empty()) {
          const double ti1 = mTimes[size_t(i + 1)], vi1 = value(i + 1);
          // Plain values say nothing about the handle's time, so the handle is taken to span a
          // third of the segment, as in a cubic Bezier with evenly spaced control points. With s =
          // 1, p = 2 and dt = 1.5 the slope is 2 / 0.5 = 4.
          if (mInTangentStride == 1 || mInTangentStride == stride) {
            double p = 0.0;
            if (at(mInTangents, (i + 1) * (long long)mInTangentStride + inOffset, p) && dt != 0.0) {
              flags |= KFCURVE_WEIGHTED_NEXT_LEFT;
              nextLeft = float(s * p / (dt / 3.0));
            }
          } else {
            // The pair is the handle's absolute time and value. For keys at 0 and 2 seconds, a
            // next value of 10 and a handle at (1.5, 9), the weight is 0.5 / 2 = 0.25 and the
            // slope 1 / 0.5 = 2 with s = 1.
            double pt = 0.0, pv = 0.0;
            const long long base = (i + 1) * (long long)mInTangentStride + inOffset;
            if (at(mInTangents, base, pt) && at(mInTangents, base + 1, pv)) {
              flags |= KFCURVE_WEIGHTED_NEXT_LEFT;
              // A handle lying on its key, or two keys at the same time, would divide by zero. The
              // weighted flag stays set, so the zero weight is passed on rather than the default
              // one.
              if (std::fabs(ti1 - pt) < kSamplerEpsilon || dt == 0.0) {
                nextLeft = 0.0f;
                nextLeftWeight = 0.0f;
              } else {
                nextLeftWeight = float((ti1 - pt) / dt);
                nextLeft = float(s * (vi1 - pv) / (ti1 - pt));
              }
            }
          }
        }
        if (!last && !mOutTangents.empty()) {
          if (mOutTangentStride == 1 || mOutTangentStride == stride) {
            double q = 0.0;
            if (at(mOutTangents, c + i * (long long)stride, q) && dt != 0.0) {
              flags |= KFCURVE_WEIGHTED_RIGHT;
              right = float(s * q / (dt / 3.0));
            }
          } else {
            // Mirror image of the incoming case, measured forward from this key. A key at time 0
            // with value 4 and a handle at (0.5, 5) in a segment of 2 seconds gives slope 2 and
            // weight 0.25 with s = 1.
            double qt = 0.0, qv = 0.0;
            const long long base = i * (long long)mOutTangentStride + outOffset;
            if (at(mOutTangents, base, qt) && at(mOutTangents, base + 1, qv)) {
              flags |= KFCURVE_WEIGHTED_RIGHT;
              if (std::fabs(qt - t) < kSamplerEpsilon || dt == 0.0) {
                right = 0.0f;
                rightWeight = 0.0f;
              } else {
                right = float(s * (qv - value(i)) / (qt - t));
                rightWeight = float((qt - t) / dt);
              }
            }
          }
        }
      }
    }
    const KTime time = SamplerTime(t);
    const int index = curve->AddKeyAt(time);
    if (index < 0) continue;
    curve->SetKey(index, time, float(value(i) * s), interpolationCode, tangentMode, right, nextLeft, flags, rightWeight,
                  nextLeftWeight);
    // Done after SetKey because the mode belongs to a key that must already exist at this index.
    if (constant) curve->SetKeyConstantMode(index, 0);
  }
  curve->EndKeyChanges();
}

// Needs exactly 16 numbers per key and does nothing otherwise. Each matrix is split into its three
// parts, and their nine components go to nine separate curves at the same time.
void KColladaAnimationSampler::ToTransformCurves(KFbxNode* node, KFbxAnimLayer* layer, double s,
                                                 const KFbxAffineMat44* first) const {
  if (!node || !layer || mKeyCount <= 0 || mOutputStride != 16) return;
  KFbxProperty* properties[3] = {&node->LclTranslation, &node->LclRotation, &node->LclScaling};
  static const char* const kChannels[3] = {"X", "Y", "Z"};
  KFbxAnimCurve* curves[9] = {};
  for (int p = 0; p < 3; ++p)
    for (int a = 0; a < 3; ++a) {
      // Missing curves are created here. One that still comes back null is skipped in the loops
      // below, so the other channels get their keys all the same.
      curves[p * 3 + a] = KColladaGetChannelCurve(*properties[p], layer, kChannels[a], true);
      if (curves[p * 3 + a]) curves[p * 3 + a]->BeginKeyChanges();
    }
  // Whole matrices only: 40 values hold 2 of them, and the 8 numbers left over are ignored.
  const int keys = std::min<int>(int(mTimes.size()), int(mValues.size() / 16));
  for (int i = 0; i < keys; ++i) {
    KFbxAffineMat44 matrix;
    for (int k = 0; k < 16; ++k)
      matrix.SetElement(k / 4, k % 4, mValues[size_t(i * 16 + k)]);
    // COLLADA lists a matrix row by row with the translation in the last column, while the kit
    // keeps it in the last row. Entry 3, the x translation, is stored at (0, 3) and ends up at (3,
    // 0).
    matrix = matrix.Transpose();
    if (first) matrix = *first * matrix;
    const KFbxVector4 parts[3] = {matrix.GetTranslation(), matrix.GetRotation(), matrix.GetScaling()};
    const KTime time = SamplerTime(mTimes[size_t(i)]);
    for (int p = 0; p < 3; ++p)
      for (int a = 0; a < 3; ++a) {
        KFbxAnimCurve* curve = curves[p * 3 + a];
        if (!curve) continue;
        const double v = p == 2 ? parts[p][a] * s : parts[p][a];
        const int index = curve->AddKeyAt(time);
        // Keys are linear whatever the sampler's interpolation names say; its tangents play no
        // part for matrices.
        if (index >= 0)
          curve->SetKey(index, time, float(v), KFCURVE_INTERPOLATION_LINEAR, KFCURVE_TANGEANT_AUTO, 0.0f, 0.0f,
                        KFCURVE_WEIGHTED_NONE, kSamplerWeight, kSamplerWeight);
      }
  }
  for (KFbxAnimCurve* curve : curves)
    if (curve) curve->EndKeyChanges();
}

// Every array is reset or cleared first, so a sampler can be filled again from another curve. A
// null curve leaves zero keys.
void KColladaAnimationSampler::FromCurve(KFbxAnimCurve* curve, double s) {
  mKeyCount = curve ? curve->GetKeyCount() : 0;
  mOutputStride = 1;
  mInterpolationStride = 1;
  mTimes.assign(size_t(mKeyCount), 0.0);
  mValues.assign(size_t(mKeyCount), 0.0);
  mInterpolations.assign(size_t(mKeyCount), KString());
  mInTangents.clear();
  mOutTangents.clear();
  mInTangentStride = mOutTangentStride = 0;
  // A zero scale would be a divisor below. The arrays then keep their zeros and empty names, still
  // sized to the key count.
  if (!curve || s == 0.0) return;
  bool cubic = false;
  for (int i = 0; i < mKeyCount; ++i) {
    mTimes[size_t(i)] = curve->GetKeyTime(i).GetSeconds();
    mValues[size_t(i)] = curve->GetKeyValue(i) / s;
    const uint32_t interpolation = curve->GetKeyInterpolation(i);
    if (interpolation == KFCURVE_INTERPOLATION_CONSTANT)
      mInterpolations[size_t(i)] = "STEP";
    else if (interpolation == KFCURVE_INTERPOLATION_LINEAR)
      mInterpolations[size_t(i)] = "LINEAR";
    else if (interpolation == KFCURVE_INTERPOLATION_CUBIC) {
      mInterpolations[size_t(i)] = "BEZIER";
      cubic = true;
    }
  }
  // Tangents are stored when at least one key is cubic, and then for the whole curve, since the
  // sources hold one pair per key.
  if (!cubic) return;
  mInTangentStride = mOutTangentStride = 2;
  mInTangents.assign(size_t(2 * mKeyCount), 0.0);
  mOutTangents.assign(size_t(2 * mKeyCount), 0.0);
  // Turns slopes and weights back into absolute handles, the reverse of ToCurve. A key at 2
  // seconds with value 10, a predecessor at 0, left weight 0.25 and left slope 2 gives the handle
  // (2 - 0.5, 10 - 1) = (1.5, 9). The first key's incoming pair and the last key's outgoing pair
  // stay zero, and ToCurve does not read them.
  for (int j = 0; j < mKeyCount; ++j) {
    const double t = mTimes[size_t(j)], v = mValues[size_t(j)];
    if (j > 0) {
      const double w = curve->GetKeyLeftWeight(j), d = curve->GetKeyLeftSlope(j) / s;
      const double delta = t - mTimes[size_t(j - 1)];
      mInTangents[size_t(2 * j)] = t - w * delta;
      mInTangents[size_t(2 * j + 1)] = v - w * d * delta;
    }
    if (j + 1 < mKeyCount) {
      const double w = curve->GetKeyRightWeight(j), d = curve->GetKeyRightSlope(j) / s;
      const double delta = mTimes[size_t(j + 1)] - t;
      mOutTangents[size_t(2 * j)] = t + w * delta;
      mOutTangents[size_t(2 * j + 1)] = v + w * d * delta;
    }
  }
}

// All ids grow from one base, target id and member joined by "-", so the sampler's inputs and the
// channel can refer to elements by rebuilding the same text. Sources come first, then the sampler,
// then the channel, the order COLLADA uses. The result belongs to the parent's tree.
xmlNode* KColladaAnimationSampler::Write(xmlNode* parent, const KString& targetId, const KString& member) const {
  xmlNode* animation = KColladaAddChild(parent, "animation");
  if (!animation) return nullptr;
  KString base = targetId;
  base += "-";
  base += member;
  auto id = [&](const char* suffix) {
    KString text = base;
    text += suffix;
    return text;
  };
  // Named params ("TIME", the member's last part) are what other readers
  // match the sampler's sources by.
  xmlNode* times = KColladaAddDoubleSource(animation, id("-input"), mTimes.data(), mKeyCount, 1);
  if (xmlNode* param = KColladaFirstParam(times)) KColladaSetAttribute(param, "name", "TIME");
  xmlNode* output = KColladaAddDoubleSource(animation, id("-output"), mValues.data(), mKeyCount, 1);
  // The part after the last dot names the output: "rotateX.ANGLE" gives "ANGLE", and a member
  // without a dot is used whole.
  const int dot = member.FindLastChar('.');
  if (xmlNode* param = KColladaFirstParam(output))
    KColladaSetAttribute(param, "name", dot >= 0 ? member.Mid(dot + 1) : member);
  KColladaAddStringSource(animation, id("-interpolation"), mInterpolations.data(), mKeyCount, 1);
  // Both lists or neither: the sampler then refers only to tangent sources written here.
  const bool tangents = !mInTangents.empty() && !mOutTangents.empty();
  if (tangents) {
    KColladaAddDoubleSource(animation, id("-intan"), mInTangents.data(), mKeyCount, 2);
    KColladaAddDoubleSource(animation, id("-outtan"), mOutTangents.data(), mKeyCount, 2);
  }
  xmlNode* sampler = KColladaAddChild(animation, "sampler");
  KColladaSetAttribute(sampler, "id", base);
  auto input = [&](const char* semantic, const char* suffix) {
    xmlNode* element = KColladaAddChild(sampler, "input");
    KColladaSetAttribute(element, "semantic", semantic);
    KColladaSetAttribute(element, "source", KColladaUrlOf(id(suffix)));
  };
  input("INPUT", "-input");
  input("OUTPUT", "-output");
  input("INTERPOLATION", "-interpolation");
  if (tangents) {
    input("IN_TANGENT", "-intan");
    input("OUT_TANGENT", "-outtan");
  }
  xmlNode* channel = KColladaAddChild(animation, "channel");
  KColladaSetAttribute(channel, "source", KColladaUrlOf(base));
  // The channel's target is a path, the id followed by "/" and the member, unlike its source,
  // which is a "#" reference.
  KString target = targetId;
  target += "/";
  target += member;
  KColladaSetAttribute(channel, "target", target);
  return animation;
}

KFbxAnimCurve* KColladaGetChannelCurve(KFbxProperty& property, KFbxAnimLayer* layer, const char* channel, bool create) {
  if (!property.IsValid() || !layer) return nullptr;
  const KString name = property.GetName();
  const KString nodeName = KFbxAnimCurveNode::GetNodeNameForProperty(name.Text());
  return property.GetAnimCurve(layer, nodeName.Text(), channel ? channel : name.Text(), create);
}

// Does nothing for a node outside a scene, because the stacks and layers are reached through the
// scene.
void KColladaOffsetTranslationCurves(KFbxNode* node, double x, double y, double z) {
  KFbxObject* scene = node ? node->GetScene() : nullptr;
  if (!scene) return;
  const KFbxClassHandle stackClass = KFbxAnimStack::ClassId();
  const KFbxClassHandle layerClass = KFbxAnimLayer::ClassId();
  const double offsets[3] = {x, y, z};
  static const char* const kChannels[3] = {"X", "Y", "Z"};
  for (int s = 0; s < scene->GetSrcObjectCount(&stackClass); ++s) {
    auto* stack = static_cast<KFbxAnimStack*>(scene->GetSrcObject(&stackClass, s));
    for (int l = 0; stack && l < stack->GetMemberCount(layerClass); ++l) {
      auto* layer = static_cast<KFbxAnimLayer*>(stack->GetMember(layerClass, l));
      for (int a = 0; a < 3; ++a) {
        // With create off, a component that has no curve in this layer is skipped rather than
        // given an empty one.
        KFbxAnimCurve* curve = KColladaGetChannelCurve(node->LclTranslation, layer, kChannels[a], false);
        if (!curve) continue;
        for (int k = 0; k < curve->GetKeyCount(); ++k)
          curve->OffsetKeyValue(k, float(offsets[a]));
      }
    }
  }
}
