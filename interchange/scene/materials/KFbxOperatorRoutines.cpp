/*
 * Implements the operators that a KFbxBindingOperator can run, each as a stateless routine that
 * reads named parameters from an object and answers a typed value. Compute runs forward;
 * ComputeInverse, where supported, starts from a wanted result, answers a value for the input side
 * and in most routines can store it in the bound property. Computed results leave through
 * PutOutput in a newly allocated buffer with its type code, and stores go through WriteBackAll.
 * KFbxSceneOperatorRoutineMakers publishes one maker per operator name, and a maker builds a fresh
 * routine on each request.
 */
#include "interchange/scene/materials/KFbxOperatorRoutines.h"

#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/objects/KFbxNameTables.h"
#include "interchange/base/properties/KFbxValueConversion.h"
#include "interchange/base/time/KTime.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

namespace {

using Op = KFbxBindingOperator;

// A new buffer of the code holding a copy of value, handed to the outputs.
bool PutOutput(int code, const void* value, int* outTypeCode, void** outValue) {
  // Both outputs stay untouched when the allocation fails. On success the buffer is not freed
  // here, so it passes to whoever receives outValue.
  void* buffer = KFbxAllocateValue(code);
  if (!buffer) return false;
  KFbxCopyValue(code, buffer, value);
  *outTypeCode = code;
  *outValue = buffer;
  return true;
}

bool PutFloat(float value, int* outTypeCode, void** outValue) {
  return PutOutput(eKFbxFloat, &value, outTypeCode, outValue);
}

bool PutInteger(int32_t value, int* outTypeCode, void** outValue) {
  return PutOutput(eKFbxInteger, &value, outTypeCode, outValue);
}

bool ComputeArgumentsOk(const Op* op, const KFbxObject* object, const int* outTypeCode, void* const* outValue) {
  return op && object && outTypeCode && outValue;
}

bool InverseArgumentsOk(const Op* op, const KFbxObject* object, const void* wanted, void* const* outValue,
                        const int* outTypeCode) {
  return op && object && wanted && outValue && outTypeCode;
}

// One value to write back into a parameter's bound property.
struct WriteBackValue {
  // The value is borrowed: it has to stay alive until WriteBackAll returns, and its layout has to
  // match code.
  const char* parameter;
  int code;
  const void* value;
};

// Resolves every property first and writes only when all resolved; true
// without write-back, else whether all resolved.
bool WriteBackAll(const Op* op, KFbxObject* object, bool writeBack, std::initializer_list<WriteBackValue> values) {
  if (!writeBack) return true;
  // Room for four properties, so a list may hold at most four values; the routines here pass one
  // or two.
  KFbxProperty properties[4];
  int i = 0;
  // Resolving is a pass of its own so that a missing second parameter, such as Y in
  // MultiplyDistRoutine, leaves the first one unwritten.
  for (const WriteBackValue& v : values)
    if (!op->ResolveParameterProperty(object, v.parameter, properties[i++])) return false;
  i = 0;
  for (const WriteBackValue& v : values)
    properties[i++].SetValue(v.value, v.code);
  return true;
}

// Base for operators without an inverse: it refuses without touching the outputs or the
// properties.
class NoInverseRoutine : public KFbxOperatorRoutine {
public:
  bool ComputeInverse(const Op*, KFbxObject*, const void*, void**, int*, bool, int) const override { return false; }
};

class AssignOpRoutine : public NoInverseRoutine {
public:
  // The value of X is passed on with its own type code, so the operator is not tied to one type.
  bool Compute(const Op* op, const KFbxObject* object, int* outTypeCode, void** outValue) const override {
    return ComputeArgumentsOk(op, object, outTypeCode, outValue) &&
           op->ResolveParameterValue(object, "X", outTypeCode, outValue);
  }
};

class ConditionalRoutine : public KFbxOperatorRoutine {
public:
  bool Compute(const Op* op, const KFbxObject* object, int* outTypeCode, void** outValue) const override {
    if (!ComputeArgumentsOk(op, object, outTypeCode, outValue)) return false;
    bool predicate = false;
    const bool resolved = op->ResolveBoolParameter(object, "predicate", &predicate);
    // Only the chosen branch is resolved, so the other may be missing. Success needs both the
    // predicate and the branch.
    const bool branch =
        op->ResolveParameterValue(object, resolved && predicate ? "ifTrue" : "ifFalse", outTypeCode, outValue);
    return resolved && branch;
  }
  bool ComputeInverse(const Op* op, KFbxObject* object, const void* wanted, void** outValue, int* outTypeCode,
                      bool writeBack, int) const override {
    if (!InverseArgumentsOk(op, object, wanted, outValue, outTypeCode)) return false;
    // The wanted value becomes the predicate itself and is read as a 32-bit integer.
    const int32_t value = *static_cast<const int32_t*>(wanted);
    PutInteger(value, outTypeCode, outValue);
    WriteBackAll(op, object, writeBack, {{"predicate", eKFbxInteger, &value}});
    return true;
  }
};

std::string CaseName(int index) { return "case_" + std::to_string(index); }

class SwitchRoutine : public KFbxOperatorRoutine {
public:
  bool Compute(const Op* op, const KFbxObject* object, int* outTypeCode, void** outValue) const override {
    if (!ComputeArgumentsOk(op, object, outTypeCode, outValue)) return false;
    int selector = 0;
    // An unresolved selector fails outright; default is used only when the selector is known and
    // its case does not resolve, such as selector 7 without a case_7.
    if (!op->ResolveIntParameter(object, "switch", &selector)) return false;
    if (op->ResolveParameterValue(object, CaseName(selector).c_str(), outTypeCode, outValue)) return true;
    return op->ResolveParameterValue(object, "default", outTypeCode, outValue);
  }
  bool ComputeInverse(const Op* op, KFbxObject* object, const void* wanted, void** outValue, int* outTypeCode,
                      bool writeBack, int) const override {
    if (!InverseArgumentsOk(op, object, wanted, outValue, outTypeCode)) return false;
    KFbxProperty first;
    // The type of case_0 decides how wanted is read and compared, so the inverse cannot work
    // without it.
    if (!op->ResolveParameterProperty(object, "case_0", first)) return false;
    // Index 0 is put out first and stands when no later case matches or when case_0 is neither a
    // float nor a vector.
    if (!PutInteger(0, outTypeCode, outValue)) return false;
    int32_t& chosen = *static_cast<int32_t*>(*outValue);
    const int compared = first.GetTypeCode();
    if (compared == eKFbxVector || compared == eKFbxFloat) {
      // Case 0 is already the fallback, so the search starts at 1. The entry count serves as an
      // upper bound, and indices without a case are skipped: with 5 entries, case_1 to case_4 are
      // tried.
      for (int i = 1; i < op->CountEntries(); ++i) {
        int code = 0;
        void* value = nullptr;
        if (!op->ResolveParameterValue(object, CaseName(i).c_str(), &code, &value)) continue;
        bool equal = false;
        // Equality is exact, without tolerance, and the first match wins. A case whose type
        // differs from that of case_0 never matches.
        if (code == compared && compared == eKFbxFloat) {
          equal = *static_cast<const float*>(value) == *static_cast<const float*>(wanted);
        } else if (code == compared) {
          const double* a = static_cast<const double*>(value);
          const double* b = static_cast<const double*>(wanted);
          equal = a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
        }
        // Each resolved value arrives in a buffer that this loop has to release, so it is freed
        // before a match can leave the loop.
        KFbxFreeValue(code, value);
        if (equal) {
          chosen = i;
          break;
        }
      }
    }
    const int32_t result = chosen;
    WriteBackAll(op, object, writeBack, {{"switch", eKFbxInteger, &result}});
    return true;
  }
};

class TRSToMatrixRoutine : public NoInverseRoutine {
public:
  bool Compute(const Op* op, const KFbxObject* object, int* outTypeCode, void** outValue) const override {
    if (!ComputeArgumentsOk(op, object, outTypeCode, outValue)) return false;
    double t[3] = {}, r[3] = {}, s[3] = {};
    if (!op->ResolveVectorParameter(object, "T", t) || !op->ResolveVectorParameter(object, "R", r) ||
        !op->ResolveVectorParameter(object, "S", s))
      return false;
    KFbxMat44 matrix;
    matrix.SetTRS(KFbxVector4(t[0], t[1], t[2]), KFbxVector4(r[0], r[1], r[2]), KFbxVector4(s[0], s[1], s[2]));
    double values[16];
    // Flattened row by row: row 3, column 0 lands in values[12].
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 4; ++column)
        values[row * 4 + column] = matrix.Get(row, column);
    return PutOutput(eKFbxMatrix, values, outTypeCode, outValue);
  }
};

