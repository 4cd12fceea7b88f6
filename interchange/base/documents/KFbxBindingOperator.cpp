/*
 * Computes the parameters of a binding operator and converts them to the type a caller asks for. A
 * parameter name leads to a table entry, which names a property of the object, a constant of the
 * implementation or another operator whose result is used. The operator's own value comes from a
 * routine, found by FunctionName in a process-wide table and created on first use. Makers have to
 * be installed and then registered before that lookup can succeed. Values travel as a type code
 * with an allocated buffer, which the typed resolvers convert and then free.
 */
#include "interchange/base/documents/KFbxBindingOperator.h"

#include "interchange/base/documents/KFbxImplementation.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/properties/KFbxDataType.h"
#include "interchange/base/properties/KFbxValueConversion.h"

#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The installed list holds the makers on offer, and the table holds those registered by name. Both
// keep bare pointers that are never deleted here, so a maker must outlive its entries. The lock
// guards both members.
struct RoutineRegistry {
  std::mutex lock;
  std::map<std::string, const KFbxOperatorRoutineMaker*> table;  // byte-wise order
  std::vector<const KFbxOperatorRoutineMaker*> installed;
};

RoutineRegistry& Routines() {
  // A local static is built on first use, so the registry is ready even when it is called during
  // static initialization elsewhere.
  static RoutineRegistry registry;
  return registry;
}

// Operators being computed on this thread, innermost last.
thread_local std::vector<const KFbxBindingOperator*> tComputing;

// Keeps an operator on the thread's stack for the lifetime of the mark. The destructor removes the
// last entry on any way out of the scope, so marks must end in reverse order of creation, as local
// variables do.
class ComputingMark {
public:
  explicit ComputingMark(const KFbxBindingOperator* op) { tComputing.push_back(op); }
  ~ComputingMark() { tComputing.pop_back(); }
  ComputingMark(const ComputingMark&) = delete;
  ComputingMark& operator=(const ComputingMark&) = delete;
};

bool IsComputing(const KFbxBindingOperator* op) {
  for (const KFbxBindingOperator* active : tComputing)
    if (active == op) return true;
  return false;
}

// A valid property whose data type is not the Reference type.
bool IsUsableBinding(const KFbxProperty& property) {
  return property.IsValid() && property.GetTypeCode() != eKFbxReference;
}

// Reads the property in its own type, without conversion. On success the caller owns the buffer
// and must release it with KFbxFreeValue and the same type code; on failure neither output is
// written.
bool ReadBoundValue(const KFbxProperty& property, int* outTypeCode, void** outValue) {
  const int code = property.GetTypeCode();
  void* buffer = KFbxAllocateValue(code);
  if (!buffer) return false;
  property.GetValue(buffer, code);
  *outTypeCode = code;
  *outValue = buffer;
  return true;
}

// Decimal integer at the start of a text (after blanks, optional sign), 0 without one.
int LeadingInteger(const char* text) {
  while (*text && std::isspace(static_cast<unsigned char>(*text)))
    ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long long value = 0;
  // Once the value reaches 2^32, further digits are skipped, so the 64-bit sum cannot overflow.
  // The result is the low 32 bits: "4294967297" gives 1, and " -12abc" gives -12.
  for (; *text >= '0' && *text <= '9'; ++text)
    if (value < (1LL << 32)) value = value * 10 + (*text - '0');
  return int(uint32_t(negative ? -value : value));
}

// Copying the bytes avoids any demand on the alignment or declared type of the untyped buffer. T
// must be trivially copyable and no larger than the stored value.
template <typename T> T ValueAs(const void* value) {
  T result;
  std::memcpy(&result, value, sizeof(T));
  return result;
}

// Scalars of the integer and floating codes as a double; false for others.
bool ScalarOf(const void* value, int code, double& out) {
  // 64-bit integers above 2^53 may be rounded here, as a double cannot hold all of them exactly.
  switch (code) {
    case eKFbxByte: out = ValueAs<int8_t>(value); return true;
    case eKFbxUByte:
    case eKFbxBool: out = ValueAs<uint8_t>(value); return true;
    case eKFbxShort: out = ValueAs<int16_t>(value); return true;
    case eKFbxUShort: out = ValueAs<uint16_t>(value); return true;
    case eKFbxUInteger: out = ValueAs<uint32_t>(value); return true;
    case eKFbxLongLong: out = double(ValueAs<int64_t>(value)); return true;
    case eKFbxULongLong: out = double(ValueAs<uint64_t>(value)); return true;
    case eKFbxHalfFloat: out = HalfToFloat(ValueAs<uint16_t>(value)); return true;
    case eKFbxInteger:
    case eKFbxEnum: out = ValueAs<int32_t>(value); return true;
    case eKFbxFloat: out = ValueAs<float>(value); return true;
    case eKFbxNumber: out = ValueAs<double>(value); return true;
    default: return false;
  }
}

