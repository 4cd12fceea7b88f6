// CdnProgressMonitor: what a long operation reports its progress to and asks
// whether to go on. Stands in for the image model's progress monitor until
// its renderers take one; the cube-face extraction steps it once per face.
#pragma once

namespace zp {
inline namespace database {

class CdnProgressMonitor {
public:
  virtual ~CdnProgressMonitor();
  // done of total steps are finished; false asks the operation to stop.
  virtual bool Step(int done, int total) = 0;
};

}  // namespace database
}  // namespace zp