// Float X (op) float Y.
template <typename Combine> class BinaryFloatRoutine : public NoInverseRoutine {
public:
  bool Compute(const Op* op, const KFbxObject* object, int* outTypeCode, void** outValue) const override {
    if (!ComputeArgumentsOk(op, object, outTypeCode, outValue)) return false;
    float x = 0.0f, y = 0.0f;
    if (!op->ResolveFloatParameter(object, "X", &x) || !op->ResolveFloatParameter(object, "Y", &y)) return false;
    return PutFloat(Combine()(x, y), outTypeCode, outValue);
  }
};

struct AddFloats {
  float operator()(float x, float y) const { return x + y; }
};
struct SubtractFloats {
  float operator()(float x, float y) const { return x - y; }
};
struct MultiplyFloats {
  float operator()(float x, float y) const { return x * y; }
};
// Power through the identity x^y = exp(y * ln x), which holds for x above 0: 2 and 3 give exp(3 *
// 0.693), about 8.
struct PowerFloats {
  float operator()(float x, float y) const { return std::exp(y * std::log(x)); }
};

// Scale factors count centimetres per unit, hence 100 for a metre.
const KFbxUnitScale kMetre{100.0, 1.0};

class MultiplyDistRoutine : public KFbxOperatorRoutine {
public:
  bool Compute(const Op* op, const KFbxObject* object, int* outTypeCode, void** outValue) const override {
    if (!ComputeArgumentsOk(op, object, outTypeCode, outValue)) return false;
    KFbxDistance x;
    float y = 0.0f;
    if (!op->ResolveDistanceParameter(object, "X", &x) || !op->ResolveFloatParameter(object, "Y", &y)) return false;
    // The distance is taken in metres whatever unit it carries: 250 centimetres with Y 2 gives 2.5
    // * 2 = 5.
    return PutFloat(x.ValueIn(kMetre) * y, outTypeCode, outValue);
  }
  // The index selects how wanted is read: 0 means a KFbxDistance, 1 a float in metres. Any other
  // index succeeds without an output or a write.
  bool ComputeInverse(const Op* op, KFbxObject* object, const void* wanted, void** outValue, int* outTypeCode,
                      bool writeBack, int index) const override {
    if (!InverseArgumentsOk(op, object, wanted, outValue, outTypeCode)) return false;
    // Y is written as 1 so that X alone carries the wanted value and the product still matches it.
    const float one = 1.0f;
    if (index == 0) {
      const KFbxDistance& distance = *static_cast<const KFbxDistance*>(wanted);
      PutOutput(eKFbxDistance, &distance, outTypeCode, outValue);
      return WriteBackAll(op, object, writeBack, {{"X", eKFbxDistance, &distance}, {"Y", eKFbxFloat, &one}});
    }
    if (index != 1) return true;
    KFbxDistance x;
    if (!op->ResolveDistanceParameter(object, "X", &x)) return false;
    const float metres = *static_cast<const float*>(wanted);
    // Metres become centimetres and then the unit X already has: 2.54 metres with scale factor
    // 2.54 give 254 / 2.54 = 100.
    const float value = metres * 100.0f / float(x.unit.scaleFactor);
    PutFloat(value, outTypeCode, outValue);
    // The output is the bare number, while the property gets it together with the unit, which
    // stays as it was.
    const KFbxDistance written(value, x.unit);
    return WriteBackAll(op, object, writeBack, {{"X", eKFbxDistance, &written}, {"Y", eKFbxFloat, &one}});
  }
};

