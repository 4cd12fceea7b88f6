#pragma once
// rmCacheDescription: the XML description file of a geometry cache (root
// "Brinmark_Cache_File"; "Varrel_Cache_File" is read too): the data file
// layout ("cacheType" "OneFile" = 1 / "OneFilePerFrame" = 2), the time range,
// the time per frame in cache ticks, a version text, free "extra" texts and one
// record per channel (name, data kind, interpretation, sampling).

#include <string>
#include <vector>

// Data kinds of geometry cache channels: 0 unknown, 1 Double, 2 DoubleArray,
// 3 DoubleVectorArray, 4 Int32Array, 5 float array, 6 FloatVectorArray.
const char* rmCacheDataKindName(int kind);
int rmCacheDataKindOf(const char* name);

struct rmCacheChannelInfo {
  std::string name;
  int kind = 0;
  std::string interpretation;
  int samplingType = 0;  // 0 regular, 1 irregular
  int samplingRate = 0;
  int startTime = 0;
  int endTime = 0;
};

class rmCacheDescription {
public:
  explicit rmCacheDescription(std::string path) : mPath(std::move(path)) {}
  virtual ~rmCacheDescription() = default;

  // False (no file written) for a layout other than 1 or 2, a sampling type
  // other than 0 or 1, or a failed write.
  bool save() const;
  // False for an unreadable document, a wrong root or a missing attribute;
  // what was read before a failure stays.
  bool load();

  int layout = 2;
  std::string version;
  std::vector<std::string> extras;
  std::vector<rmCacheChannelInfo> channels;
  int rangeStart = 0, rangeEnd = 0;
  bool rangeSet = false;
  int timePerFrame = 250;

  void setTimeRange(int start, int end) {
    rangeStart = start;
    rangeEnd = end;
    rangeSet = true;
  }

private:
  std::string mPath;
};
