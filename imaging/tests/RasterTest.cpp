// Raster storage, the typed rasters' operations and tiles.
#include "framework/CdnCacheManager.h"
#include "imaging/model/CdnImageMemory.h"
#include "imaging/model/CdnImageTile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace zp;

namespace {

using Gray8 = CdnImageGray8;

// Gray raster whose pixel (x, y) holds 10 * y + x.
std::unique_ptr<Gray8> Numbered(int w, int h) {
  // A value names its pixel without doubt only while w is at most 10 and the sum fits a byte; a 4
  // x 4 raster ends at 33.
  auto image = std::make_unique<Gray8>(w, h, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image->At(x, y).value = static_cast<std::uint8_t>(10 * y + x);
  return image;
}

class CountingAllocator : public CdnImageAllocator {
public:
  explicit CountingAllocator(bool refuse) : refuse(refuse) {}
  void* Allocate(std::size_t bytes) override {
    // Counted before the refusal, so an attempt that gets a null block still shows up in the
    // total.
    ++allocations;
    return refuse ? nullptr : std::malloc(bytes);
  }
  void Free(void* block) override {
    ++frees;
    std::free(block);
  }
  bool refuse;
  int allocations = 0, frees = 0;
};

TEST(RasterStorage, LayoutHeaderAndMemorySize) {
  Gray8 grey(5, 2, 0);
  // Five one-byte pixels are padded to the next multiple of 4, and the two rows of 8 bytes give
  // the sizeImage of 16 checked below.
  EXPECT_EQ(grey.GetRowBytes(), 8);
  ASSERT_NE(grey.GetBitmapInfo(), nullptr);
  EXPECT_EQ(grey.GetBitmapInfo()->colors.size(), 256u);
  EXPECT_EQ(grey.GetBitmapInfo()->colors[200].green, 200);
  EXPECT_EQ(grey.GetBitmapInfo()->header.sizeImage, 16u);
  EXPECT_EQ(grey.GetBitmapInfo()->header.height, 2);
  // The sum is 60 + 40 + 1024 for the 256 palette entries + 16 bytes of pixels. The colour raster
  // below has no palette, so its sum lacks the 1024.
  EXPECT_EQ(grey.GetMemorySize(), 1140);
  EXPECT_EQ(grey.GetSize(), 1140);
  EXPECT_EQ(grey.GetBitmapHandle(), nullptr);

  CdnImageColor colour(3, 3, 0);
  EXPECT_EQ(colour.GetRowBytes(), 12);
  EXPECT_EQ(colour.GetMemorySize(), 60 + 40 + 36);

  CdnImageFloat floats(3, 1, 0);
  // Three floats take 12 bytes, already a multiple of 4; the 16 shows that float rows are padded
  // to 16 bytes, matching the alignment of the block checked next.
  EXPECT_EQ(floats.GetRowBytes(), 16);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(floats.GetPixels()) % 16, 0u);
  EXPECT_EQ(floats.GetPixelKind(), PixelGrayFloat);
  EXPECT_EQ(floats.GetBitmapInfo(), nullptr);
  EXPECT_EQ(floats.GetMemorySize(), 60 + 16);

  CdnImageColor16 wide(3, 2, 0);
  // Three pixels of 6 bytes make 18, padded to 20: 16-bit colour rows follow the 4-byte rule, not
  // the float one.
  EXPECT_EQ(wide.GetRowBytes(), 20);
  EXPECT_EQ(wide.GetBitmapInfo(), nullptr);
}

TEST(RasterStorage, RowsAreBottomUpInMemory) {
  Gray8 grey(7, 4, 0);
  // Row 0 is the top of the picture and lies last in memory, here 3 * 8 = 24 bytes into the block.
  // Code that walks GetPixels() upwards therefore meets the bottom row first.
  EXPECT_EQ(grey.GetRow(0), grey.GetPixels() + 3 * grey.GetRowBytes());
  EXPECT_EQ(grey.GetRow(3), grey.GetPixels());
  grey.FlipRows();
  EXPECT_EQ(grey.GetRow(3), grey.GetPixels());  // flipping moves content, not rows
}

TEST(RasterStorage, NonPositiveSizesGiveEmptyRasters) {
  for (auto [w, h] : {std::pair{-3, 10}, {10, 0}, {0, 0}}) {
    CdnImageRGBA image(w, h, 1);
    // One unusable side empties both: -3 x 10 reports 0 x 0, not 0 x 10. Clear and Clone must
    // still work on such a raster.
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetHeight(), 0);
    EXPECT_TRUE(image.Clear());
    std::unique_ptr<CdnImage> copy(image.Clone());
    EXPECT_EQ(copy->GetWidth(), 0);
  }
}