class OneOverXRoutine : public KFbxOperatorRoutine {
public:
  bool Compute(const Op* op, const KFbxObject* object, int* outTypeCode, void** outValue) const override {
    if (!ComputeArgumentsOk(op, object, outTypeCode, outValue)) return false;
    float x = 0.0f;
    if (!op->ResolveFloatParameter(object, "X", &x)) return false;
    return PutFloat(1.0f / x, outTypeCode, outValue);
  }
  bool ComputeInverse(const Op* op, KFbxObject* object, const void* wanted, void** outValue, int* outTypeCode,
                      bool writeBack, int) const override {
    if (!InverseArgumentsOk(op, object, wanted, outValue, outTypeCode)) return false;
    // The reciprocal undoes itself: wanted 4 gives X 0.25, and Compute turns that back into 4.
    const float value = 1.0f / *static_cast<const float*>(wanted);
    PutFloat(value, outTypeCode, outValue);
    return WriteBackAll(op, object, writeBack, {{"X", eKFbxFloat, &value}});
  }
};

class DegreeToRadianRoutine : public KFbxOperatorRoutine {
public:
  bool Compute(const Op* op, const KFbxObject* object, int* outTypeCode, void** outValue) const override {
    if (!ComputeArgumentsOk(op, object, outTypeCode, outValue)) return false;
    float x = 0.0f;
    if (!op->ResolveFloatParameter(object, "X", &x)) return false;
    // The factor is pi / 180; the product is formed in double and narrowed once at the end, so 180
    // gives about 3.14159.
    return PutFloat(float(double(x) * 0.01745329238474369), outTypeCode, outValue);
  }
  bool ComputeInverse(const Op* op, KFbxObject* object, const void* wanted, void** outValue, int* outTypeCode,
                      bool writeBack, int) const override {
    if (!InverseArgumentsOk(op, object, wanted, outValue, outTypeCode)) return false;
    // The factor is 180 / pi, the counterpart of the one in Compute: 1.5708 gives about 90.
    const float value = float(double(*static_cast<const float*>(wanted)) * 57.295780181884766);
    PutFloat(value, outTypeCode, outValue);
    return WriteBackAll(op, object, writeBack, {{"X", eKFbxFloat, &value}});
  }
};

