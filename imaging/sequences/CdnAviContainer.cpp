/*
 * Writes an AVI file with one video stream: a reserved header area, the frame chunks, then an
 * index. The calls go Create, SetFormat once, WriteFrame for each frame, then Close or Abandon.
 * Sizes and frame counts are known only at the end, so Create writes 4096 zero bytes that
 * WriteHeaders later overwrites. Between calls, end marks where the next chunk goes and moves on
 * only after a complete write. The output object owns the temporary file, and file is a borrowed
 * pointer that must be cleared with it.
 */
#include "imaging/sequences/CdnAviContainer.h"

#include "framework/CdnReplacedFile.h"

#include <algorithm>
#include <cstring>

namespace zp {
inline namespace imaging {

namespace {

// Low byte first, whatever the machine's byte order: 0x73646976 is stored as 76 69 64 73, the text
// "vids".
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int k = 0; k < 4; ++k)
    b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
void Put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

constexpr std::uint32_t kAvifHasIndex = 0x10;
constexpr std::uint32_t kKeyFrame = 0x10;
constexpr std::size_t kHeaderBytes = 4096;  // header area reserved before 'movi'

}  // namespace

CdnAviContainer::~CdnAviContainer() { Close(); }

int CdnAviContainer::Create(const CdnString& path, const CdnAviStreamInfo& streamInfo) {
  // Finishes a movie still open, so one container can write several files in turn.
  Close();
  // Written under a temporary name; Close puts a complete movie in place.
  output = std::make_unique<CdnReplacedFile>();
  if (!output->Create(path)) {
    output.reset();
    return AviErrors::FileOpen;
  }
  file = output->Get();
  info = streamInfo;
  format.clear();
  index.clear();
  largestChunk = 0;
  failed = false;
  width = height = 0;
  // The header area is rewritten at Close; a JUNK chunk pads it so that
  // 'movi' starts at a fixed place.
  std::vector<std::uint8_t> blank(kHeaderBytes, 0);
  if (std::fwrite(blank.data(), 1, blank.size(), file) != blank.size()) {
    output.reset();
    file = nullptr;
    return AviErrors::FileWrite;
  }
  // Position 4092 is where the 'movi' id will stand. Index offsets count from it, so the first
  // frame, at 4096, gets offset 4.
  moviStart = static_cast<std::int64_t>(kHeaderBytes) - 4;
  end = static_cast<std::int64_t>(kHeaderBytes);
  return AviErrors::Ok;
}

int CdnAviContainer::SetFormat(const std::vector<std::uint8_t>& bytes, int w, int h) {
  if (!file) return AviErrors::NotOpen;
  // The upper limit also keeps the headers inside the reserved area: 172 bytes of fixed fields
  // plus at most 1064 of format make 1236.
  if (!format.empty() || bytes.size() < 40 || bytes.size() > 40 + 256 * 4 || w <= 0 || h <= 0)
    return AviErrors::BadFormat;
  format = bytes;
  width = w;
  height = h;
  return AviErrors::Ok;
}

int CdnAviContainer::WriteFrame(const std::uint8_t* data, std::size_t bytes, bool compressed) {
  if (!file) return AviErrors::NotOpen;
  if (format.empty()) return AviErrors::BadFormat;
  // Chunks take an even number of bytes: 5 data bytes use 8 + 6 = 14, though the size field still
  // says 5.
  const std::int64_t chunk = 8 + static_cast<std::int64_t>((bytes + 1) & ~std::size_t{1});
  // Room for the index including this frame, so that Close can still append it within the limit.
  const std::int64_t indexBytes = 8 + 16 * (static_cast<std::int64_t>(index.size()) + 1);
  // Refused before anything is written, so failed stays false and the frames so far can still be
  // closed into a movie.
  if (bytes > 0xFFFFFFF0u || end + chunk + indexBytes > maxFileBytes) return AviErrors::FileWrite;
  std::vector<std::uint8_t> head;
  const std::uint32_t id = compressed ? MakeFourCC('0', '0', 'd', 'c') : MakeFourCC('0', '0', 'd', 'b');
  Put32(head, id);
  Put32(head, static_cast<std::uint32_t>(bytes));
  std::FILE* f = file;
  if (fseeko(f, end, SEEK_SET) != 0 || std::fwrite(head.data(), 1, 8, f) != 8 ||
      (bytes && std::fwrite(data, 1, bytes, f) != bytes) || ((bytes & 1) && std::fputc(0, f) == EOF)) {
    // Stays set until the next Create, so Close will not put this movie in place even if later
    // frames succeed.
    failed = true;
    return AviErrors::FileWrite;
  }
  // The offset is that of the chunk's 8-byte head. After a first frame of 5 bytes, the second gets
  // 4 + 14 = 18.
  index.push_back({id, static_cast<std::uint32_t>(end - moviStart), static_cast<std::uint32_t>(bytes)});
  end += chunk;
  largestChunk = std::max(largestChunk, static_cast<std::uint32_t>(bytes));
  return AviErrors::Ok;
}

bool CdnAviContainer::WriteHeaders() {
  std::FILE* f = file;
  // Index after the frames.
  std::vector<std::uint8_t> idx;
  Put32(idx, MakeFourCC('i', 'd', 'x', '1'));
  Put32(idx, static_cast<std::uint32_t>(16 * index.size()));
  for (const IndexEntry& e : index) {
    Put32(idx, e.id);
    Put32(idx, kKeyFrame);
    Put32(idx, e.offset);
    Put32(idx, e.size);
  }
  // The index goes first because the RIFF size below needs the final file length.
  if (fseeko(f, end, SEEK_SET) != 0 || std::fwrite(idx.data(), 1, idx.size(), f) != idx.size()) return false;
  const std::int64_t fileEnd = end + static_cast<std::int64_t>(idx.size());

  const std::uint32_t frames = static_cast<std::uint32_t>(index.size());
  const std::uint32_t rate = info.rate ? info.rate : 1;
  std::vector<std::uint8_t> h;
  Put32(h, MakeFourCC('R', 'I', 'F', 'F'));
  Put32(h, static_cast<std::uint32_t>(fileEnd - 8));
  Put32(h, MakeFourCC('A', 'V', 'I', ' '));
  // Position of the list's size field, written as 0 and patched once the contents are known;
  // strlSizeAt works the same way.
  const std::size_t hdrlSizeAt = h.size() + 4;
  Put32(h, MakeFourCC('L', 'I', 'S', 'T'));
  Put32(h, 0);
  Put32(h, MakeFourCC('h', 'd', 'r', 'l'));
  Put32(h, MakeFourCC('a', 'v', 'i', 'h'));
  Put32(h, 56);
  // Microseconds per frame: scale 1 and rate 25 give 40000. The scale divides in the next field,
  // so it must not be 0.
  Put32(h, static_cast<std::uint32_t>(1000000ull * info.scale / rate));
  Put32(h, largestChunk * (rate / info.scale + 1));
  Put32(h, 0);
  Put32(h, kAvifHasIndex);
  Put32(h, frames);
  Put32(h, 0);
  Put32(h, 1);
  Put32(h, largestChunk);
  Put32(h, static_cast<std::uint32_t>(width));
  Put32(h, static_cast<std::uint32_t>(height));
  for (int k = 0; k < 4; ++k)
    Put32(h, 0);
  const std::size_t strlSizeAt = h.size() + 4;
  Put32(h, MakeFourCC('L', 'I', 'S', 'T'));
  Put32(h, 0);
  Put32(h, MakeFourCC('s', 't', 'r', 'l'));
  Put32(h, MakeFourCC('s', 't', 'r', 'h'));
  Put32(h, 56);
  Put32(h, info.type);
  Put32(h, info.handler);
  Put32(h, 0);
  Put16(h, 0);
  Put16(h, 0);
  Put32(h, 0);
  Put32(h, info.scale);
  Put32(h, info.rate);
  Put32(h, info.start);
  Put32(h, frames);
  Put32(h, largestChunk);
  Put32(h, info.quality);
  Put32(h, 0);
  Put16(h, 0);
  Put16(h, 0);
  Put16(h, static_cast<std::uint16_t>(width));
  Put16(h, static_cast<std::uint16_t>(height));
  Put32(h, MakeFourCC('s', 't', 'r', 'f'));
  Put32(h, static_cast<std::uint32_t>(format.size()));
  h.insert(h.end(), format.begin(), format.end());
  auto patch = [&h](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
      h[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
  };
  // A list's size leaves out its id and the size field itself. With a 40-byte format h holds 212
  // bytes, so strl gets 212 - 92 - 4 = 116 and hdrl 212 - 16 - 4 = 192.
  patch(strlSizeAt, static_cast<std::uint32_t>(h.size() - strlSizeAt - 4));
  patch(hdrlSizeAt, static_cast<std::uint32_t>(h.size() - hdrlSizeAt - 4));
  // JUNK up to the 'movi' list, which starts at kHeaderBytes - 12.
  const std::size_t moviList = kHeaderBytes - 12;
  if (h.size() + 8 > moviList) return false;
  Put32(h, MakeFourCC('J', 'U', 'N', 'K'));
  // The JUNK id is already in h, so just this 4-byte field is subtracted: 4084 - 216 - 4 = 3864
  // with a 40-byte format.
  Put32(h, static_cast<std::uint32_t>(moviList - h.size() - 4));
  h.resize(moviList, 0);
  Put32(h, MakeFourCC('L', 'I', 'S', 'T'));
  // Counts the 'movi' id and the chunks; one 14-byte chunk gives 18.
  Put32(h, static_cast<std::uint32_t>(end - static_cast<std::int64_t>(kHeaderBytes) + 4));
  Put32(h, MakeFourCC('m', 'o', 'v', 'i'));
  // Exactly 4096 bytes are written, ending where the first frame begins.
  return fseeko(f, 0, SEEK_SET) == 0 && std::fwrite(h.data(), 1, h.size(), f) == h.size();
}

void CdnAviContainer::Abandon() {
  output.reset();  // closes and removes the temporary file
  // Makes a following Close return Ok without committing.
  file = nullptr;
}

int CdnAviContainer::Close() {
  if (!file) return AviErrors::Ok;
  // A file without a format has no stream to describe and no reader takes
  // it: nothing is put in place. A failed write keeps the previous file too.
  const bool ok = !format.empty() && WriteHeaders() && !failed;
  const bool placed = ok && output->Commit();
  output.reset();  // removes the temporary file when it was not committed
  file = nullptr;
  // The format outlives the file until the next Create, so it can still tell a movie without a
  // stream from a failed write.
  if (format.empty()) return AviErrors::BadFormat;
  return placed ? AviErrors::Ok : AviErrors::FileWrite;
}

}  // namespace imaging
}  // namespace zp
