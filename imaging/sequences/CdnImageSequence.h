// CdnImageSequence: the images of a shot as numbered frames: one photo, a
// set of numbered files named by a pattern, a list form naming each frame,
// or a movie file (CdnMovieLoader). Decoded frames live in the process-wide
// object cache (GetCacheManager) and are decoded again once evicted.
//
// Name forms: a run of "#" (frame number zero-padded to the run's length), a
// run of "*" (no padding), only the first run replaced; a "%" field, which
// may only be "%d", "%<width>d", "%0<width>d" or "%%" (any other "%" gives
// no name); a list form prefix[items]suffix, where items are characters or
// "{...}" groups and an item starting with "!" is a whole name.
//
// One thread uses a sequence at a time.
#pragma once

#include "imaging/sequences/CdnMovieLoader.h"
#include "imaging/files/readers/CpdnLoaderList.h"

#include <list>
#include <map>
#include <memory>
#include <vector>

namespace zp {
inline namespace imaging {

// Bits of the movie readers sequences register (0x20 Norpix sequences, 0x40
// image file lists); starts at 99 and becomes 0x60 with the first sequence.
extern int MovieReaderSet;

class CdnImageSequence {
public:
  // Flags besides the pixel-kind bits of the accepted kinds.
  static constexpr unsigned ExtractAlpha = 0x200;
  static constexpr unsigned DropUniform = 0x800;

  CdnImageSequence(const CdnString& name, int first, int last, int frameRate, int step, int deinterlace, unsigned flags,
                   bool openNow);
  virtual ~CdnImageSequence();
  CdnImageSequence(const CdnImageSequence&) = delete;
  CdnImageSequence& operator=(const CdnImageSequence&) = delete;

  // 0 or -1.
  virtual int Open(const CdnString& name, int first, int last, int frameRate, int step, int deinterlace);
  virtual int OpenMovie(const CdnString& name, int deinterlace);
  virtual int Close();
  virtual bool HasFrame(int frame);
  virtual bool HasMask(int frame);
  // The frame's raster, owned by the object cache (valid until evicted or
  // released); null for frames outside the range or off the step.
  virtual CdnImage* GetFrame(int frame, bool* loaded = nullptr);
  // A new raster of a rectangle of the frame, added to the object cache.
  virtual CdnImage* GetFrameRegion(int frame, int x, int y, int width, int height);
  virtual CdnImage* GetMask(int frame);
  // Decodes the frame without the cache; the caller owns the raster.
  virtual CdnImage* LoadFrame(int frame);
  virtual bool ApplyFlags(CdnImage*& image);
  virtual bool DeinterlaceFrame(CdnImage* image);
  virtual bool SetSingleImage(CdnImage* image);
  virtual CdnFrameInfo GetFrameInfo(int frame);
  virtual void SetReduction(int mode);
  virtual void SetReductionToLongSide(int size);
  virtual void SetReductionToSquare(int size);
  virtual int GetWidth() const { return width; }
  virtual int GetHeight() const { return height; }
  virtual int GetFirstFrame() const { return first; }
  virtual int GetLastFrame() const { return last; }
  virtual int GetStep() const { return step; }
  virtual int GetBitsPerChannel() const { return bitsPerChannel; }
  virtual unsigned GetFlags() const { return flags; }
  virtual bool ReadsSizeOnly() const { return false; }
  virtual bool IsFrameCached(int frame) { return HasFrame(frame); }
  virtual bool SetDeinterlace(int mode);
  virtual bool SetFlags(unsigned value);
  virtual bool LockFrame(int frame);
  virtual bool UnlockFrame(int frame);
  virtual bool ReleaseFrame(int frame);
  virtual bool PurgeCache(bool forgetLocked);
  virtual bool Reset();
  virtual bool ReduceFrame(CdnImage*& image);
  virtual void SetSize(int w, int h) {
    width = w;
    height = h;
  }

  CdnString GetFrameFileName(int frame) const;
  bool IsMovie() const { return movie; }
  bool IsOpen() const { return open; }
  int GetFrameRate() const { return frameRate; }
  const CdnString& GetPattern() const { return pattern; }

  // File name of a frame from a pattern; empty outside first..last, off the
  // step, for an empty pattern or an unsafe "%" field.
  static CdnString ExpandFrameName(int frame, const CdnString& pattern, int first, int last, int step);
  // The first "#" run as "%0<n>d", or the first "*" run as "%d".
  static CdnString MakeFramePattern(const CdnString& name);
  // The pattern of the numbered file a name belongs to ("#" runs for
  // zero-padded numbers, "*" otherwise); with scanFolder, first and last are
  // the gap-free range of existing files around it.
  static CdnString DetectSequence(const CdnString& fileName, int& first, int& last, bool scanFolder);
  static CdnString DetectSequencePattern(const CdnString& fileName);

  void RegisterMovieReaders();
  void ClearMovieReaders();

private:
  struct CacheEntry {
    int id = -1;
    CdnImage* image = nullptr;  // valid while the cache holds id
  };
  CdnImage* FindCachedImage(const CacheEntry& entry) const;
  CdnImage* Cache(std::map<int, CacheEntry>& table, int frame, CdnImage* image);
  bool OnStep(int frame) const;
  void SetReductionToSize(int mode, int size);
  void DeleteReducedCopy();

  std::map<int, CacheEntry> frameCache;
  std::map<int, CacheEntry> maskCache;
  std::map<int, int> frameLocks;  // lock counts taken through LockFrame
  CdnString pattern;
  CdnString name;
  bool singleFile = false;
  int width = 0, height = 0;
  int bitsPerChannel = 0;
  int first = 0, last = 0, step = 1;
  int frameRate = 0;
  int deinterlace = 0;
  unsigned flags = 3;
  int reductionMode = 1;
  int reductionSize = 0;
  bool open = false;
  CdnMovieLoader* movieReader = nullptr;
  CpdnLoaderList registry;
  int registeredReaders = 0;
  std::list<std::unique_ptr<CdnMovieLoader>> readers;
  bool movie = false;
  bool hasMask = false;
  std::vector<CdnFrameInfo> frameInfos;
  CdnString reducedCopy;
  int reducedFrame = -1;       // the frame the reduced copy was made from
  bool loadedReduced = false;  // the last LoadFrame read the reduced copy
};

}  // namespace imaging
}  // namespace zp
