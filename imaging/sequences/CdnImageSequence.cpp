/*
 * Turns a single file, a numbered or bracketed name pattern, or a movie into frames fetched by
 * number, and keeps the rasters in the shared cache manager. GetFrame checks the frame against
 * range and step and looks in its table; on a miss LoadFrame reads, converts and deinterlaces the
 * raster, and ReduceFrame may then shrink it. The tables pair a cache id with a raw pointer, and
 * the pointer is handed out after a trial lock on the id. Changing the reduction, deinterlacing or
 * flags empties the frame table, because its rasters were made under the old settings.
 */
#include "imaging/sequences/CdnImageSequence.h"

#include "framework/CdnCacheManager.h"
#include "framework/CdnTempFiles.h"
#include "imaging/files/CdnFileOpen.h"
#include "imaging/sequences/CdnIFLLoader.h"
#include "imaging/sequences/CdnNorpixSeqLoader.h"
#include "imaging/files/writers/CdnPNGSaver.h"
#include "imaging/files/readers/PSDLoader.h"
#include "imaging/model/CdnDeinterlace.h"
#include "imaging/model/CdnPixelConversion.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <set>
#include <string>

namespace zp {
inline namespace imaging {

// The movie readers the program enables (a bit per reader), one choice per
// process.
int MovieReaderSet = 99;

namespace {

// The low byte of flags is what goes to ConvertTo when a frame is loaded; the higher bits do not
// reach it there.
constexpr unsigned kKindBits = 0xFF;
constexpr int kNorpixBit = 0x20, kListBit = 0x40;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The pattern with its one numeric field replaced: only "%d", "%<w>d",
// "%0<w>d" and "%%" are understood; anything else (other conversions, a
// second number, a width above 64) gives an empty name, so no outside text
// ever reaches a printf.
std::u16string FormatNumbered(const std::u16string& pattern, int number) {
  std::u16string out;
  bool used = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != u'%') {
      out += pattern[i];
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    // A leading 0 selects zero padding: for 7, "%03d" gives "007" and "%3d" gives two spaces and
    // the 7.
    const bool zero = j < pattern.size() && pattern[j] == u'0';
    if (zero) ++j;
    int width = 0;
    // The loop stops as soon as width passes 64, so width reaches 649 at most and cannot overflow
    // on a long run of digits.
    while (j < pattern.size() && IsDigit(pattern[j]) && width <= 64)
      width = width * 10 + (pattern[j++] - u'0');
    if (used || width > 64 || j >= pattern.size() || pattern[j] != u'd') return {};
    // Room for the widest accepted field, 64 characters, and its terminator.
    char digits[96];
    std::snprintf(digits, sizeof digits, zero ? "%0*d" : "%*d", width, number);
    for (const char* p = digits; *p; ++p)
      out += static_cast<char16_t>(*p);
    used = true;
    i = j;
  }
  return out;
}

// Picks item number index, counted from 0, from the list after '['. A plain character is an item
// by itself and braces group a longer one: "a[x{yz}]b" gives "axb" for 0 and "ayzb" for 1. An item
// starting with '!' replaces the whole name, prefix and suffix included.
std::u16string ExpandList(const std::u16string& p, std::size_t open, int index) {
  const std::u16string prefix = p.substr(0, open);
  const std::size_t close = p.find(u']', open + 1);
  const std::u16string suffix = close == std::u16string::npos ? std::u16string() : p.substr(close + 1);
  int k = 0;
  for (std::size_t i = open + 1; i < p.size(); ++i) {
    std::u16string item;
    if (p[i] == u'}') continue;
    if (p[i] == u'{') {
      const std::size_t end = p.find(u'}', i + 1);
      // An unclosed brace gives the name with an empty item.
      if (end == std::u16string::npos) return prefix + suffix;
      item = p.substr(i + 1, end - i - 1);
      i = end;
    } else {
      item = p.substr(i, 1);
    }
    if (k++ == index) return !item.empty() && item[0] == u'!' ? item.substr(1) : prefix + item + suffix;
  }
  // Past the end every item is empty.
  return prefix + suffix;
}

void RemoveFile(const CdnString& path) {
  if (!path.IsEmpty()) std::remove(path.ToUtf8().c_str());
}

}  // namespace

CdnImageSequence::CdnImageSequence(const CdnString& name_, int first_, int last_, int frameRate_, int step_,
                                   int deinterlace_, unsigned flags_, bool openNow) {
  // Reset sets flags to 3 and deinterlace to 0, so the caller's values must be stored after it.
  Reset();
  RegisterMovieReaders();
  deinterlace = deinterlace_;
  flags = flags_;
  if (openNow) {
    Open(name_, first_, last_, frameRate_, step_, deinterlace_);
    return;
  }
  int w = 0, h = 0;
  // Without openNow just the size is read here; the raster is loaded by the first GetFrame. If the
  // size cannot be read, the sequence stays closed.
  if (registry.GetSize(name_, w, h)) {
    width = w;
    height = h;
    singleFile = true;
    pattern = name = name_;
    first = first_;
    last = last_;
    frameRate = frameRate_;
    step = step_;
    deinterlace = deinterlace_;
    movie = false;
    open = true;
  }
}

CdnImageSequence::~CdnImageSequence() {
  // Close has to run while the readers still exist, since it calls the active one through
  // movieReader. It returns early on a sequence that is not open, so the reduced copy is deleted
  // separately below.
  Close();
  ClearMovieReaders();
  DeleteReducedCopy();
}

void CdnImageSequence::RegisterMovieReaders() {
  registeredReaders = 0;
  if (MovieReaderSet & kNorpixBit) {
    readers.push_back(std::make_unique<CdnNorpixSeqLoader>());
    registeredReaders |= kNorpixBit;
  }
  if (MovieReaderSet & kListBit) {
    readers.push_back(std::make_unique<CdnIFLLoader>());
    registeredReaders |= kListBit;
  }
  // Writes back the bits that really got a reader: the initial 99 (0x63) becomes 0x60. OpenMovie
  // compares against this value to notice that the choice has changed since.
  MovieReaderSet = registeredReaders;
}

void CdnImageSequence::ClearMovieReaders() {
  // movieReader points into readers without owning the object, so it is dropped before the vector
  // destroys it.
  movieReader = nullptr;
  readers.clear();
  registeredReaders = 0;
}

bool CdnImageSequence::OnStep(int frame) const {
  if (frame < first || frame > last) return false;
  // With first 10, last 20 and step 5 the valid frames are 10, 15 and 20. A step of 0 or less
  // leaves just the first frame. The subtraction is done in 64 bits because a negative first could
  // overflow an int.
  return step > 0 ? (static_cast<long long>(frame) - first) % step == 0 : frame == first;
}

// Replaces the first run of '#' or '*' by a numeric field: "shot###.tif" becomes "shot%03d.tif",
// and "shot*.tif" becomes "shot%d.tif". The length of a '*' run does not matter. A name with
// neither character comes back unchanged.
CdnString CdnImageSequence::MakeFramePattern(const CdnString& nameIn) {
  const std::u16string& n = nameIn.Text();
  const std::size_t at = n.find_first_of(u"#*");
  if (at == std::u16string::npos) return nameIn;
  std::size_t end = at;
  while (end < n.size() && n[end] == n[at])
    ++end;
  std::u16string field;
  if (n[at] == u'#') {
    const std::string f = "%0" + std::to_string(end - at) + "d";
    field.assign(f.begin(), f.end());
  } else {
    field = u"%d";
  }
  return CdnString(n.substr(0, at) + field + n.substr(end));
}

CdnString CdnImageSequence::ExpandFrameName(int frame, const CdnString& patternIn, int first_, int last_, int step_) {
  if (frame < first_ || frame > last_ || patternIn.IsEmpty()) return CdnString();
  // The same rule as OnStep, repeated because this method works on its arguments and not on an
  // open sequence.
  if (step_ > 0 ? (static_cast<long long>(frame) - first_) % step_ != 0 : frame != first_) return CdnString();
  std::u16string p = patternIn.Text();
  if (p.find_first_of(u"*#[") != std::u16string::npos) p = MakeFramePattern(patternIn).Text();
  // Whichever of '%' and '[' comes first decides the syntax. A pattern with neither names the same
  // file for all valid frames.
  const std::size_t at = p.find_first_of(u"%[");
  if (at == std::u16string::npos) return CdnString(p);
  if (p[at] == u'%') return CdnString(FormatNumbered(p, frame));
  // The frame number itself is the item index, not its distance from first_: frame 0 takes the
  // first item.
  return CdnString(ExpandList(p, at, frame));
}

// Finds the last run of digits in the file name and turns it into a wildcard: "shot007.tif" gives
// "shot###.tif" with number 7, and "shot12.tif" gives "shot*.tif" with number 12. A name without
// digits is returned as it is, with both outputs 0.
CdnString CdnImageSequence::DetectSequence(const CdnString& fileName, int& firstOut, int& lastOut, bool scanFolder) {
  const std::u16string& n = fileName.Text();
  const std::size_t sep = n.find_last_of(u"/\\:");
  const std::size_t start = sep == std::u16string::npos ? 0 : sep + 1;
  std::size_t digitEnd = std::u16string::npos;
  // The backward search stops at the last separator, so digits in folder names do not count.
  for (std::size_t i = n.size(); i > start; --i)
    if (IsDigit(n[i - 1])) {
      digitEnd = i;
      break;
    }
  firstOut = lastOut = 0;
  if (digitEnd == std::u16string::npos) return fileName;
  std::size_t digitStart = digitEnd;
  while (digitStart > start && IsDigit(n[digitStart - 1]))
    --digitStart;
  const std::size_t runLength = digitEnd - digitStart;
  const bool padded = runLength > 1 && n[digitStart] == u'0';
  auto valueOf = [](const std::u16string& s, std::size_t from, std::size_t to) {
    long long v = 0;
    // Once the value has nine digits the rest are ignored: 1234567890 gives 123456789.
    for (std::size_t i = from; i < to; ++i)
      v = v < 100000000 ? v * 10 + (s[i] - u'0') : v;  // held below 2^31
    return static_cast<int>(v);
  };
  const int number = valueOf(n, digitStart, digitEnd);
  const std::u16string patternText =
      n.substr(0, digitStart) + (padded ? std::u16string(runLength, u'#') : u"*") + n.substr(digitEnd);
  const CdnString result(patternText);
  // Without a folder scan, or when the scan finds nothing, the range is this one number.
  firstOut = lastOut = number;
  if (!scanFolder) return result;

  const bool exists = QFileInfo::exists(fileName.ToQString());
  const QString folder = start > 0 ? CdnString(n.substr(0, start)).ToQString() : QString(".");
  std::u16string filter = patternText.substr(start);
  // In a directory filter '?' matches any one character, not just a digit, so the entries found
  // are checked again below.
  for (auto& c : filter)
    if (c == u'#') c = u'?';
  std::set<int> numbers;
  const std::size_t at = digitStart - start;
  const std::u16string tail = n.substr(digitEnd);
  const QStringList found = QDir(folder).entryList({CdnString(filter).ToQString()}, QDir::Files);
  for (const QString& entry : found) {
    const std::u16string e = CdnString(entry).Text();
    std::size_t end = at;
    while (end < e.size() && IsDigit(e[end]))
      ++end;
    // A padded sequence needs a digit run of exactly the same length, an unpadded one at least one
    // digit.
    if (padded ? end - at != runLength : end == at) continue;
    // Unpadded numbers carry no leading zero, so "shot007.tif" is not a member of "shot*.tif".
    if (!padded && e[at] == u'0' && end - at > 1) continue;
    // Qt's name filters ignore case by default; this comparison of the part after the number does
    // not.
    if (e.substr(end) != tail) continue;
    numbers.insert(valueOf(e, at, end));
  }
  // An existing file starts the range itself; otherwise the lowest number found does. The range
  // then grows up to the first gap: with 3, 4, 5 and 7 on disk, naming 4 gives 4 to 5, and naming
  // the absent 2 gives 3 to 5.
  if (!exists) {
    if (numbers.empty()) return result;
    firstOut = *numbers.begin();
  }
  lastOut = firstOut;
  while (numbers.count(lastOut + 1))
    ++lastOut;
  return result;
}

CdnString CdnImageSequence::DetectSequencePattern(const CdnString& fileName) {
  int a = 0, b = 0;
  return DetectSequence(fileName, a, b, false);
}

CdnString CdnImageSequence::GetFrameFileName(int frame) const {
  if (singleFile) return name;
  return ExpandFrameName(frame, pattern, first, last, step);
}

int CdnImageSequence::Open(const CdnString& name_, int first_, int last_, int frameRate_, int step_, int deinterlace_) {
  if (name_.IsEmpty()) {
    Reset();
    return -1;
  }
  CdnFilePtr probe;
  // For a one-frame range the name is first tried literally, so an existing file whose name
  // contains '#', '*' or '[' is taken as that file and not as a pattern.
  if (first_ == last_) probe.reset(OpenImageFile(name_, "rb"));
  if (probe) {
    singleFile = true;
    pattern = name = name_;
  } else if (name_.Text().find_first_of(u"*#[") != std::u16string::npos) {
    pattern = MakeFramePattern(name_);
    name = name_;
  }
  probe.reset();
  first = first_;
  last = last_;
  frameRate = frameRate_;
  step = step_;
  deinterlace = deinterlace_;
  width = height = 0;
  movie = false;
  // GetFrame refuses a closed sequence, so open is set before the trial load and taken back below
  // if the load fails.
  open = true;
  CdnImage* image = GetFrame(first);
  // LoadFrame has just set hasMask, so the test must follow GetFrame. The result is not needed
  // here; the call puts the mask in its table.
  if (image && hasMask) GetMask(first);
  if (image) {
    width = image->GetWidth();
    height = image->GetHeight();
    return 0;
  }
  open = false;
  singleFile = false;
  pattern = name = CdnString();
  first = last = 0;
  step = 1;
  width = height = deinterlace = 0;
  return -1;
}

int CdnImageSequence::OpenMovie(const CdnString& name_, int deinterlace_) {
  // MovieReaderSet is shared by the process and may have changed since this object built its
  // readers.
  if (registeredReaders != MovieReaderSet) {
    ClearMovieReaders();
    RegisterMovieReaders();
  }
  deinterlace = deinterlace_;
  for (auto& reader : readers) {
    // The readers are tried in the order they were registered, and the first to return 0 is used.
    if (reader->Open(name_) != 0) continue;
    movie = open = true;
    movieReader = reader.get();
    pattern = name = name_;
    SetSize(reader->GetWidth(), reader->GetHeight());
    first = reader->GetFirstFrame();
    const int count = reader->GetFrameCount();
    frameInfos.assign(static_cast<std::size_t>(count > 0 ? count : 0), CdnFrameInfo{});
    last = count - first - 1;
    step = 1;
    frameRate = reader->GetFrameRate();
    // frameInfos is indexed by the frame number itself, hence the check against count before
    // storing.
    for (int f = first; f <= last; ++f)
      if (f >= 0 && f < count) frameInfos[static_cast<std::size_t>(f)] = reader->GetFrameInfo(f);
    break;
  }
  return open ? 0 : -1;
}

int CdnImageSequence::Close() {
  if (!open) return -1;
  // Must come before Reset, which blanks the name of the reduced copy; the temporary files could
  // not be found after that.
  PurgeCache(true);
  for (auto& [frame, entry] : maskCache)
    GetCacheManager().Remove(entry.id);
  maskCache.clear();
  if (movieReader) movieReader->Close();
  frameCache.clear();
  // Reset calls Close on an open sequence, so clearing open first keeps the two from calling each
  // other endlessly.
  open = false;
  Reset();
  return 0;
}

bool CdnImageSequence::Reset() {
  if (open) Close();
  pattern = name = CdnString();
  singleFile = false;
  first = last = 0;
  step = 1;
  width = height = 0;
  deinterlace = 0;
  flags = 3;
  open = movie = false;
  movieReader = nullptr;
  frameRate = 0;
  // Mode 1 means no reduction: ReduceFrame has no case for it and leaves the image alone.
  reductionMode = 1;
  reductionSize = 0;
  reducedCopy = CdnString();
  reducedFrame = -1;
  frameInfos.clear();
  return true;
}

CdnImage* CdnImageSequence::FindCachedImage(const CacheEntry& entry) const {
  // Ids are never reused: a successful lock proves the raster is alive.
  CdnCacheManager& cache = GetCacheManager();
  if (entry.id < 0 || !cache.LockId(entry.id)) return nullptr;
  // The lock was just a test and is given back at once, so the returned pointer is not held in the
  // cache. LockFrame takes a lock that stays.
  cache.UnlockId(entry.id);
  return entry.image;
}

CdnImage* CdnImageSequence::Cache(std::map<int, CacheEntry>& table, int frame, CdnImage* image) {
  table[frame] = {GetCacheManager().Add(image), image};
  return image;
}

// A table entry is not enough, because the cache manager may have dropped the raster since.
// Nothing is loaded here.
bool CdnImageSequence::HasFrame(int frame) {
  const auto it = frameCache.find(frame);
  return it != frameCache.end() && FindCachedImage(it->second);
}

bool CdnImageSequence::HasMask(int frame) {
  const auto it = maskCache.find(frame);
  return it != maskCache.end() && FindCachedImage(it->second);
}

CdnImage* CdnImageSequence::GetFrame(int frame, bool* loaded) {
  if (loaded) *loaded = false;
  if (!open || !OnStep(frame)) return nullptr;
  const auto it = frameCache.find(frame);
  if (it != frameCache.end()) {
    if (CdnImage* image = FindCachedImage(it->second)) return image;
    // The id can no longer be locked, so the entry is stale and the frame is loaded afresh.
    frameCache.erase(it);
  }
  if (pattern.IsEmpty()) return nullptr;
  CdnImage* image = LoadFrame(frame);
  if (!image) return nullptr;
  // A raster read back from the reduced copy is reduced already.
  if (!loadedReduced && ReduceFrame(image)) reducedFrame = frame;
  if (loaded) *loaded = true;
  return Cache(frameCache, frame, image);
}

CdnImage* CdnImageSequence::LoadFrame(int frame) {
  loadedReduced = false;
  CdnImage* image = nullptr;
  if (movieReader) {
    image = movieReader->ReadFrame(frame);
  } else {
    // The reduced copy holds one frame only: other frames read their own file.
    loadedReduced = !reducedCopy.IsEmpty() && reducedFrame == frame;
    const CdnString file = loadedReduced ? reducedCopy : GetFrameFileName(frame);
    int bytes = 0;
    // The size is asked for before loading so that the cache can make room first; an unknown size
    // counts as 0.
    if (!registry.GetByteSize(file, bytes)) bytes = 0;
    GetCacheManager().MakeRoom(bytes);
    image = registry.Load(file);
    if (!image) return nullptr;
    try {
      ConvertTo(image, flags & kKindBits);
    } catch (CdnImage::EException) {
      // The image is not in the cache yet, so it has to be deleted here.
      delete image;
      return nullptr;
    }
    DeinterlaceFrame(image);
    hasMask = registry.LastHasLayerMask();
  }
  if (!image) return nullptr;
  // The first frame sets the size of the whole sequence; ReduceFrame later overwrites it if it
  // shrinks the image.
  if (frame == first) {
    SetSize(image->GetWidth(), image->GetHeight());
    bitsPerChannel = image->GetBitsPerChannel();
  }
  // The new image is not in the table yet, so this purge does not touch it.
  if (reductionMode != 1 && reducedCopy.IsEmpty()) PurgeCache(true);
  return image;
}

bool CdnImageSequence::DeinterlaceFrame(CdnImage* image) {
  if ((deinterlace == 1 || deinterlace == 2) && image) Deinterlace(image, deinterlace == 1);
  return true;
}

// The image is taken by reference because it can be deleted and set to null here, when DropUniform
// is set and the raster is uniform. Callers must check it afterwards; the return value is true in
// either case.
bool CdnImageSequence::ApplyFlags(CdnImage*& image) {
  if (!image) return true;
  if (flags & ExtractAlpha) zp::ExtractAlpha(image);
  try {
    // The masked-out bits are kept from ConvertTo. If the conversion throws, processing goes on
    // with the image.
    ConvertTo(image, flags & ~(0x200u | 0x400u | 0x800u | 0x80000000u));
  } catch (CdnImage::EException) {}
  if ((flags & DropUniform) && image->IsUniform()) {
    delete image;
    image = nullptr;
  }
  return true;
}

CdnImage* CdnImageSequence::GetFrameRegion(int frame, int x, int y, int w, int h) {
  if (!open) return nullptr;
  CdnImage* region = nullptr;
  // A movie or a frame still in the cache is cropped from the whole raster; otherwise just the
  // region is read from the file.
  if (movie || HasFrame(frame)) {
    if (CdnImage* whole = GetFrame(frame)) region = whole->CopyRegion(x, y, w, h, nullptr);
  } else {
    region = registry.LoadRegion(GetFrameFileName(frame), x, y, w, h);
    if (region) {
      try {
        ConvertTo(region, flags & kKindBits);
      } catch (CdnImage::EException) {
        delete region;
        return nullptr;
      }
      // The region's row 0 is frame row y: an odd y swaps the fields.
      if (deinterlace == 1 || deinterlace == 2) Deinterlace(region, (deinterlace == 1) != ((y & 1) != 0));
    }
  }
  // The region is registered with the cache manager but gets no table entry, so a repeated call
  // makes a new raster.
  if (region) GetCacheManager().Add(region);
  return region;
}

CdnImage* CdnImageSequence::GetMask(int frame) {
  if (!open || !OnStep(frame) || pattern.IsEmpty()) return nullptr;
  const auto it = maskCache.find(frame);
  if (it != maskCache.end()) {
    if (CdnImage* mask = FindCachedImage(it->second)) return mask;
    maskCache.erase(it);
  }
  if (movie) return nullptr;
  CdnPSDLoader loader;
  CdnImage* mask = loader.LoadLayerMask(GetFrameFileName(frame));
  // A missing mask is not remembered, so the file is asked again on the next call.
  return mask ? Cache(maskCache, frame, mask) : nullptr;
}

// Puts a ready raster in place of frame 0 of a single-file sequence, after the same conversion,
// deinterlacing and reduction that a loaded frame gets.
bool CdnImageSequence::SetSingleImage(CdnImage* image) {
  if (!image || !singleFile) return false;
  const auto it = frameCache.find(0);
  if (it != frameCache.end() && FindCachedImage(it->second)) GetCacheManager().UnlockId(it->second.id);
  hasMask = false;
  try {
    ConvertTo(image, flags & kKindBits);
  } catch (CdnImage::EException) {
    return false;
  }
  DeinterlaceFrame(image);
  if (ReduceFrame(image)) reducedFrame = 0;
  Cache(frameCache, 0, image);
  return true;
}

CdnFrameInfo CdnImageSequence::GetFrameInfo(int frame) {
  if (!frameInfos.empty() && frame >= first && frame <= last && frame >= 0 &&
      frame < static_cast<int>(frameInfos.size()))
    return frameInfos[static_cast<std::size_t>(frame)];
  return CdnFrameInfo{};
}

void CdnImageSequence::SetReduction(int mode) {
  // Setting the mode already in force keeps the cached frames.
  if (mode != reductionMode) {
    reductionMode = mode;
    PurgeCache(true);
  }
}

void CdnImageSequence::SetReductionToSize(int mode, int size) {
  if (reductionMode != mode || size != reductionSize) {
    reductionMode = mode;
    reductionSize = size;
    PurgeCache(true);
  }
}

void CdnImageSequence::SetReductionToLongSide(int size) { SetReductionToSize(9, size); }

void CdnImageSequence::SetReductionToSquare(int size) { SetReductionToSize(10, size); }

bool CdnImageSequence::SetDeinterlace(int mode) {
  if (mode != deinterlace) {
    deinterlace = mode;
    PurgeCache(true);
  }
  return true;
}

bool CdnImageSequence::SetFlags(unsigned value) {
  if (value != flags) {
    flags = value;
    PurgeCache(true);
  }
  return true;
}

bool CdnImageSequence::LockFrame(int frame) {
  const auto it = frameCache.find(frame);
  if (it == frameCache.end() || !GetCacheManager().LockId(it->second.id)) return false;
  // Counted after the manager's lock has succeeded, so frameLocks does not record locks that were
  // refused.
  ++frameLocks[frame];
  return true;
}

bool CdnImageSequence::UnlockFrame(int frame) {
  const auto it = frameCache.find(frame);
  if (it == frameCache.end() || !GetCacheManager().UnlockId(it->second.id)) return false;
  // The entry is erased at zero because PurgeCache tests for its presence, not its value.
  if (--frameLocks[frame] <= 0) frameLocks.erase(frame);
  return true;
}

bool CdnImageSequence::ReleaseFrame(int frame) {
  const auto it = frameCache.find(frame);
  if (it == frameCache.end()) return false;
  // The table entry stays; the next lookup finds out through the id whether the raster is still
  // there.
  GetCacheManager().Remove(it->second.id);
  return true;
}

bool CdnImageSequence::PurgeCache(bool forgetLocked) {
  std::map<int, CacheEntry> kept;
  for (const auto& [frame, entry] : frameCache) {
    // Locked frames are not removed from the manager in either mode. forgetLocked decides whether
    // the table still knows them; when true, GetFrame loads such a frame again while the holder's
    // raster is left alone.
    if (frameLocks.count(frame))
      kept[frame] = entry;
    else
      GetCacheManager().Remove(entry.id);
  }
  frameCache.clear();
  if (!forgetLocked) frameCache = std::move(kept);
  DeleteReducedCopy();
  return true;
}

void CdnImageSequence::DeleteReducedCopy() {
  // The empty name makes repeated calls harmless, since several paths end here.
  if (reducedCopy.IsEmpty()) return;
  RemoveFile(reducedCopy);
  // The reserved temporary name the copy's name was made from.
  RemoveFile(reducedCopy.Left(reducedCopy.GetLength() - 4));
  reducedCopy = CdnString();
  reducedFrame = -1;
}

// Replaces the image by a smaller one and saves that as a temporary PNG, from which LoadFrame can
// read the frame back. On true the caller sets reducedFrame; this must happen afterwards, because
// DeleteReducedCopy resets it to -1.
bool CdnImageSequence::ReduceFrame(CdnImage*& image) {
  if (!image) return false;
  const int w = image->GetWidth(), h = image->GetHeight(), S = reductionSize;
  int nw = 0, nh = 0;
  switch (reductionMode) {
    case 2:
    case 3:
    case 4:
    case 6:
    case 8:
      // The mode is the divisor and the division rounds down: a width of 1921 in mode 2 gives 960.
      nw = w / reductionMode;
      nh = h / reductionMode;
      break;
    case 9:
      // Mode 9 brings the longer side to S and keeps the proportions: 4000 x 3000 with S = 1000
      // gives 1000 x 750. A size above the longer side is refused, so the image is not enlarged.
      // The product is 64-bit to avoid overflow.
      if (w > h) {
        if (S > w) return false;
        nw = S;
        nh = static_cast<int>(static_cast<long long>(S) * h / w);
      } else {
        if (S > h || h == 0) return false;
        nw = static_cast<int>(static_cast<long long>(S) * w / h);
        nh = S;
      }
      break;
    case 10:
      // Mode 10 makes a square without keeping the proportions. It is refused when S exceeds both
      // sides, so 2000 x 500 with S = 1000 becomes 1000 x 1000.
      if (S > w && S > h) return false;
      nw = nh = S;
      break;
    default: return false;
  }
  CdnImage* reduced = nullptr;
  try {
    reduced = image->ResizeBilinear(nw, nh, nullptr);
  } catch (CdnImage::EException) {
    return false;
  }
  // The old raster is deleted after the resize has succeeded; if it throws, the caller keeps the
  // image unchanged.
  delete image;
  image = reduced;
  // There is one reduced copy per sequence, so that of an earlier frame goes first.
  DeleteReducedCopy();
  const CdnString reserved = MakeTempFileName(CdnString(), true);
  if (!reserved.IsEmpty()) {
    reducedCopy = reserved + CdnString(".png");
    CdnPNGSaver saver;
    // A failed save does not undo the reduction. The empty reducedCopy then makes LoadFrame read
    // the original file again.
    if (!saver.Save(image, reducedCopy)) {
      RemoveFile(reducedCopy);
      RemoveFile(reserved);
      reducedCopy = CdnString();
    }
  }
  SetSize(nw, nh);
  return true;
}

}  // namespace imaging
}  // namespace zp
