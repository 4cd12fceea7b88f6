#pragma once
// rmCacheDescription: the in-memory form of a geometry cache's XML
// description (layout, time range, time per frame, version, extra texts and
// one record per channel), saved and loaded with libxml2. Parsing never
// touches the network, loads no DTD and expands no entities.

#include <optional>
#include <string>
#include <vector>

// Data kinds of a channel (rmCacheDataKind).
enum rmCacheDataKind : int {
  kRmCacheUnknownData = 0,
  kRmCacheDouble = 1,
  kRmCacheDoubleArray = 2,
  kRmCacheDoubleVectorArray = 3,
  kRmCacheInt32Array = 4,
  kRmCacheFloatArray = 5,
  kRmCacheFloatVectorArray = 6,
};

// Cache layouts: one data file, or one data file per sample time.
enum : int { kRmCacheOneFile = 1, kRmCacheOneFilePerFrame = 2 };
// Sampling types.
enum : int { kRmCacheRegular = 0, kRmCacheIrregular = 1 };

// Time per frame used when a description names none (cache ticks).
constexpr int kRmCacheDefaultTimePerFrame = 250;

struct rmCacheChannelInfo {
  std::string name;
  int kind = 0;
  std::string interpretation;
  int samplingType = kRmCacheRegular;
  int samplingRate = 0;
  int startTime = 0;
  int endTime = 0;
};

class rmCacheDescription {
public:
  explicit rmCacheDescription(std::string path) : mPath(std::move(path)) {}
  virtual ~rmCacheDescription() = default;

  // Writes the document to the path, under a new name of its own beside it
  // first (what else is beside it stays); false when the layout or a
  // sampling type cannot be written or the file could not be written
  // completely (no file is left then).
  bool save() const;
  // Parses the path and fills the fields; false on an unreadable or
  // malformed file, a wrong root, or a missing or wrong attribute. Fields
  // filled before a failure keep their values.
  bool load();

  const std::string& path() const { return mPath; }
  int layout() const { return mLayout; }
  void setLayout(int layout) { mLayout = layout; }
  const std::string& version() const { return mVersion; }
  void setVersion(std::string v) { mVersion = std::move(v); }
  void setTimeRange(int start, int end) {
    mRangeStart = start;
    mRangeEnd = end;
    mRangeSet = true;
  }
  bool rangeSet() const { return mRangeSet; }
  int rangeStart() const { return mRangeStart; }
  int rangeEnd() const { return mRangeEnd; }
  // The document's time per frame; kRmCacheDefaultTimePerFrame when it had none.
  int timePerFrame() const { return mTimePerFrame.value_or(kRmCacheDefaultTimePerFrame); }
  bool hasTimePerFrame() const { return mTimePerFrame.has_value(); }
  void setTimePerFrame(int t) { mTimePerFrame = t; }

  void addChannelInfo(std::string name, int kind, std::string interpretation, int samplingType, int rate, int start,
                      int end);
  int channelCount() const { return static_cast<int>(mChannels.size()); }
  // Out of range: false for name, kind and interpretation; 1 for the
  // sampling type; -1 for rate, start and end.
  bool channelName(int i, std::string& out) const;
  bool channelKind(int i, int& out) const;
  bool channelInterpretation(int i, std::string& out) const;
  int channelSamplingType(int i) const;
  int channelSamplingRate(int i) const;
  int channelStartTime(int i) const;
  int channelEndTime(int i) const;

  void addExtra(std::string text) { mExtras.push_back(std::move(text)); }
  int extraCount() const { return static_cast<int>(mExtras.size()); }
  std::optional<std::string> extra(int i) const;

  // Kind names of the document ("UnknownData" for 0, 5 and others; any
  // unknown name reads as 0).
  static const char* kindName(int kind);
  static int kindFromName(const char* name);

private:
  const rmCacheChannelInfo* channel(int i) const;

  std::string mPath;
  std::vector<rmCacheChannelInfo> mChannels;
  std::string mVersion;
  std::vector<std::string> mExtras;
  int mLayout = kRmCacheOneFilePerFrame;
  int mRangeStart = 0;
  int mRangeEnd = 0;
  std::optional<int> mTimePerFrame;
  bool mRangeSet = false;
};
