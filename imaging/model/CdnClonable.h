// CdnClonable: base of copyable polymorphic objects (rasters, image writers).
#pragma once

class CdnClonable {
public:
  virtual ~CdnClonable() = default;
  // A new object of the same dynamic class; the caller owns it.
  virtual CdnClonable* Clone() const = 0;
};
