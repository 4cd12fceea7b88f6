#pragma once
// Value types of animation curve nodes: how many doubles a node's value has,
// its size, its text form and its component names. The process-wide registry
// holds the five base types ("Number", "Time", "Vector", "Vector4", "Matrix")
// and the named types derived from them; it is filled on the first lookup and
// only read afterwards. To add a type, derive from the base type whose
// behaviour it takes (or construct one with a registering flag) before the
// first lookup of a file's type names.

class KFCurveValueType {
public:
  // A type with the base behaviour and no size: parent = itself; registered
  // when registerType is set.
  KFCurveValueType(const char* name, bool registerType);
  virtual ~KFCurveValueType() = default;
  KFCurveValueType(const KFCurveValueType&) = delete;
  KFCurveValueType& operator=(const KFCurveValueType&) = delete;

  // Zero bytes over the type's size; false for the base class.
  virtual bool InitValue(void* value) const;
  // Reads the text form into value (GetSize() bytes); false when the text is
  // not of the type's form (values already read stay written).
  virtual bool FromText(const char* text, void* value) const;
  // Writes the text form, cut to length - 1 characters and terminated.
  virtual bool ToText(char* buffer, int length, const void* value) const;
  // Name of a component, "?" past the named ones; null for types without names.
  virtual const char* GetComponentName(int index) const;

  int GetSize() const { return mSize; }
  int GetComponentCount() const { return mComponentCount; }
  const char* GetName() const { return mName; }
  const KFCurveValueType* GetParent() const { return mParent; }

protected:
  KFCurveValueType(const char* name, int size, int components, const KFCurveValueType* parent);
  // Adds this type to the registry.
  void Register();

private:
  int mSize = 0;
  int mComponentCount = 0;
  const char* mName;
  const KFCurveValueType* mParent;
};

// Sorted (byte order) table of the registered types. Not locked: it is written
// when first used and by Register calls made before any lookup.
class KFCurveValueTypeRegistry {
public:
  // "Trigger" gives the "Action" type; otherwise an exact, case-sensitive
  // lookup. Null when no type has the name.
  static const KFCurveValueType* Find(const char* name);
  // Adds the type (not owned; it must live as long as the process) and answers
  // the type registered earlier under the same name, or null. Both are kept.
  static const KFCurveValueType* Register(const KFCurveValueType* type);
  static int GetCount();
  // Type at index in name order; null outside 0 .. GetCount() - 1.
  static const KFCurveValueType* GetAt(int index);
};