TEST(RasterStorage, CopiesResetLuminanceAndDuplicateTheHeader) {
  auto source = Numbered(4, 3);
  std::unique_ptr<Gray8> copy(source->Clone());
  EXPECT_EQ(copy->GetRangeLow(), 1.0f);
  EXPECT_EQ(copy->GetRangeHigh(), 1.0f);
  ASSERT_NE(copy->GetBitmapInfo(), nullptr);
  // The copy needs a header of its own, or its header would depend on how long the source lives.
  EXPECT_NE(copy->GetBitmapInfo(), source->GetBitmapInfo());
  EXPECT_EQ(copy->At(3, 2).value, 23);
}

TEST(RasterStorage, AllocatorFailureAndOversizedRequestsThrow) {
  CountingAllocator refusing(true);
  // The exception is caught by hand because its value is compared; EXPECT_THROW would check the
  // type only.
  try {
    CdnImageColor image(10, 10, 0, &refusing);
    FAIL() << "no exception";
  } catch (CdnImage::EException e) {
    EXPECT_EQ(e, 4);
  }
  EXPECT_EQ(refusing.allocations, 1);  // no retry through the cache

  // Width x height x pixel size beyond the limit: refused before allocating.
  CountingAllocator counting(false);
  // The first product, 4,290,250,000, already exceeds a signed 32-bit int before the pixel size is
  // applied. The other two put the extreme in one side each, so neither width nor height may be
  // trusted alone.
  const std::pair<int, int> sizes[] = {{65500, 65500}, {0x7FFFFFFF, 2}, {2, 0x7FFFFFFF}};
  for (auto [w, h] : sizes) {
    EXPECT_THROW(CdnImageRGBA32(w, h, 0, &counting), CdnImage::EException);
  }
  EXPECT_EQ(counting.allocations, 0);
  EXPECT_EQ(CdnImage::StorageBytes(65500, 65500, 3), -1);
  // A row of 101 * 3 = 303 bytes is padded to 304, times 10 rows. In the line above, -1 is the
  // answer for a size over the limit.
  EXPECT_EQ(CdnImage::StorageBytes(101, 10, 3), 3040);

  {
    // The inner block ends the raster's life before the frees are counted; both blocks must go
    // back to the allocator they came from.
    CdnImageRGBA image(4, 4, 0, &counting);
    EXPECT_EQ(counting.allocations, 2);  // pixels and row table
  }
  EXPECT_EQ(counting.frees, 2);
}

// Defined only when the address sanitizer's run time is linked in; the test
// objects themselves are shared with the sanitized twin, so this is decided at
// run time rather than by a compile-time macro.
extern "C" void __asan_init() __attribute__((weak));