class VectorDegreeToRadianRoutine : public KFbxOperatorRoutine {
public:
  bool Compute(const Op* op, const KFbxObject* object, int* outTypeCode, void** outValue) const override {
    if (!ComputeArgumentsOk(op, object, outTypeCode, outValue)) return false;
    double x[3] = {};
    if (!op->ResolveVectorParameter(object, "X", x)) return false;
    for (double& component : x)
      component *= 0.017453292519943295;
    return PutOutput(eKFbxVector, x, outTypeCode, outValue);
  }
  bool ComputeInverse(const Op* op, KFbxObject* object, const void* wanted, void** outValue, int* outTypeCode,
                      bool writeBack, int) const override {
    if (!InverseArgumentsOk(op, object, wanted, outValue, outTypeCode)) return false;
    double value[3];
    std::memcpy(value, wanted, sizeof(value));
    for (double& component : value)
      component *= 57.29577951308232;
    PutOutput(eKFbxVector, value, outTypeCode, outValue);
    return WriteBackAll(op, object, writeBack, {{"X", eKFbxVector, value}});
  }
};

class SphericalToCartesianRoutine : public KFbxOperatorRoutine {
public:
  bool Compute(const Op* op, const KFbxObject* object, int* outTypeCode, void** outValue) const override {
    if (!ComputeArgumentsOk(op, object, outTypeCode, outValue)) return false;
    float rho = 0.0f, theta = 0.0f, phi = 0.0f;
    bool yUp = false;
    if (!op->ResolveFloatParameter(object, "rho", &rho) || !op->ResolveFloatParameter(object, "theta", &theta) ||
        !op->ResolveFloatParameter(object, "phi", &phi) || !op->ResolveBoolParameter(object, "YUp", &yUp))
      return false;
    // The angles are in radians. Phi is measured from the up axis and theta turns around it.
    const double r = rho, sinPhi = std::sin(phi), cosPhi = std::cos(phi);
    const double sinTheta = std::sin(theta), cosTheta = std::cos(theta);
    double v[3];
    // Both layouts describe the same point, with (x, y, z) of the z-up form becoming (x, z, -y).
    // For rho 2 and both angles at pi / 2, z-up gives (0, 2, 0) and y-up (0, 0, -2), up to
    // rounding.
    if (yUp) {
      v[0] = r * sinPhi * cosTheta;
      v[1] = r * cosPhi;
      v[2] = -r * sinPhi * sinTheta;
    } else {
      v[0] = r * sinPhi * cosTheta;
      v[1] = r * sinPhi * sinTheta;
      v[2] = r * cosPhi;
    }
    return PutOutput(eKFbxVector, v, outTypeCode, outValue);
  }
  bool ComputeInverse(const Op* op, KFbxObject* object, const void* wanted, void** outValue, int* outTypeCode, bool,
                      int) const override {
    if (!InverseArgumentsOk(op, object, wanted, outValue, outTypeCode)) return false;
    const double* w = static_cast<const double*>(wanted);
    const float xx = float(w[0] * w[0]), yy = float(w[1] * w[1]), zz = float(w[2] * w[2]);
    const double v[3] = {std::sqrt(xx + yy + zz), std::atan2(w[0], w[1]), std::atan2(w[2], double(std::sqrt(xx + yy)))};
    PutOutput(eKFbxVector, v, outTypeCode, outValue);
    return true;
  }
};

