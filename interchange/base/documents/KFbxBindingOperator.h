#pragma once
// Binding operators: a KFbxBindingOperator computes one value for a shader
// parameter through a named routine ("AddOp", "SwitchOperator" ...). Each of
// the routine's parameters is found through the operator's binding entries:
// the entry whose destination is the parameter's name says, by its source
// kind, whether the value is a property of the object computed for
// ("KFbxPropertyEntry"), another operator of the same implementation
// ("KFbxOperatorEntry") or a constant of the implementation
// ("KFbxConstantEntry").
//
// Routines come from a process-wide table of makers filled by the kit
// manager's class registration and emptied by its unregistration. The
// routines themselves live in a library above this one, which installs its
// makers with KFbxSetOperatorRoutineMakers; with none installed every name is
// unknown and every computation fails.

#include "interchange/base/documents/KFbxBindingTableBase.h"
#include "interchange/base/objects/KFbxProperty.h"

#include <memory>

class KFbxBindingOperator;

// A stateless computation behind one routine name. Values are buffers of
// KFbxAllocateValue owned by the caller (released with KFbxFreeValue).
class KFbxOperatorRoutine {
public:
  virtual ~KFbxOperatorRoutine() = default;
  virtual bool Compute(const KFbxBindingOperator* op, const KFbxObject* object, int* outTypeCode,
                       void** outValue) const = 0;
  // False for routines without an inverse.
  virtual bool ComputeInverse(const KFbxBindingOperator* op, KFbxObject* object, const void* wanted, void** outValue,
                              int* outTypeCode, bool writeBack, int index) const = 0;
  // The same operations under their function-object names.
  bool Evaluate(const KFbxBindingOperator* op, const KFbxObject* object, int* outTypeCode, void** outValue) const {
    return Compute(op, object, outTypeCode, outValue);
  }
  bool ReverseEvaluate(const KFbxBindingOperator* op, KFbxObject* object, const void* wanted, void** outValue,
                       int* outTypeCode, bool writeBack, int index) const {
    return ComputeInverse(op, object, wanted, outValue, outTypeCode, writeBack, index);
  }
};

class KFbxOperatorRoutineMaker {
public:
  virtual ~KFbxOperatorRoutineMaker() = default;
  virtual const char* GetRoutineName() const = 0;
  // A new routine (null when allocation fails).
  virtual KFbxOperatorRoutine* MakeRoutine() const = 0;
};

// Installs the makers that RegisterOperatorRoutines enters, in their order
// (the array and makers must live until process exit; null/0 removes them).
// Takes effect at the next registration.
void KFbxSetOperatorRoutineMakers(const KFbxOperatorRoutineMaker* const* makers, int count);
// Fills the routine table with the installed makers (a name already present
// keeps its entry) and empties it of their names again. Guarded for managers
// registering from several threads.
void RegisterOperatorRoutines();
void UnregisterOperatorRoutines();
// The routine table: the maker of a name (exact, case-sensitive), the count.
const KFbxOperatorRoutineMaker* KFbxFindOperatorRoutine(const char* name);
int KFbxCountOperatorRoutines();

class KFbxImplementation;

class KFbxBindingOperator : public KFbxBindingTableBase {
public:
  static KFbxClassHandle ClassId();
  static KFbxBindingOperator* Create(KFbxKitManager* manager, const char* name);
  static KFbxBindingOperator* Create(KFbxObject* container, const char* name);
  KFbxClassHandle GetClassId() const override { return ClassId(); }
  KFbxBindingOperator(KFbxKitManager* manager, const char* name) : KFbxBindingTableBase(manager, name) {}
  ~KFbxBindingOperator() override;
  bool ConstructProperties(bool firstOfClass) override;
  // Destroys the bound routine (the operator is unbound afterwards).
  void DestroyContent();

  // The routine's value for the object. False for null arguments, when no
  // routine of "FunctionName" exists, when the routine fails, and when this
  // operator is already being computed on this thread (an entry chain that
  // comes back to it).
  bool ComputeValue(const KFbxObject* object, int* outTypeCode, void** outValue) const;
  // Wanted value back to inputs (optionally written into the bound properties).
  bool ComputeInverse(KFbxObject* object, const void* wanted, void** outValue, int* outTypeCode, bool writeBack,
                      int index = 0) const;

  // The value of one parameter: a new buffer of its type (owned by the caller).
  bool ResolveParameterValue(const KFbxObject* object, const char* parameter, int* outTypeCode, void** outValue) const;
  // The property a parameter is bound to (property and constant entries only).
  bool ResolveParameterProperty(const KFbxObject* object, const char* parameter, KFbxProperty& out) const;
  // Typed forms: a value whose type the conversion does not accept leaves
  // the result unchanged and still answers true.
  bool ResolveBoolParameter(const KFbxObject* object, const char* parameter, bool* result) const;
  bool ResolveStringParameter(const KFbxObject* object, const char* parameter, KString* result) const;
  bool ResolveIntParameter(const KFbxObject* object, const char* parameter, int* result) const;
  bool ResolveVectorParameter(const KFbxObject* object, const char* parameter, double* result) const;
  bool ResolveFloatParameter(const KFbxObject* object, const char* parameter, float* result) const;
  bool ResolveDistanceParameter(const KFbxObject* object, const char* parameter, KFbxDistance* result) const;

  // The first destination implementation (null when none).
  KFbxImplementation* GetImplementation() const;
  bool IsBound() const { return mRoutine != nullptr; }

  KFbxProperty FunctionName, TargetName;

private:
  bool BindRoutine() const;
  bool FindBoundProperty(const KFbxObject* object, const KFbxBindingTableEntry& entry, KFbxProperty& out) const;

  mutable std::unique_ptr<KFbxOperatorRoutine> mRoutine;
};

// Text of a value in the kit's text form, as parameters read as text see it
// (types 5 to 7 from their low 32 bits, a blob as "<blob>"); false for types
// without one.
bool KFbxValueToParameterText(const void* value, int typeCode, KString& out);