// Address-space size of this process in bytes.
std::size_t AddressSpace() {
  long pages = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  // The first number in statm is the total program size in pages, hence the multiplication by the
  // page size.
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// In a child process whose address space leaves room for 60 MB more: a
// 100 MB raster fits only when the cache gives back what it holds.
void ExhaustedHeap(bool cacheHoldsImage) {
  constexpr int side = 10000;  // 100 MB of 8-bit grey
  // The image must be cached before the address space is measured. Its 100 MB then count as
  // already in use, and giving them back leaves about 160 MB of room, enough for the second
  // raster.
  if (cacheHoldsImage) GetCacheManager().Add(new CdnImageGray8(side, side, 1));
  const rlimit limit{AddressSpace() + (60u << 20), RLIM_INFINITY};
  setrlimit(RLIMIT_AS, &limit);
  try {
    CdnImageGray8 image(side, side, 0);
    // _exit ends the child at once, without static destructors or exit handlers running under the
    // limit. Status 0 means the raster was made, 2 a wrong width, 3 another exception and 4 out of
    // memory.
    _exit(image.GetWidth() == side ? 0 : 2);
  } catch (CdnImage::EException e) {
    _exit(e == CdnImage::OutOfMemory ? 4 : 3);
  }
}

TEST(RasterStorageDeathTest, ExhaustedHeapFlushesTheCacheOnce) {
  if (__asan_init != nullptr) GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
  // EXPECT_EXIT runs the call in a child process, so the lowered limit does not reach the tests
  // that follow.
  EXPECT_EXIT(ExhaustedHeap(true), ::testing::ExitedWithCode(0), "");
  // With nothing cached there is nothing to give back. This shows that the limit really bites, and
  // so that the success above came from the flush.
  EXPECT_EXIT(ExhaustedHeap(false), ::testing::ExitedWithCode(4), "");
}

// Large blocks are populated by worker threads while their owner writes
// them: several owners at once (more workers than the process allows), a
// last huge page only partly used, blocks served again after release. What
// each owner wrote from the end downwards, as decoders do, is what it reads.
TEST(RasterStorage, LargeBlocksKeepWhatTheirOwnersWriteWhileBeingPopulated) {
  // 18 MB is nine huge pages of 2 MB; the extra 12345 bytes start a tenth.
  constexpr std::size_t kBytes = (std::size_t{18} << 20) + 12345;
  constexpr int kOwners = 4, kRounds = 3;
  // The threads only count failures here; the expectation is made once, after all of them have
  // been joined.
  std::atomic<int> wrong{0};
  std::vector<std::thread> owners;
  for (int owner = 0; owner < kOwners; ++owner)
    owners.emplace_back([owner, &wrong] {
      for (int round = 0; round < kRounds; ++round) {
        auto* block = static_cast<std::uint8_t*>(AllocateImageBlock(kBytes));
        if (!block) {
          ++wrong;
          return;
        }
        // The twelve owner and round pairs give twelve different seeds, from 0 to 107, so bytes
        // left from an earlier round or written by another owner do not match.
        const auto seed = static_cast<std::uint8_t>(31 * owner + 7 * round);
        // The test comes before the decrement, so the unsigned index visits kBytes - 1 down to 0
        // without wrapping. The period 251 does not divide a 4096-byte page, so neighbouring pages
        // differ and a misplaced one is noticed.
        for (std::size_t i = kBytes; i-- > 0;)
          block[i] = static_cast<std::uint8_t>(seed + i % 251);
        for (std::size_t i = 0; i < kBytes; ++i)
          if (block[i] != static_cast<std::uint8_t>(seed + i % 251)) {
            ++wrong;
            break;
          }
        FreeImageBlock(block);
      }
    });
  for (std::thread& owner : owners)
    owner.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(RasterStorage, ClearKeepsRowPadding) {
  Gray8 grey(5, 2, 0);
  std::memset(grey.GetPixels(), 0xAB, 16);
  grey.Clear();
  EXPECT_EQ(grey.At(4, 1).value, 0);
  // Byte 5 is the first of the three padding bytes after the five pixels; Clear may write pixel
  // bytes only.
  EXPECT_EQ(grey.GetRow(1)[5], 0xAB);
}

TEST(TypedRasters, BilinearResize) {
  auto source = Numbered(4, 4);
  // Destination x reads source position x * 4 / 2 with no half-pixel shift, so pixel (1, 1) is
  // source (2, 2), which holds 22.
  std::unique_ptr<Gray8> half(source->ResizeBilinear(2, 2, nullptr));
  EXPECT_EQ(half->At(0, 0).value, 0);
  EXPECT_EQ(half->At(1, 0).value, 2);
  EXPECT_EQ(half->At(0, 1).value, 20);
  EXPECT_EQ(half->At(1, 1).value, 22);

  Gray8 pair(2, 1, 0);
  pair.At(0, 0).value = 0;
  pair.At(1, 0).value = 255;
  std::unique_ptr<Gray8> wide(pair.ResizeBilinear(4, 1, nullptr));
  // The sampled positions are 0, 0.5, 1 and 1.5. At 0.5 the mean 127.5 is cut to 127; at 1.5 the
  // missing right neighbour is replaced by the last pixel, which keeps 255.
  const int expected[] = {0, 127, 255, 255};
  for (int x = 0; x < 4; ++x)
    EXPECT_EQ(wide->At(x, 0).value, expected[x]) << x;

  // Colour uses weights in 1/256: 255 * 128 / 256 rounds down to 127 too.
  CdnImageColor colours(2, 1, 0);
  colours.At(0, 0) = {0, 0, 0};
  colours.At(1, 0) = {255, 100, 10};
  std::unique_ptr<CdnImageColor> stretched(colours.ResizeBilinear(4, 1, nullptr));
  EXPECT_EQ(stretched->At(1, 0).blue, 127);
  EXPECT_EQ(stretched->At(1, 0).green, 50);
  EXPECT_EQ(stretched->At(1, 0).red, 5);

  std::unique_ptr<CdnImage> viaResize(pair.Resize(4, 1, Bilinear, nullptr));
  EXPECT_EQ(static_cast<Gray8*>(viaResize.get())->At(1, 0).value, 127);
  // A zero side yields an empty raster, not a null pointer.
  std::unique_ptr<CdnImage> empty(pair.ResizeBilinear(0, 3, nullptr));
  EXPECT_EQ(empty->GetWidth(), 0);
}

TEST(TypedRasters, RegionCopies) {
  auto source = Numbered(4, 3);
  std::unique_ptr<Gray8> inside(source->CopyRegion(1, 1, 3, 2, nullptr));
  EXPECT_EQ(inside->GetWidth(), 3);
  EXPECT_EQ(inside->At(0, 0).value, 11);
  EXPECT_EQ(inside->At(2, 1).value, 23);
  // Columns 2 to 4 reach past the width of 4. The region is not clipped to the two columns that
  // exist: the whole result is empty, as it is for a negative origin.
  std::unique_ptr<Gray8> pastEdge(source->CopyRegion(2, 0, 3, 1, nullptr));
  EXPECT_EQ(pastEdge->GetWidth(), 0);
  std::unique_ptr<Gray8> negative(source->CopyRegion(-1, 0, 1, 1, nullptr));
  EXPECT_EQ(negative->GetWidth(), 0);

  // Here coordinates wrap round instead: (-1, -1) becomes (3, 2), which holds 23, and destination
  // (1, 1) lands on source (0, 0).
  std::unique_ptr<Gray8> wrapped(source->CopyWrappedRegion(-1, -1, 6, 2, nullptr));
  const int row0[] = {23, 20, 21, 22, 23, 20};
  for (int x = 0; x < 6; ++x)
    EXPECT_EQ(wrapped->At(x, 0).value, row0[x]) << x;
  EXPECT_EQ(wrapped->At(1, 1).value, 0);
}

TEST(TypedRasters, TransformsMoveEveryPixel) {
  // Both must stay constants with constant initialisers: the lambdas below use them without a
  // capture, which lets them convert to plain function pointers.
  const int W = 3, H = 2;
  auto source = Numbered(W, H);
  struct Case {
    int code;
    bool swap;
    // Maps a source pixel to its place in the result. For code 0, (0, 0) goes to (1, 0), the top
    // right corner of the 2 x 3 result: a clockwise quarter turn.
    std::pair<int, int> (*to)(int x, int y);
  };
  const Case cases[] = {
      {0, true,
       [](int x, int y) {
         return std::pair{H - 1 - y, x};
       }},
      {1, true,
       [](int x, int y) {
         return std::pair{y, x};
       }},
      {2, true,
       [](int x, int y) {
         return std::pair{y, W - 1 - x};
       }},
      {3, true,
       [](int x, int y) {
         return std::pair{H - 1 - y, W - 1 - x};
       }},
      {4, false,
       [](int x, int y) {
         return std::pair{W - 1 - x, H - 1 - y};
       }},
      {5, false,
       [](int x, int y) {
         return std::pair{W - 1 - x, y};
       }},
      {6, false,
       [](int x, int y) {
         return std::pair{x, H - 1 - y};
       }},
      {7, false,
       [](int x, int y) {
         // The same half turn as code 4.
         return std::pair{W - 1 - x, H - 1 - y};
       }},
      {9, false,
       [](int x, int y) {
         return std::pair{x, y};
       }},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Gray8> out(source->Transform(c.code));
    // Asserted rather than expected, because with unswapped sides the loop below would index
    // outside the result.
    ASSERT_EQ(out->GetWidth(), c.swap ? H : W) << c.code;
    ASSERT_EQ(out->GetHeight(), c.swap ? W : H) << c.code;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const auto [dx, dy] = c.to(x, y);
        EXPECT_EQ(out->At(dx, dy).value, source->At(x, y).value) << "code " << c.code;
      }
  }
  std::unique_ptr<Gray8> right(source->RotateRight());
  std::unique_ptr<Gray8> left(source->RotateLeft());
  EXPECT_EQ(right->At(H - 1, 0).value, source->At(0, 0).value);
  EXPECT_EQ(left->At(0, W - 1).value, source->At(0, 0).value);

  // FlipRows works in place and changes the source, so it comes after every comparison with the
  // source.
  source->FlipRows();
  EXPECT_EQ(source->At(2, 0).value, 12);
  EXPECT_EQ(source->At(2, 1).value, 2);
}

TEST(TypedRasters, ThresholdAndUniformity) {
  Gray8 grey(2, 1, 0);
  grey.At(0, 0).value = 128;
  grey.At(1, 0).value = 127;
  // The cut falls between 127 and 128: one becomes 255, the other 0.
  grey.Threshold(0.5f);
  EXPECT_EQ(grey.At(0, 0).value, 255);
  EXPECT_EQ(grey.At(1, 0).value, 0);
  EXPECT_FALSE(grey.IsUniform());

  CdnImageRGBA rgba(2, 1, 0);
  rgba.At(0, 0) = {1, 2, 3, 200};
  rgba.At(1, 0) = {9, 8, 7, 200};
  // The colours differ but both alphas are 200: for this kind, uniformity looks at alpha alone.
  // Threshold likewise rewrites alpha and keeps the colours.
  EXPECT_TRUE(rgba.IsUniform());
  rgba.Threshold(0.5f);
  EXPECT_EQ(rgba.At(0, 0).alpha, 255);
  EXPECT_EQ(rgba.At(0, 0).blue, 1);
  EXPECT_EQ(rgba.At(1, 0).red, 7);

  CdnImageGray16 grey16(1, 1, 0);
  grey16.At(0, 0).value = 32767;
  grey16.Threshold(0.5f);  // t = 32768
  EXPECT_EQ(grey16.At(0, 0).value, 0);

  CdnImageColor colour(2, 1, 1);
  EXPECT_FALSE(colour.IsUniform());
  // A raster without pixels counts as uniform.
  EXPECT_TRUE(Gray8(0, 0, 0).IsUniform());
}

TEST(Tiles, SharedPixelsStayWithTheirSource) {
  auto source = Numbered(4, 3);
  {
    // The tile presents the 4 x 3 region as 8 x 6, hence the scale of 0.5. The last argument
    // chooses between sharing the source's pixels (false) and copying them (true); a sharing tile
    // must not outlive its source.
    CdnImageTile<CdnGrayT<std::uint8_t>> tile(*source, 0, 0, 4, 3, 8, 6, 0.5, 0.5, false);
    EXPECT_EQ(tile.GetWidth(), 8);
    EXPECT_EQ(tile.GetHeight(), 6);
    EXPECT_EQ(tile.GetPixelKind(), PixelTileGray8);
    EXPECT_EQ(tile.GetPixels(), source->GetPixels());
    EXPECT_EQ(tile.GetBitmapInfo(), nullptr);
    EXPECT_EQ(tile.GetRow(2), source->GetRow(2));
    EXPECT_DOUBLE_EQ(tile.GetScaleX(), 0.5);
    std::unique_ptr<CdnImage> clone(tile.Clone());  // a plain raster of the pixels
    EXPECT_EQ(clone->GetPixelKind(), PixelGray8);
    // The clone has the size of the stored pixels, not the 8 x 6 the tile reports.
    EXPECT_EQ(clone->GetWidth(), 4);
    // The tile gives up its row table, after which GetRow returns null; the same call on an
    // ordinary raster, further down, leaves its rows usable.
    tile.ReleaseRowTable();
    EXPECT_EQ(tile.GetRow(0), nullptr);
  }
  EXPECT_EQ(source->At(3, 2).value, 23);  // still owned by the source

  CdnImageColor colour(3, 2, 1);
  CdnImageTile<CdnColor> copied(colour, 0, 0, 3, 2, 3, 2, 1.0, 1.0, true);
  EXPECT_EQ(copied.GetPixelKind(), PixelTileColor);
  EXPECT_NE(copied.GetPixels(), colour.GetPixels());
  source->ReleaseRowTable();  // a constructor's table stays
  EXPECT_NE(source->GetRow(0), nullptr);
}

TEST(TypedRasters, FillSetsEveryPixel) {
  CdnImageColor red(2, 2, 0);
  // Components are listed blue, green, red, so the third one makes the raster red.
  red.Fill({0, 0, 255});
  EXPECT_EQ(red.At(1, 1).red, 255);
  EXPECT_EQ(red.At(1, 1).blue, 0);
}

}  // namespace