// Only the exact text "true" counts as true, so "True" and "1" give false. For half floats and for
// types that are not scalars the result keeps the value it had.
void ConvertToBool(const void* value, int code, bool* result) {
  double scalar = 0.0;
  if (code == eKFbxBool)
    *result = ValueAs<uint8_t>(value) != 0;
  else if (code == eKFbxString)
    *result = std::strcmp(static_cast<const KString*>(value)->Text(), "true") == 0;
  else if (code != eKFbxHalfFloat && ScalarOf(value, code, scalar))
    *result = scalar != 0.0;
}

// Floating values lose their fraction towards zero, so -2.7 becomes -2. An unsigned 4294967295
// becomes -1, because its 32 bits are read as signed. Types that reach the default leave the
// result alone.
void ConvertToInt(const void* value, int code, int* result) {
  switch (code) {
    case eKFbxByte: *result = ValueAs<int8_t>(value); break;
    case eKFbxUByte:
    case eKFbxBool: *result = ValueAs<uint8_t>(value); break;
    case eKFbxShort: *result = ValueAs<int16_t>(value); break;
    case eKFbxUShort: *result = ValueAs<uint16_t>(value); break;
    case eKFbxUInteger:
    case eKFbxLongLong:
    case eKFbxULongLong:
    case eKFbxInteger:
    case eKFbxEnum: *result = ValueAs<int32_t>(value); break;  // the low 32 bits (little-endian)
    case eKFbxFloat: *result = int(ValueAs<float>(value)); break;
    case eKFbxNumber: *result = int(ValueAs<double>(value)); break;
    case eKFbxString: *result = LeadingInteger(static_cast<const KString*>(value)->Text()); break;
    default: break;
  }
}

// A distance is delivered in inches, whatever unit it was stored in. 64-bit integers and types
// that are not scalars leave the result unchanged.
void ConvertToFloat(const void* value, int code, float* result) {
  double scalar = 0.0;
  if (code == eKFbxDistance)
    *result = static_cast<const KFbxDistance*>(value)->GetInches();
  else if (code != eKFbxLongLong && code != eKFbxULongLong && ScalarOf(value, code, scalar))
    *result = float(scalar);
}

// The result must have room for three doubles. A fourth vector component is ignored, and a scalar
// such as 2 fills all three places, giving (2, 2, 2).
void ConvertToVector(const void* value, int code, double* result) {
  double scalar = 0.0;
  if (code == eKFbxVector || code == eKFbxVector4)
    std::memcpy(result, value, 3 * sizeof(double));
  else if (ScalarOf(value, code, scalar))
    result[0] = result[1] = result[2] = scalar;
}

}  // namespace

bool KFbxValueToParameterText(const void* value, int typeCode, KString& out) {
  if (!value) return false;
  switch (typeCode) {
    case eKFbxUInteger:
    case eKFbxLongLong:
    case eKFbxULongLong: {
      // These wider or unsigned types are written as the signed value of their low 32 bits, the
      // same reading ConvertToInt uses; an unsigned 4294967295 is therefore passed on as -1.
      const int32_t low = ValueAs<int32_t>(value);
      return KFbxConvertValue(&out, eKFbxString, &low, eKFbxInteger);
    }
    case eKFbxString: out = *static_cast<const KString*>(value); return true;
    case eKFbxReference:
    case eKFbxUndefined: return false;
    default: return typeCode > 0 && typeCode < eKFbxTypeCount && KFbxConvertValue(&out, eKFbxString, value, typeCode);
  }
}

// ---- routine table ----

void KFbxSetOperatorRoutineMakers(const KFbxOperatorRoutineMaker* const* makers, int count) {
  RoutineRegistry& registry = Routines();
  std::lock_guard<std::mutex> guard(registry.lock);
  // A null array or a count below 1 gives an empty range, which clears the list. The table is not
  // touched, and unregistering goes by the list installed at that moment, so a list must be
  // unregistered before another one replaces it if its names are to go.
  registry.installed.assign(makers, makers + (makers && count > 0 ? count : 0));
}

void RegisterOperatorRoutines() {
  RoutineRegistry& registry = Routines();
  std::lock_guard<std::mutex> guard(registry.lock);
  // An existing name is left alone by emplace, so the first maker registered under it wins and a
  // repeated call changes nothing.
  for (const KFbxOperatorRoutineMaker* maker : registry.installed)
    if (maker && maker->GetRoutineName()) registry.table.emplace(maker->GetRoutineName(), maker);
}

