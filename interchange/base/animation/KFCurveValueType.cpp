/*
 * Converts curve node values between memory and text and keeps a name-sorted table of the types
 * that do so. A ValueKind fixes the size, component count and text form of a built-in type, so
 * named types differ from their base only in name, parent and component names. The table builds
 * itself on first access through ValueTypeRegistry; Find and Register both search it by binary
 * search, which is why it is sorted again after each addition.
 */
#include "interchange/base/animation/KFCurveValueType.h"

#include "interchange/base/strings/KTextNumbers.h"
#include "interchange/base/time/KTime.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Two decimals, C locale ("%.2f").
void AppendFixed2(std::string& out, double value) {
  // The largest double has 309 digits before the point; with sign, point and two decimals that
  // makes 313 characters, so 400 are enough.
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  out.append(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

// strtod in the C locale: white space, optional sign, the longest number
// prefix. end == text when nothing was read.
double ValueTypeStrtod(const char* text, const char** end) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p)))
    ++p;
  // from_chars does not accept a leading plus, so it is skipped by hand. The check below then
  // refuses "+-5", which would otherwise be read as -5.
  bool plus = *p == '+';
  if (plus) ++p;
  double value = 0.0;
  auto result = std::from_chars(p, p + std::strlen(p), value, std::chars_format::general);
  if (result.ec == std::errc::invalid_argument || (plus && *p == '-')) {
    *end = text;
    return 0.0;
  }
  *end = result.ptr;  // out of range still consumes the number
  return value;
}

