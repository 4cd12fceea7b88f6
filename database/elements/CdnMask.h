// CdnMask: the base of a shot's masks (the contour mask is one kind); a shot
// asks only whether its mask is empty, and deletes it.
#pragma once

namespace zp {
inline namespace database {

class CdnMask {
public:
  virtual ~CdnMask();
  virtual bool IsEmpty() const = 0;
};

}  // namespace database
}  // namespace zp