class IsSceneYUpRoutine : public NoInverseRoutine {
public:
  bool Compute(const Op* op, const KFbxObject* object, int* outTypeCode, void** outValue) const override {
    if (!ComputeArgumentsOk(op, object, outTypeCode, outValue)) return false;
    const KFbxClassHandle sceneClass = KFbxScene::ClassId();
    // The scene is found through the object's destination connections, so an object not connected
    // to one gets no answer.
    KFbxObject* found = object->GetDstObject(&sceneClass, 0);
    if (!found || !found->Is(sceneClass)) return false;
    KFbxGlobalSettings* settings = static_cast<KFbxScene*>(found)->GetGlobalSettings();
    if (!settings) return false;
    int sign = 0;
    // GetUpVector also reports a sign, which does not affect the answer; the test is for any axis
    // but Z.
    const bool yUp = settings->GetAxisSystem().GetUpVector(sign) != KFbxAxisConvention::ZAxis;
    return PutOutput(eKFbxBool, &yUp, outTypeCode, outValue);
  }
};

class SymbolIdRoutine : public KFbxOperatorRoutine {
public:
  bool Compute(const Op* op, const KFbxObject* object, int* outTypeCode, void** outValue) const override {
    if (!ComputeArgumentsOk(op, object, outTypeCode, outValue)) return false;
    KString text;
    if (!op->ResolveStringParameter(object, "StringEntry", &text)) return false;
    // The text is turned into a number by a table under the key UVMapName; the inverse uses the
    // same key, so both directions draw on the same ids.
    return PutInteger(KFbxPairIdTable::GetId(text.Text(), "UVMapName"), outTypeCode, outValue);
  }
  bool ComputeInverse(const Op* op, KFbxObject* object, const void* wanted, void** outValue, int* outTypeCode,
                      bool writeBack, int) const override {
    if (!InverseArgumentsOk(op, object, wanted, outValue, outTypeCode)) return false;
    const std::string channel = "UVChannel_" + std::to_string(*static_cast<const int32_t*>(wanted));
    const int32_t id = KFbxPairIdTable::GetId(channel.c_str(), "UVMapName");
    PutInteger(id, outTypeCode, outValue);
    const KString entry(("UVChannel_" + std::to_string(id)).c_str());
    return WriteBackAll(op, object, writeBack, {{"StringEntry", eKFbxString, &entry}});
  }
};

class SpotDistributionRoutine : public NoInverseRoutine {
public:
  bool Compute(const Op* op, const KFbxObject* object, int* outTypeCode, void** outValue) const override {
    if (!ComputeArgumentsOk(op, object, outTypeCode, outValue)) return false;
    int x = 0;
    if (!op->ResolveIntParameter(object, "X", &x)) return false;
    // Only 1 is remapped, to 4, and other values pass unchanged. Inputs 1 and 4 thus give the same
    // result, which cannot be traced back to one input.
    return PutInteger(x == 1 ? 4 : x, outTypeCode, outValue);
  }
};