// length includes the terminator: "12.50" with length 4 becomes "12.". Without a usable buffer
// nothing is written, and the cut is not reported to the caller.
void CopyCut(char* buffer, int length, const std::string& text) {
  if (!buffer || length <= 0) return;
  size_t n = std::min(text.size(), size_t(length - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

enum class ValueKind { Number, Time, Vector, Vector4, Matrix };

// A base type or a named type taking a base type's behaviour.
class KFCurveStockValueType final : public KFCurveValueType {
public:
  // The name and the names array are kept as pointers, not copied, so both must outlive the type.
  // A null parent makes the type its own parent.
  KFCurveStockValueType(const char* name, ValueKind kind, const KFCurveValueType* parent, const char* const* names)
      : KFCurveValueType(name, SizeOf(kind), ComponentsOf(kind), parent), mKind(kind), mNames(names) {}

  bool InitValue(void* value) const override {
    std::memset(value, 0, size_t(GetSize()));
    return true;
  }

  bool FromText(const char* text, void* value) const override {
    if (!text || !value) return false;
    switch (mKind) {
      case ValueKind::Number: *static_cast<double*>(value) = KFbxParseDouble(text); return true;
      case ValueKind::Time: {
        KTime* time = static_cast<KTime*>(value);
        time->SetTimeString(text, KTime::Default, KTime::eGlobalFormat, 0.0);
        return true;
      }
      default: break;
    }
    double* out = static_cast<double*>(value);
    const char* p = text;
    // For a Vector "{1, 2,3}" is read, because ValueTypeStrtod skips white space before a number,
    // but "{1 ,2,3}" fails, because the comma must follow the number directly. Text after the
    // closing brace is not looked at.
    if (*p != '{') return false;
    ++p;
    for (int i = 0; i < GetComponentCount(); ++i) {
      if (i > 0) {
        if (*p != ',') return false;
        ++p;
      }
      const char* end = p;
      double number = ValueTypeStrtod(p, &end);
      if (end == p) return false;
      out[i] = number;
      p = end;
    }
    return *p == '}';
  }

  // The values 1, 2.5 and 0.126 give "{1.00,2.50,0.13}", a form that FromText reads back, but only
  // to two decimals.
  bool ToText(char* buffer, int length, const void* value) const override {
    std::string text;
    if (mKind == ValueKind::Time) {
      char timeText[KTime::kTimeStringSize];
      static_cast<const KTime*>(value)->GetTimeString(timeText, sizeof timeText, 5, KTime::Default,
                                                      KTime::eGlobalFormat);
      text = timeText;
    } else if (mKind == ValueKind::Number) {
      AppendFixed2(text, *static_cast<const double*>(value));
    } else {
      const double* in = static_cast<const double*>(value);
      text = "{";
      for (int i = 0; i < GetComponentCount(); ++i) {
        if (i > 0) text += ',';
        AppendFixed2(text, in[i]);
      }
      text += '}';
    }
    CopyCut(buffer, length, text);
    return true;
  }

  const char* GetComponentName(int index) const override {
    if (mKind == ValueKind::Time) return "?";
    if (!mNames) return nullptr;
    // The walk stops at the null entry, so an index past the names, or a negative one, ends at "?"
    // without reading beyond the array.
    for (int i = 0; mNames[i]; ++i)
      if (i == index) return mNames[i];
    return "?";
  }

private:
  // Kept apart from ComponentsOf because Time takes 8 bytes but has no double components; for the
  // other kinds the size is 8 bytes per component.
  static int SizeOf(ValueKind kind) {
    switch (kind) {
      case ValueKind::Number:
      case ValueKind::Time: return 8;
      case ValueKind::Vector: return 24;
      case ValueKind::Vector4: return 32;
      case ValueKind::Matrix: return 128;
    }
    return 0;
  }
  static int ComponentsOf(ValueKind kind) {
    switch (kind) {
      case ValueKind::Number: return 1;
      case ValueKind::Time: return 0;
      case ValueKind::Vector: return 3;
      case ValueKind::Vector4: return 4;
      case ValueKind::Matrix: return 16;
    }
    return 0;
  }

  ValueKind mKind;
  const char* const* mNames;
};

const char* const kXyzNames[] = {"x", "y", "z", nullptr};
const char* const kXyzwNames[] = {"x", "y", "z", "w", nullptr};
const char* const kRgbNames[] = {"r", "g", "b", nullptr};
const char* const kRgbaNames[] = {"r", "g", "b", "a", nullptr};
// Two names for types with three components: index 2 answers "?".
const char* const kUvNames[] = {"U", "V", nullptr};
const char* const kHsbNames[] = {"H", "S", "B", nullptr};

// types lists everything that can be looked up, while stock holds just the objects created here.
// The destructor deletes through stock alone, so types added by Register are left to their owners.
struct ValueTypeRegistryData {
  std::vector<const KFCurveValueType*> types;  // sorted by name, byte order
  std::vector<KFCurveStockValueType*> stock;   // owned: the built-in types

  ValueTypeRegistryData();
  ~ValueTypeRegistryData() {
    for (KFCurveStockValueType* type : stock)
      delete type;
  }

  // Appends without sorting, so the table cannot be searched until Sort has run; the constructor
  // does that once, after the last type.
  const KFCurveStockValueType* AddStock(const char* name, ValueKind kind, const KFCurveValueType* parent,
                                        const char* const* names) {
    auto* type = new KFCurveStockValueType(name, kind, parent, names);
    stock.push_back(type);
    types.push_back(type);
    return type;
  }
  // Uses the same strcmp order as the binary search in FindValueTypeExact; the two must change
  // together. The stable sort keeps equal names in order of registration, so a lookup finds the
  // earliest one and later ones are reached through GetAt.
  void Sort() {
    std::stable_sort(types.begin(), types.end(), [](const KFCurveValueType* a, const KFCurveValueType* b) {
      return std::strcmp(a->GetName(), b->GetName()) < 0;
    });
  }
};

ValueTypeRegistryData::ValueTypeRegistryData() {
  // The base types come first because the named types below store pointers to them as parents.
  const KFCurveValueType* number = AddStock("Number", ValueKind::Number, nullptr, nullptr);
  AddStock("Time", ValueKind::Time, nullptr, nullptr);
  const KFCurveValueType* vector = AddStock("Vector", ValueKind::Vector, nullptr, kXyzNames);
  const KFCurveValueType* vector4 = AddStock("Vector4", ValueKind::Vector4, nullptr, kXyzwNames);
  const KFCurveValueType* matrix = AddStock("Matrix", ValueKind::Matrix, nullptr, nullptr);
  // All of these are held as one double, "Integer", "Bool" and "Enum" included.
  for (const char* name : {"Real", "Integer", "Float", "Action", "Intensity", "Cone angle", "Fog", "Shape",
                           "FieldOfView", "FieldOfViewX", "FieldOfViewY", "OpticalCenterX", "OpticalCenterY", "Roll",
                           "Camera Index", "TimeWarp", "Visibility", "Bool", "Enum"})
    AddStock(name, ValueKind::Number, number, nullptr);
  AddStock("Color", ValueKind::Vector, vector, kRgbNames);
  AddStock("Translation UV", ValueKind::Vector, vector, kUvNames);
  AddStock("Scaling UV", ValueKind::Vector, vector, kUvNames);
  AddStock("HSB", ValueKind::Vector, vector, kHsbNames);
  for (const char* name : {"Translation", "Scaling", "Rotation", "Lcl Translation", "Lcl Scaling", "Lcl Rotation",
                           "Orientation", "Look at"})
    AddStock(name, ValueKind::Vector, vector, kXyzNames);
  AddStock("ColorAndAlpha", ValueKind::Vector4, vector4, kRgbaNames);
  AddStock("Quaternion", ValueKind::Vector4, vector4, kXyzwNames);
  AddStock("Lcl Quaternion", ValueKind::Vector4, vector4, kXyzwNames);
  for (const char* name : {"Matrix Translation", "Matrix Scaling", "Matrix Rotation", "Matrix Transformation"})
    AddStock(name, ValueKind::Matrix, matrix, nullptr);
  Sort();
}

// Built on first call, so a type that registers itself during static initialisation in another
// source file still finds a filled table.
ValueTypeRegistryData& ValueTypeRegistry() {
  static ValueTypeRegistryData data;
  return data;
}

const KFCurveValueType* FindValueTypeExact(const char* name) {
  if (!name) return nullptr;
  const auto& types = ValueTypeRegistry().types;
  auto it = std::lower_bound(types.begin(), types.end(), name, [](const KFCurveValueType* type, const char* key) {
    return std::strcmp(type->GetName(), key) < 0;
  });
  // lower_bound gives the first name not less than the key, which may be a different name; hence
  // the second comparison.
  return it != types.end() && std::strcmp((*it)->GetName(), name) == 0 ? *it : nullptr;
}

}  // namespace

// Registering from the constructor works because Register reads only the name, already set by
// then, and calls no virtual method.
KFCurveValueType::KFCurveValueType(const char* name, bool registerType) : mName(name ? name : ""), mParent(this) {
  if (registerType) Register();
}

// Does not register; a derived type calls Register itself, and the built-in ones are added by
// AddStock.
KFCurveValueType::KFCurveValueType(const char* name, int size, int components, const KFCurveValueType* parent)
    : mSize(size), mComponentCount(components), mName(name ? name : ""), mParent(parent ? parent : this) {}

void KFCurveValueType::Register() { KFCurveValueTypeRegistry::Register(this); }

bool KFCurveValueType::InitValue(void*) const { return false; }
bool KFCurveValueType::FromText(const char*, void*) const { return false; }
bool KFCurveValueType::ToText(char*, int, const void*) const { return false; }
const char* KFCurveValueType::GetComponentName(int) const { return nullptr; }

const KFCurveValueType* KFCurveValueTypeRegistry::Find(const char* name) {
  // The alias is resolved here only; Register searches for the name as given.
  if (name && std::strcmp(name, "Trigger") == 0) name = "Action";
  return FindValueTypeExact(name);
}

const KFCurveValueType* KFCurveValueTypeRegistry::Register(const KFCurveValueType* type) {
  if (!type) return nullptr;
  // Searched before the insertion: afterwards a new name would find the type itself, and the
  // appended entry breaks the order until Sort has run.
  const KFCurveValueType* previous = FindValueTypeExact(type->GetName());
  ValueTypeRegistryData& data = ValueTypeRegistry();
  data.types.push_back(type);
  data.Sort();
  return previous;
}

int KFCurveValueTypeRegistry::GetCount() { return int(ValueTypeRegistry().types.size()); }

// A later Register can shift positions, so an index should not be kept across one.
const KFCurveValueType* KFCurveValueTypeRegistry::GetAt(int index) {
  const auto& types = ValueTypeRegistry().types;
  return index >= 0 && size_t(index) < types.size() ? types[size_t(index)] : nullptr;
}