void UnregisterOperatorRoutines() {
  RoutineRegistry& registry = Routines();
  std::lock_guard<std::mutex> guard(registry.lock);
  for (const KFbxOperatorRoutineMaker* maker : registry.installed)
    if (maker && maker->GetRoutineName()) registry.table.erase(maker->GetRoutineName());
}

const KFbxOperatorRoutineMaker* KFbxFindOperatorRoutine(const char* name) {
  if (!name) return nullptr;
  RoutineRegistry& registry = Routines();
  std::lock_guard<std::mutex> guard(registry.lock);
  const auto found = registry.table.find(name);
  // The pointer is used after the lock is released, so unregistering a maker does not stop a
  // caller that has already found it.
  return found == registry.table.end() ? nullptr : found->second;
}

int KFbxCountOperatorRoutines() {
  RoutineRegistry& registry = Routines();
  std::lock_guard<std::mutex> guard(registry.lock);
  return int(registry.table.size());
}

// ---- operator ----

KFbxClassHandle KFbxBindingOperator::ClassId() { return KFbxKernelClassId(eKFbxClass_KFbxBindingOperator); }

KFbxBindingOperator* KFbxBindingOperator::Create(KFbxKitManager* manager, const char* name) {
  return KFbxCreateOf<KFbxBindingOperator>(ClassId(), manager, name);
}

KFbxBindingOperator* KFbxBindingOperator::Create(KFbxObject* container, const char* name) {
  return KFbxCreateIn<KFbxBindingOperator>(ClassId(), container, name);
}

KFbxBindingOperator::~KFbxBindingOperator() = default;

bool KFbxBindingOperator::ConstructProperties(bool firstOfClass) {
  KFbxBindingTableBase::ConstructProperties(firstOfClass);
  const KFbxDataType& text = KFbxGetBuiltInDataType(eDTKString);
  FunctionName = KFbxCreateStringProperty(RootProperty(), "FunctionName", text, "", firstOfClass);
  TargetName = KFbxCreateStringProperty(RootProperty(), "TargetName", text, "", firstOfClass);
  return true;
}

// Without a routine, the next computation has to look one up again.
void KFbxBindingOperator::DestroyContent() { mRoutine.reset(); }

// Looks up FunctionName and keeps the routine its maker creates. The compute methods call this
// only while no routine is held, so a later change of FunctionName does not replace one already
// bound. An unknown name, or a maker that returns null, makes the first binding fail, and the next
// computation tries again.
bool KFbxBindingOperator::BindRoutine() const {
  const KString name = FunctionName.GetString();
  if (const KFbxOperatorRoutineMaker* maker = KFbxFindOperatorRoutine(name.Text()))
    mRoutine.reset(maker->MakeRoutine());
  return mRoutine != nullptr;
}

bool KFbxBindingOperator::ComputeValue(const KFbxObject* object, int* outTypeCode, void** outValue) const {
  if (!object || !outTypeCode || !outValue) return false;
  if (!mRoutine && !BindRoutine()) return false;
  // Stops cycles: if A needs the value of B and B needs A, the inner call for A returns false
  // instead of recursing forever. The test must come before the mark, or each operator would find
  // itself. The stack is kept per thread, so the same operator running on another thread is not
  // taken for a cycle.
  if (IsComputing(this)) return false;
  ComputingMark mark(this);
  return mRoutine->Compute(this, object, outTypeCode, outValue);
}

bool KFbxBindingOperator::ComputeInverse(KFbxObject* object, const void* wanted, void** outValue, int* outTypeCode,
                                         bool writeBack, int index) const {
  if (!object || !wanted) return false;
  if (!mRoutine && !BindRoutine()) return false;
  // The output pointers are not tested here, so the routine receives them exactly as the caller
  // gave them, null included.
  return mRoutine->ComputeInverse(this, object, wanted, outValue, outTypeCode, writeBack, index);
}

KFbxImplementation* KFbxBindingOperator::GetImplementation() const {
  const KFbxClassHandle kind = KFbxImplementation::ClassId();
  KFbxObject* found = GetDstObject(&kind, 0);
  // The class is checked before the cast, so an unconnected operator or an object of another kind
  // gives null.
  return found && found->Is(kind) ? static_cast<KFbxImplementation*>(found) : nullptr;
}

