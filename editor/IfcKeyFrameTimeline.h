// IfcKeyFrameTimeline: what the thumbnail strip asks of the animation path
// (its tool lives above the editor): whether a playback runs and the key
// frames in time order. The program installs the animation path tool's
// implementation; without one the stand-in answers "not playing" and has no
// key frame. GUI thread only.
#pragma once

#include <vector>

namespace zp {
inline namespace database {
class CdnKeyFrame;
}  // namespace database
inline namespace editor {

class IfcKeyFrameTimeline {
public:
  struct Key {
    double timeMs;
    CdnKeyFrame* keyFrame;
  };
  virtual ~IfcKeyFrameTimeline() = default;
  virtual bool IsPlaying() const = 0;
  // The key frames by increasing time.
  virtual std::vector<Key> GetKeys() const = 0;

  // The installed timeline, or the stand-in; never null.
  static IfcKeyFrameTimeline* Get();
  // Installs (null: removes) the implementation; not owned.
  static void Install(IfcKeyFrameTimeline* timeline);
};

}  // namespace editor
}  // namespace zp
