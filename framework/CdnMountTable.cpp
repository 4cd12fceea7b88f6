#include "framework/CdnMountTable.h"

#include "framework/CdnString.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

namespace {

std::string DecodeOctalEscapes(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A backslash needs three octal digits after it, else it is copied as it stands. "a\040b"
    // gives "a b"; decoded characters are not scanned again, so "\134040" gives the text "\040".
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool IsNetworkFs(const std::string& type) { return type == "cifs" || type == "smb3" || type == "smbfs"; }

// udev's encoding of label characters in /dev/disk/by-label names.
std::string EncodeLabel(const std::string& label) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : label) {
    // A space is not plain, so "My Disk" becomes "My\x20Disk". A slash becomes "\x2f", which keeps
    // the label a single path component.
    const bool plain = std::isalnum(c) || c >= 0x80 ||
                       std::string_view("#+-.:=@_").find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::vector<CdnMountEntry> ParseMountInfo(const std::string& text) {
  std::vector<CdnMountEntry> entries;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::istringstream fields(line);
    std::vector<std::string> parts;
    for (std::string f; fields >> f;)
      parts.push_back(f);
    // Parts 0 to 5 are fixed and optional ones start at 6, so the search for "-" starts there.
    // With two optional parts it stands at 8, the type at 9 and the source at 10.
    std::size_t dash = 6;
    while (dash < parts.size() && parts[dash] != "-")
      ++dash;
    if (parts.size() < 5 || dash + 2 >= parts.size()) continue;
    CdnMountEntry entry;
    entry.root = DecodeOctalEscapes(parts[3]);
    entry.mountPoint = DecodeOctalEscapes(parts[4]);
    entry.fsType = parts[dash + 1];
    entry.source = DecodeOctalEscapes(parts[dash + 2]);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<CdnMountEntry> ReadMountTable() {
  std::ifstream file("/proc/self/mountinfo");
  if (!file) return {};
  std::ostringstream text;
  text << file.rdbuf();
  return ParseMountInfo(text.str());
}

std::string DeviceOfVolumeLabel(const std::string& label) {
  if (label.empty()) return std::string();
  const std::string link = "/dev/disk/by-label/" + EncodeLabel(label);
  char resolved[PATH_MAX];
  // The link is resolved to the device node it leads to, since that is the name compared with the
  // mount's source.
  if (!realpath(link.c_str(), resolved)) return std::string();
  return resolved;
}

CdnString ResolveWithMounts(const CdnString& nativePath, const std::vector<CdnMountEntry>& mounts,
                            const std::function<std::string(const std::string&)>& deviceOfLabel) {
  // Example: "\\srv\data\a.txt" becomes "//srv/data/a.txt", giving server "srv", share "data" and
  // rest "/a.txt"; mounted at "/mnt/data" it results in "/mnt/data/a.txt". Only this copy has its
  // separators changed.
  std::string path = nativePath.ToUtf8();
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.rfind("//", 0) != 0) return nativePath;
  const std::size_t serverEnd = path.find('/', 2);
  const std::string server = path.substr(2, serverEnd == std::string::npos ? std::string::npos : serverEnd - 2);
  std::string share;
  std::size_t shareEnd = std::string::npos;
  if (serverEnd != std::string::npos) {
    shareEnd = path.find('/', serverEnd + 1);
    share = path.substr(serverEnd + 1, shareEnd == std::string::npos ? std::string::npos : shareEnd - serverEnd - 1);
  }
  if (server.empty() || share.empty()) return nativePath;
  const std::string rest = shareEnd == std::string::npos ? std::string() : path.substr(shareEnd);

  const CdnMountEntry* found = nullptr;
  if (server != "???") {
    const std::string source = "//" + server + "/" + share;
    // The rest of the path counts from the top of the share, so a mount of just a subfolder (root
    // not "/") cannot serve. The first match in table order wins.
    for (const CdnMountEntry& m : mounts)
      if (IsNetworkFs(m.fsType) && m.root == "/" && CompareNoCaseAscii(m.source, source) == 0) {
        found = &m;
        break;
      }
  } else {
    const std::string device = deviceOfLabel ? deviceOfLabel(share) : std::string();
    if (!device.empty())
      for (const CdnMountEntry& m : mounts)
        if (m.root == "/" && m.source == device) {
          found = &m;
          break;
        }
  }
  if (!found) return nativePath;
  std::string mountPoint = found->mountPoint;
  // The rest begins with a slash, so one at the end of the mount point is dropped: "/" and "/a"
  // give "/a", not "//a".
  if (!mountPoint.empty() && mountPoint.back() == '/' && !rest.empty()) mountPoint.pop_back();
  return CdnString::FromUtf8(mountPoint + (rest.empty() ? "/" : rest));
}
