#pragma once
// Helpers of the field file tests: a scratch folder, whole-file reads, and
// the binary container's records composed from their layout (each record's
// end offset computed from its finished size, not patched).

#include "interchange/io/KFbxFieldFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

using KitBytes = std::vector<unsigned char>;

// The scratch folders a test process made, removed when it ends.
struct KitScratchFolders {
  std::vector<std::string> made;
  ~KitScratchFolders() {
    for (const std::string& folder : made) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  }
};

// A new empty folder of this process's own in the temporary folder (a fresh
// name at each call), removed when the process ends.
inline std::string KitScratchFolder(const char* name) {
  static KitScratchFolders folders;
  std::string pattern =
      (std::filesystem::temp_directory_path() / ("kitfield-" + std::string(name) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  folders.made.push_back(pattern);
  return pattern;
}

inline KitBytes KitReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return KitBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string KitReadText(const std::string& path) {
  KitBytes bytes = KitReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

inline void KitAppend(KitBytes& out, const void* data, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  out.insert(out.end(), bytes, bytes + size);
}

inline void KitAppendLE(KitBytes& out, uint64_t value, int width) {
  for (int i = 0; i < width; ++i)
    out.push_back((unsigned char)(value >> (8 * i)));
}

// One node record with its values (code byte and payload each) and children.
struct KitRecord {
  std::string name;
  KitBytes values;
  uint32_t count = 0;
  bool block = false;
  std::vector<KitRecord> children;

  KitRecord& Int(int32_t v) { return Scalar('I', uint32_t(v), 4); }
  KitRecord& Int64(int64_t v) { return Scalar('L', uint64_t(v), 8); }
  KitRecord& Scalar(char code, uint64_t bits, int width) {
    values.push_back((unsigned char)code);
    KitAppendLE(values, bits, width);
    ++count;
    return *this;
  }
  KitRecord& Double(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return Scalar('D', bits, 8);
  }
  KitRecord& Float(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return Scalar('F', bits, 4);
  }
  KitRecord& Bytes(char code, const std::string& data) {
    values.push_back((unsigned char)code);
    KitAppendLE(values, data.size(), 4);
    KitAppend(values, data.data(), data.size());
    ++count;
    return *this;
  }
  KitRecord& Child(const KitRecord& child) {
    block = true;
    children.push_back(child);
    return *this;
  }
};

inline KitRecord KitField(const std::string& name) {
  KitRecord record;
  record.name = name;
  return record;
}

inline void KitNullRecord(KitBytes& out) { out.insert(out.end(), 13, 0); }

// Appends the record at its absolute offset out.size().
inline void KitEmit(KitBytes& out, const KitRecord& record) {
  size_t start = out.size();
  out.insert(out.end(), 12, 0);
  out.push_back((unsigned char)record.name.size());
  KitAppend(out, record.name.data(), record.name.size());
  KitAppend(out, record.values.data(), record.values.size());
  for (const KitRecord& child : record.children)
    KitEmit(out, child);
  if (record.block) KitNullRecord(out);
  KitBytes header;
  KitAppendLE(header, out.size(), 4);
  KitAppendLE(header, record.count, 4);
  KitAppendLE(header, record.values.size(), 4);
  std::copy(header.begin(), header.end(), out.begin() + long(start));
}