// Finds the property behind a property or constant entry, searching the object itself or the
// constants of the implementation. Other entry types, operator entries among them, give false. The
// output is assigned only once a usable property has been found.
bool KFbxBindingOperator::FindBoundProperty(const KFbxObject* object, const KFbxBindingTableEntry& entry,
                                            KFbxProperty& out) const {
  const KString& kind = entry.GetEntryType(true);
  KFbxProperty found;
  if (kind == "KFbxPropertyEntry") {
    found = object->FindProperty(entry.GetSource());
  } else if (kind == "KFbxConstantEntry") {
    KFbxImplementation* implementation = GetImplementation();
    if (!implementation) return false;
    const KFbxProperty constants = implementation->ConstantsProperty();
    if (!constants.IsValid()) return false;
    found = constants.FindHierarchical(entry.GetSource());
  } else {
    return false;
  }
  if (!IsUsableBinding(found)) return false;
  out = found;
  return true;
}

bool KFbxBindingOperator::ResolveParameterValue(const KFbxObject* object, const char* parameter, int* outTypeCode,
                                                void** outValue) const {
  if (!object || !parameter || !outTypeCode || !outValue) return false;
  const KFbxBindingTableEntry* entry = FindByDestination(parameter);
  if (!entry) return false;
  if (entry->GetEntryType(true) == "KFbxOperatorEntry") {
    // The value is produced by another operator of the same implementation, for the same object.
    // That operator may resolve its own parameters this way too, so chains can form, and the check
    // in ComputeValue ends them when they loop.
    KFbxImplementation* implementation = GetImplementation();
    KFbxBindingOperator* source = implementation ? implementation->FindOperatorByTarget(entry->GetSource()) : nullptr;
    return source && source->ComputeValue(object, outTypeCode, outValue);
  }
  KFbxProperty property;
  return FindBoundProperty(object, *entry, property) && ReadBoundValue(property, outTypeCode, outValue);
}

bool KFbxBindingOperator::ResolveParameterProperty(const KFbxObject* object, const char* parameter,
                                                   KFbxProperty& out) const {
  if (!object || !parameter) return false;
  const KFbxBindingTableEntry* entry = FindByDestination(parameter);
  // An operator entry has a computed value but no property behind it, so it fails here even though
  // ResolveParameterValue can deliver it.
  return entry && FindBoundProperty(object, *entry, out);
}

namespace {

// Resolves into a local buffer, converts on success, releases the buffer.
template <typename R, typename Convert> bool ResolveTyped(const KFbxBindingOperator* op, const KFbxObject* object,
                                                          const char* parameter, R* result, Convert convert) {
  int code = 0;
  void* value = nullptr;
  // The return value tells whether the parameter was resolved, not whether its type could be
  // converted. A caller should set a default in the result first, since an unsuitable type leaves
  // it in place while true is returned. A null result merely asks whether the parameter resolves.
  const bool resolved = op->ResolveParameterValue(object, parameter, &code, &value);
  if (resolved && result) convert(value, code, result);
  // The buffer is freed even after a failure, in case a routine set it before giving up. Routines
  // must therefore hand out values that KFbxFreeValue can release under the code they report.
  if (value) KFbxFreeValue(code, value);
  return resolved;
}

}  // namespace

bool KFbxBindingOperator::ResolveBoolParameter(const KFbxObject* object, const char* parameter, bool* result) const {
  return ResolveTyped(this, object, parameter, result, &ConvertToBool);
}

bool KFbxBindingOperator::ResolveStringParameter(const KFbxObject* object, const char* parameter,
                                                 KString* result) const {
  return ResolveTyped(this, object, parameter, result,
                      [](const void* value, int code, KString* out) { KFbxValueToParameterText(value, code, *out); });
}

bool KFbxBindingOperator::ResolveIntParameter(const KFbxObject* object, const char* parameter, int* result) const {
  return ResolveTyped(this, object, parameter, result, &ConvertToInt);
}

bool KFbxBindingOperator::ResolveVectorParameter(const KFbxObject* object, const char* parameter,
                                                 double* result) const {
  return ResolveTyped(this, object, parameter, result, &ConvertToVector);
}

bool KFbxBindingOperator::ResolveFloatParameter(const KFbxObject* object, const char* parameter, float* result) const {
  return ResolveTyped(this, object, parameter, result, &ConvertToFloat);
}

bool KFbxBindingOperator::ResolveDistanceParameter(const KFbxObject* object, const char* parameter,
                                                   KFbxDistance* result) const {
  // Only a stored distance is accepted. A plain number carries no unit, so it leaves the result
  // untouched although the call still returns true.
  return ResolveTyped(this, object, parameter, result, [](const void* value, int code, KFbxDistance* out) {
    if (code == eKFbxDistance) *out = *static_cast<const KFbxDistance*>(value);
  });
}
