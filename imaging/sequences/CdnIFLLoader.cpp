/*
 * Serves the images named in a text list as movie frames, reading the name from the frame's line
 * and handing it to the loader list. The counting and reading methods share one stream and rewind
 * it before use, so neither depends on where the other stopped. Open leaves that stream open for
 * later frame reads, while Probe closes it after counting.
 */
#include "imaging/sequences/CdnIFLLoader.h"

#include "imaging/files/CdnFileOpen.h"

#include <unistd.h>

#include <string>

namespace zp {
inline namespace imaging {

CdnIFLLoader::CdnIFLLoader() : registry(std::make_unique<CpdnLoaderList>()) {}
CdnIFLLoader::~CdnIFLLoader() = default;

bool CdnIFLLoader::OpenList(const CdnString& path) {
  input.close();
  input.clear();
  // Regular files only (a FIFO at the path is refused, not waited on); the
  // stream opens the very file that was checked.
  const int fd = OpenRegularFileForReading(path.ToUtf8().c_str());
  if (fd < 0) return false;
  // Opening the /proc entry gives the stream a descriptor of its own, so fd can be closed straight
  // afterwards.
  input.open("/proc/self/fd/" + std::to_string(fd));
  ::close(fd);
  return input.is_open();
}

// With the list at /a/b/x.ifl, the line "f1.png" becomes /a/b/f1.png and "/c/f1.png" stays as it
// is.
CdnString CdnIFLLoader::Resolve(std::string line) const {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return CdnString();
  CdnString name(line.c_str());
  if (line[0] == '/') return name;
  const std::string list = listName.ToUtf8();
  const auto slash = list.find_last_of('/');
  if (slash == std::string::npos) return name;
  return CdnString::FromUtf8(list.substr(0, slash + 1)) + name;
}

int CdnIFLLoader::CountListEntries() {
  if (listName.IsEmpty() || !input.is_open()) return 0;
  // A getline that ran off the end leaves the fail bit set, and seekg does not move while it is
  // set.
  input.clear();
  input.seekg(0);
  int count = 0;
  std::string line;
  while (std::getline(input, line)) {
    const CdnString name = Resolve(line);
    if (name.IsEmpty()) continue;
    // The first name alone is test-opened; later names are counted unchecked.
    if (count == 0) {
      CdnFilePtr probe(OpenImageFile(name, "rb"));
      if (!probe) return 0;
    }
    ++count;
  }
  return count;
}

bool CdnIFLLoader::Probe(const CdnString& path) {
  if (!OpenList(path)) return false;
  // Resolve reads listName, so it must be set before the count.
  listName = path;
  const bool any = CountListEntries() > 0;
  input.close();
  return any;
}

int CdnIFLLoader::Open(const CdnString& path) {
  listName = path;
  if (!OpenList(path)) return 1;
  // ReadFrame checks its argument against frameCount, so the count must be stored before frame 0
  // is read for its size.
  frameCount = CountListEntries();
  if (frameCount == 0) return 1;
  std::unique_ptr<CdnImage> first(ReadFrame(0));
  if (!first) return 1;
  width = first->GetWidth();
  height = first->GetHeight();
  bitsPerPixel = first->GetBitsPerChannel() * first->GetChannelCount();
  return 0;
}

void CdnIFLLoader::Close() { input.close(); }

CdnImage* CdnIFLLoader::ReadFrame(int frame) {
  if (frame >= frameCount || frame < 0 || !input.is_open()) return nullptr;
  input.clear();
  input.seekg(0);
  std::string line;
  for (int k = 0; k <= frame; ++k)
    if (!std::getline(input, line)) return nullptr;
  const CdnString name = Resolve(line);
  return name.IsEmpty() ? nullptr : registry->Load(name);
}

}  // namespace imaging
}  // namespace zp
