// Progress of a long cloud operation, as the command handler shows it in its
// progress dialog. The command layer implements it; the processing client
// only calls it.
#pragma once

namespace zp {
inline namespace processing {

class CkvProgressFeedback {
public:
  virtual ~CkvProgressFeedback() = default;
  // total: number of items about to be handled.
  virtual void Begin(int total) = 0;
  // index: 0-based index of the item about to be handled. The answer
  // (whether to go on) is not used by the deletion.
  virtual bool Step(int index) = 0;
  virtual void End() = 0;
};

}  // namespace processing
}  // namespace zp
