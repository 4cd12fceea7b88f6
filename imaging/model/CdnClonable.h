// CdnClonable: base of copyable polymorphic objects (rasters, image writers).
#pragma once

namespace zp {
inline namespace imaging {

class CdnClonable {
public:
  virtual ~CdnClonable() = default;
  // A new object of the same dynamic class; the caller owns it.
  virtual CdnClonable* Clone() const = 0;
};

}  // namespace imaging
}  // namespace zp
