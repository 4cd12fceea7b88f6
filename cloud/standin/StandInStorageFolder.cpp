// The stand-in's object store kept in a folder: one sub-folder per bucket (its
// name in hexadecimal), one pair of files per object named by the MD5 of its key
// ("<md5>.data" with the bytes, "<md5>.meta" with the key and the properties,
// each line a name and a hexadecimal value). Names from requests never become
// paths as they are. Files are written beside their target and renamed over it.

#include "cloud/standin/StandInState.h"
#include "cloud/standin/StandInText.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

namespace zp {
inline namespace storage {

namespace cloud::standin {

namespace {

namespace fs = std::filesystem;

// Two lowercase digits per byte: "Hi" becomes "4869". The loop variable is unsigned because a
// negative char would index outside the digits.
std::string FolderHex(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() * 2);
  for (const unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Reverses FolderHex: in "48", 4 * 16 + 8 = 72 gives "H". Uppercase digits and odd lengths are
// refused. An empty text succeeds with an empty result, which lets empty properties pass. After a
// failure out may hold part of the text.
bool FolderUnhex(const std::string& text, std::string& out) {
  if (text.size() % 2) return false;
  out.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const auto nibble = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    const int high = nibble(text[i]), low = nibble(text[i + 1]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
  }
  return true;
}

// Hexadecimal values cannot contain blanks or line ends, so FolderParseMeta can split the text on
// them.
std::string FolderMetaText(const std::string& key, const StoredObject& object) {
  std::string text = "key " + FolderHex(key) + "\ntype " + FolderHex(object.contentType) + "\netag " +
                     FolderHex(object.etag) + "\nclass " + FolderHex(object.storageClass) + "\nsse " +
                     FolderHex(object.serverSideEncryption) + "\nmodified " +
                     FolderHex(std::to_string(static_cast<long long>(object.lastModified))) + "\n";
  for (const auto& [name, value] : object.metaData)
    text += "meta " + FolderHex(name) + " " + FolderHex(value) + "\n";
  return text;
}

// A value missing from a line reads as empty. Unknown field names are ignored as long as their
// first value is valid hexadecimal. Without a key line the whole text is refused, since the MD5 in
// the file name cannot give the key back.
bool FolderParseMeta(const std::string& text, std::string& key, StoredObject& object) {
  std::istringstream lines(text);
  std::string line;
  bool haveKey = false;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string field, first, second, value;
    words >> field >> first >> second;
    if (!FolderUnhex(first, value)) return false;
    if (field == "key") {
      key = value;
      haveKey = true;
    } else if (field == "type") {
      object.contentType = value;
    } else if (field == "etag") {
      object.etag = value;
    } else if (field == "class") {
      object.storageClass = value;
    } else if (field == "sse") {
      object.serverSideEncryption = value;
    } else if (field == "modified") {
      object.lastModified = static_cast<std::time_t>(std::atoll(value.c_str()));
    } else if (field == "meta") {
      std::string metaValue;
      if (!FolderUnhex(second, metaValue)) return false;
      object.metaData[value] = metaValue;
    }
  }
  return haveKey;
}

}  // namespace

// Loads the index of an existing folder into buckets_ and then switches storing on. Any failure
// returns early with a message and leaves storageFolder_ as it was, though buckets read so far
// remain in buckets_.
bool CloudStandIn::setStorageFolder(const std::string& folder, std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::error_code ec;
  const fs::path root(folder);
  // Nothing is taken through a link: not the folder, not a bucket, not an
  // object's files.
  if (fs::is_symlink(fs::symlink_status(root, ec))) {
    error = "the folder " + folder + " is a symbolic link; give the folder itself";
    return false;
  }
  fs::create_directories(root, ec);
  if (ec || !fs::is_directory(root)) {
    error = "cannot make the folder " + folder + (ec ? ": " + ec.message() : std::string());
    return false;
  }
  // Tries a real write now, so that a folder without write access is reported here and not at the
  // first stored object.
  const fs::path probe = root / ".write-test";
  if (!replaceFile(probe, "x")) {
    error = "cannot write in the folder " + folder;
    return false;
  }
  fs::remove(probe, ec);
  fs::directory_iterator buckets(root, ec);
  if (ec) {
    error = "cannot read the folder " + folder + ": " + ec.message();
    return false;
  }
  for (const fs::directory_entry& entry : buckets) {
    std::string name;
    if (entry.is_symlink()) {
      error = entry.path().string() + " is a symbolic link; remove it";
      return false;
    }
    // Entries that are not folders with a hexadecimal name are passed over, not treated as errors.
    if (!entry.is_directory() || !FolderUnhex(entry.path().filename().string(), name) || name.empty()) continue;
    Bucket& bucket = buckets_[name];
    // Without a readable "bucket" file the current time stands in for the creation time.
    std::string created;
    bucket.created =
        readWholeFile(entry.path() / "bucket", created) ? static_cast<std::time_t>(std::atoll(created.c_str())) : now();
    for (const fs::directory_entry& file : fs::directory_iterator(entry.path(), ec)) {
      if (file.is_symlink()) {
        error = file.path().string() + " is a symbolic link; remove it";
        return false;
      }
      // The loader goes by meta files alone, which also skips the "bucket" file and any data file
      // that has no meta beside it.
      if (file.path().extension() != ".meta") continue;
      std::string metaText, key;
      StoredObject object;
      fs::path dataPath = file.path();
      dataPath.replace_extension(".data");
      // A meta file without its data file sets ec here and stops the whole load.
      const auto size = fs::file_size(dataPath, ec);
      if (ec || !readWholeFile(file.path(), metaText) || !FolderParseMeta(metaText, key, object)) {
        error = "cannot read the stored object " + file.path().string() + (ec ? ": " + ec.message() : std::string());
        return false;
      }
      // The bytes stay in the folder.
      object.keptBytes = static_cast<std::int64_t>(size);
      // An object stored without an etag gets the MD5 of its bytes, the one case where loading
      // reads the data itself.
      if (object.etag.empty()) {
        std::string bytes;
        if (!readWholeFile(dataPath, bytes)) {
          error = "cannot read the stored object " + dataPath.string();
          return false;
        }
        object.etag = md5Hex(bytes);
      }
      bucket.objects[key] = std::move(object);
    }
  }
  // Set last, because the other methods take a non-empty folder as the sign that storing is on.
  storageFolder_ = folder;
  return true;
}

// The bucket must already be in buckets_ for its creation time to be written. An existing "bucket"
// file is left alone, so repeated calls keep the first time.
void CloudStandIn::storeBucket(const std::string& bucket) {
  if (storageFolder_.empty()) return;
  const fs::path folder = fs::path(storageFolder_) / FolderHex(bucket);
  std::error_code ec;
  fs::create_directories(folder, ec);
  const auto it = buckets_.find(bucket);
  if (!ec && it != buckets_.end() && !fs::exists(folder / "bucket"))
    replaceFile(folder / "bucket", std::to_string(static_cast<long long>(it->second.created)));
}

// Removes the folder with everything in it; errors are ignored.
void CloudStandIn::dropBucket(const std::string& bucket) {
  if (storageFolder_.empty()) return;
  std::error_code ec;
  fs::remove_all(fs::path(storageFolder_) / FolderHex(bucket), ec);
}

// True also when there is nothing to do: no folder set, or no such bucket or object. The object's
// data must hold the full bytes at the call, since that is what gets written.
bool CloudStandIn::storeObject(const std::string& bucket, const std::string& key) {
  if (storageFolder_.empty()) return true;
  const auto b = buckets_.find(bucket);
  if (b == buckets_.end()) return true;
  const auto o = b->second.objects.find(key);
  if (o == b->second.objects.end()) return true;
  const fs::path base = fs::path(storageFolder_) / FolderHex(bucket) / md5Hex(key);
  // The data first: a meta file names only complete objects. An object that
  // cannot be written keeps its bytes in memory.
  if (!replaceFile(base.string() + ".data", o->second.data) ||
      !replaceFile(base.string() + ".meta", FolderMetaText(key, o->second))) {
    std::fprintf(stderr, "stand-in: cannot store the object %s/%s under %s\n", bucket.c_str(), key.c_str(),
                 storageFolder_.c_str());
    return false;
  }
  // A value of 0 or more marks the bytes as being on disk and gives their length, which objectData
  // checks. It is set only after both files are written.
  o->second.keptBytes = static_cast<std::int64_t>(o->second.data.size());
  // Swapping with an empty string releases the buffer, which clear() need not do.
  std::string().swap(o->second.data);
  return true;
}

// Reads from memory while keptBytes is negative, otherwise from the data file. If keptBytes is 5
// and the file has 4 bytes, the read fails and bytes comes back empty, so no cut-off object is
// passed on.
bool CloudStandIn::objectData(const std::string& bucket, const std::string& key, const StoredObject& object,
                              std::string& bytes) const {
  if (object.keptBytes < 0) {
    bytes = object.data;
    return true;
  }
  const fs::path path = fs::path(storageFolder_) / FolderHex(bucket) / (md5Hex(key) + ".data");
  if (!readWholeFile(path.string(), bytes) || static_cast<std::int64_t>(bytes.size()) != object.keptBytes) {
    std::fprintf(stderr, "stand-in: the stored object %s/%s cannot be read from %s\n", bucket.c_str(), key.c_str(),
                 path.c_str());
    bytes.clear();
    return false;
  }
  return true;
}

void CloudStandIn::dropObject(const std::string& bucket, const std::string& key) {
  if (storageFolder_.empty()) return;
  const fs::path base = fs::path(storageFolder_) / FolderHex(bucket) / md5Hex(key);
  std::error_code ec;
  // The meta file goes first: if only this step succeeds, the leftover data file is ignored at the
  // next load. The other way round, a meta file without data would make that load fail.
  fs::remove(base.string() + ".meta", ec);
  fs::remove(base.string() + ".data", ec);
}

}  // namespace cloud::standin

}  // namespace storage
}  // namespace zp