// The node bound under the routine's own name: its global transform at time 0.
template <bool Position> class NodeTransformRoutine : public NoInverseRoutine {
public:
  bool Compute(const Op* op, const KFbxObject* object, int* outTypeCode, void** outValue) const override {
    if (!ComputeArgumentsOk(op, object, outTypeCode, outValue)) return false;
    // The entry is found by its destination, and its source names the property on the object to
    // which the node is connected.
    const KFbxBindingTableEntry* entry = op->FindByDestination(Position ? "NodePosition" : "NodeDirection");
    if (!entry || !(entry->GetEntryType(true) == "KFbxPropertyEntry")) return false;
    const KFbxProperty property = object->FindProperty(entry->GetSource());
    if (!property.IsValid() || property.GetTypeCode() == eKFbxReference) return false;
    const KFbxClassHandle nodeClass = KFbxNode::ClassId();
    KFbxObject* found = KFbxProperty(property).GetSourceObject(&nodeClass, 0);
    if (!found || !found->Is(nodeClass)) return false;
    // The time is fixed at 0, so an animated node contributes its pose at that moment and not the
    // current one.
    const KFbxAffineMat44& global = static_cast<KFbxNode*>(found)->EvaluateGlobalTransform(KTime(0), 0, true);
    const KFbxVector4 v = Position ? global.GetTranslation() : global.GetRotation();
    // The fourth component is set to 0 for both variants, whatever the matrix delivers.
    const double values[4] = {v[0], v[1], v[2], 0.0};
    return PutOutput(eKFbxVector4, values, outTypeCode, outValue);
  }
};

template <typename Routine> class RoutineMaker : public KFbxOperatorRoutineMaker {
public:
  // Keeps the pointer and not a copy, so name must outlive the maker; the table below passes
  // string literals.
  explicit RoutineMaker(const char* name) : mName(name) {}
  const char* GetRoutineName() const override { return mName; }
  // Answers null when memory runs out, since nothrow replaces the exception. The new routine is
  // not kept here, so it passes to the caller.
  KFbxOperatorRoutine* MakeRoutine() const override { return new (std::nothrow) Routine(); }

private:
  const char* mName;
};

}  // namespace

const KFbxOperatorRoutineMaker* const* KFbxSceneOperatorRoutineMakers(int& count) {
  // Function-local statics are built on the first call and last until the program ends, so the
  // returned table can be kept. The strings are what GetRoutineName answers, so changing one
  // changes the name its operator goes by.
  static const RoutineMaker<AssignOpRoutine> assign("AssignOp");
  static const RoutineMaker<ConditionalRoutine> conditional("ConditionalOperator");
  static const RoutineMaker<SwitchRoutine> switcher("SwitchOperator");
  static const RoutineMaker<TRSToMatrixRoutine> trs("TRSToMatrix");
  static const RoutineMaker<BinaryFloatRoutine<AddFloats>> add("AddOp");
  static const RoutineMaker<BinaryFloatRoutine<SubtractFloats>> subtract("SubstractOp");
  static const RoutineMaker<BinaryFloatRoutine<MultiplyFloats>> multiply("MultiplyOp");
  static const RoutineMaker<MultiplyDistRoutine> multiplyDist("MultiplyDistOp");
  static const RoutineMaker<OneOverXRoutine> oneOver("OneOverXOp");
  static const RoutineMaker<BinaryFloatRoutine<PowerFloats>> power("PowerOp");
  static const RoutineMaker<DegreeToRadianRoutine> degree("DegreeToRadian");
  static const RoutineMaker<VectorDegreeToRadianRoutine> vectorDegree("VectorDegreeToVectorRadian");
  static const RoutineMaker<SphericalToCartesianRoutine> spherical("SphericalToCartesian");
  static const RoutineMaker<IsSceneYUpRoutine> yUp("IsSceneYUp");
  static const RoutineMaker<SymbolIdRoutine> symbol("SymbolIDOp");
  static const RoutineMaker<SpotDistributionRoutine> spot("SpotDistributionChooser");
  // One template serves both operators; its flag picks the transform part and the entry to look
  // up, which carries the same name as the routine.
  static const RoutineMaker<NodeTransformRoutine<true>> position("NodePosition");
  static const RoutineMaker<NodeTransformRoutine<false>> direction("NodeDirection");
  // A maker is published only when listed here; the count follows from the array size.
  static const KFbxOperatorRoutineMaker* const makers[] = {
      &assign, &conditional, &switcher,     &trs,       &add, &subtract, &multiply, &multiplyDist, &oneOver,
      &power,  &degree,      &vectorDegree, &spherical, &yUp, &symbol,   &spot,     &position,     &direction};
  count = int(sizeof(makers) / sizeof(makers[0]));
  return makers;
}
