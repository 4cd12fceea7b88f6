// Typed, named properties that entities and materials carry and the user
// interface edits. The saver writes a property only while its saved flag is set.
#pragma once

#include "framework/CdnString.h"

#include <cstdint>

namespace zp {
inline namespace database {

class CdnProperty {
public:
  explicit CdnProperty(const CdnString& name) : name(name) {}
  virtual ~CdnProperty();

  const CdnString& GetName() const { return name; }
  bool IsSaved() const { return saved; }
  void SetSaved(bool value) { saved = value; }

private:
  CdnString name;
  bool saved = true;
};

template <class V> class CdnValueProperty : public CdnProperty {
public:
  explicit CdnValueProperty(const CdnString& name) : CdnProperty(name) {}
  const V& GetValue() const { return value; }
  void SetValue(const V& v) { value = v; }

private:
  V value{};
};

class CdnIntProperty : public CdnValueProperty<std::int32_t> {
public:
  using CdnValueProperty::CdnValueProperty;
};
class CdnDoubleProperty : public CdnValueProperty<double> {
public:
  using CdnValueProperty::CdnValueProperty;
};
class CdnBoolProperty : public CdnValueProperty<bool> {
public:
  using CdnValueProperty::CdnValueProperty;
};
class CdnStringProperty : public CdnValueProperty<CdnString> {
public:
  using CdnValueProperty::CdnValueProperty;
};

}  // namespace database
}  // namespace zp
