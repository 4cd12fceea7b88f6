/*
 * Converts the description of a geometry cache between its fields and an XML document. save()
 * builds a libxml2 tree from the fields, dumps it to memory and puts the text in place by a
 * rename; load() walks the root's children in document order and fills the same fields. The two
 * share element names, attribute names and the kind names, so a change on one side needs its match
 * on the other. load() appends channels and extras to those already held, so it expects a fresh
 * object.
 */
#include "interchange/components/rmCache/rmCacheDescription.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

const xmlChar* rmDescX(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
const char* rmDescC(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

// Lets the unique_ptr free the whole tree through xmlFreeDoc, nodes included, so the early returns
// in save() and load() need no cleanup of their own.
struct rmDescDocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using rmDescDoc = std::unique_ptr<xmlDoc, rmDescDocFree>;

// An attribute's value, or nothing when the element has none.
std::optional<std::string> rmDescAttr(xmlNode* n, const char* name) {
  // xmlGetProp hands back an allocated copy, which is turned into a string and freed here. An
  // attribute that is present but empty gives "", not nullopt.
  xmlChar* v = xmlGetProp(n, rmDescX(name));
  if (!v) return std::nullopt;
  std::string s(rmDescC(v));
  xmlFree(v);
  return s;
}

// The compare is case-sensitive and ignores namespaces; text and comment nodes fail on the type
// test.
bool rmDescNamed(const xmlNode* n, const char* name) {
  return n->type == XML_ELEMENT_NODE && std::strcmp(rmDescC(n->name), name) == 0;
}

// "%d" scanning: a value that does not scan leaves `out` unchanged.
void rmDescScanInt(const std::string& s, int& out) {
  int v;
  if (std::sscanf(s.c_str(), "%d", &v) == 1) out = v;
}

std::string rmDescInt(int v) { return std::to_string(v); }

// Writes the bytes to a new file of this call's own beside path,
// "<path>.<pid>.<n>.part" (created exclusively: never a file that is there,
// never through a link), synced; its name, or "" when it cannot be made or
// written whole (nothing is left then).
std::string rmDescWriteBeside(const std::string& path, const char* bytes, size_t size) {
  // Shared by all threads of the process; together with the pid it keeps concurrent calls on
  // different names.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name =
        path + "." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1)) + ".part";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      // A taken name is worth another number, up to 100 tries. Other errors, such as a missing
      // folder, would meet the next name as well, so they end the call.
      if (errno == EEXIST) continue;
      return std::string();
    }
    bool ok = true;
    // write() may take fewer bytes than asked: with 1000 bytes and a first write of 600, the next
    // starts at 600 and asks for 400.
    for (size_t at = 0; ok && at < size;) {
      const ssize_t n = ::write(fd, bytes + at, size - at);
      ok = n > 0;
      if (ok) at += static_cast<size_t>(n);
    }
    // fsync and close stand left of && so that both run after a failed write too; the descriptor
    // is closed either way and an earlier failure stays in ok.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) return name;
    ::unlink(name.c_str());
    return std::string();
  }
  return std::string();
}

}  // namespace

const char* rmCacheDescription::kindName(int kind) {
  switch (kind) {
    case kRmCacheDouble: return "Double";
    case kRmCacheDoubleArray: return "DoubleArray";
    case kRmCacheDoubleVectorArray: return "DoubleVectorArray";
    case kRmCacheInt32Array: return "Int32Array";
    case kRmCacheFloatVectorArray: return "FloatVectorArray";
    default: return "UnknownData";
  }
}

// Searches through kindName(), so both directions use one set of spellings. A new kind needs a
// case there and an entry in this list.
int rmCacheDescription::kindFromName(const char* name) {
  for (int k :
       {kRmCacheDouble, kRmCacheDoubleArray, kRmCacheDoubleVectorArray, kRmCacheInt32Array, kRmCacheFloatVectorArray})
    if (std::strcmp(name, kindName(k)) == 0) return k;
  return kRmCacheUnknownData;
}

void rmCacheDescription::addChannelInfo(std::string name, int kind, std::string interpretation, int samplingType,
                                        int rate, int start, int end) {
  mChannels.push_back({std::move(name), kind, std::move(interpretation), samplingType, rate, start, end});
}

const rmCacheChannelInfo* rmCacheDescription::channel(int i) const {
  // The one bounds check behind the per-channel getters. The pointer goes into mChannels, so it is
  // valid only until a channel is added.
  return i >= 0 && i < channelCount() ? &mChannels[static_cast<size_t>(i)] : nullptr;
}

bool rmCacheDescription::channelName(int i, std::string& out) const {
  if (const auto* c = channel(i)) return out = c->name, true;
  return false;
}
bool rmCacheDescription::channelKind(int i, int& out) const {
  if (const auto* c = channel(i)) return out = c->kind, true;
  return false;
}
bool rmCacheDescription::channelInterpretation(int i, std::string& out) const {
  if (const auto* c = channel(i)) return out = c->interpretation, true;
  return false;
}
int rmCacheDescription::channelSamplingType(int i) const {
  const auto* c = channel(i);
  return c ? c->samplingType : kRmCacheIrregular;
}
int rmCacheDescription::channelSamplingRate(int i) const {
  const auto* c = channel(i);
  return c ? c->samplingRate : -1;
}
int rmCacheDescription::channelStartTime(int i) const {
  const auto* c = channel(i);
  return c ? c->startTime : -1;
}
int rmCacheDescription::channelEndTime(int i) const {
  const auto* c = channel(i);
  return c ? c->endTime : -1;
}

std::optional<std::string> rmCacheDescription::extra(int i) const {
  if (i < 0 || i >= extraCount()) return std::nullopt;
  return mExtras[static_cast<size_t>(i)];
}

bool rmCacheDescription::save() const {
  rmDescDoc doc(xmlNewDoc(rmDescX("1.0")));
  if (!doc) return false;
  // Once attached to the document, the root and everything below it is freed with doc on each
  // return.
  xmlNode* root = xmlNewNode(nullptr, rmDescX("Brinmark_Cache_File"));
  xmlDocSetRootElement(doc.get(), root);
  xmlNode* type = xmlNewChild(root, nullptr, rmDescX("cacheType"), nullptr);
  // An unknown layout ends the call while everything is still in memory, so the file at the path
  // is untouched.
  if (mLayout == kRmCacheOneFile)
    xmlNewProp(type, rmDescX("Type"), rmDescX("OneFile"));
  else if (mLayout == kRmCacheOneFilePerFrame)
    xmlNewProp(type, rmDescX("Type"), rmDescX("OneFilePerFrame"));
  else
    return false;
  if (mRangeSet) {
    xmlNode* time = xmlNewChild(root, nullptr, rmDescX("time"), nullptr);
    const std::string range = rmDescInt(mRangeStart) + "-" + rmDescInt(mRangeEnd);
    xmlNewProp(time, rmDescX("Range"), rmDescX(range.c_str()));
  }
  xmlNode* tpf = xmlNewChild(root, nullptr, rmDescX("cacheTimePerFrame"), nullptr);
  // xmlNewProp copies the value, so the temporary string may die after the statement. The element
  // is written even when no time was set, with the default of 250.
  xmlNewProp(tpf, rmDescX("TimePerFrame"), rmDescX(rmDescInt(timePerFrame()).c_str()));
  xmlNode* ver = xmlNewChild(root, nullptr, rmDescX("cacheVersion"), nullptr);
  xmlNewProp(ver, rmDescX("Version"), rmDescX(mVersion.c_str()));
  // xmlNewTextChild escapes characters such as & and <, which xmlNewChild would take as markup in
  // its content; free text needs the former.
  for (const std::string& e : mExtras)
    xmlNewTextChild(root, nullptr, rmDescX("extra"), rmDescX(e.c_str()));
  xmlNode* channels = xmlNewChild(root, nullptr, rmDescX("Channels"), nullptr);
  for (size_t i = 0; i < mChannels.size(); ++i) {
    const rmCacheChannelInfo& c = mChannels[i];
    if (c.samplingType != kRmCacheRegular && c.samplingType != kRmCacheIrregular) return false;
    // Elements are numbered by position: channel0, channel1 and so on. load() ignores these names
    // and goes by document order.
    const std::string name = "channel" + std::to_string(i);
    xmlNode* ch = xmlNewChild(channels, nullptr, rmDescX(name.c_str()), nullptr);
    xmlNewProp(ch, rmDescX("ChannelName"), rmDescX(c.name.c_str()));
    xmlNewProp(ch, rmDescX("ChannelType"), rmDescX(kindName(c.kind)));
    xmlNewProp(ch, rmDescX("ChannelInterpretation"), rmDescX(c.interpretation.c_str()));
    xmlNewProp(ch, rmDescX("SamplingType"), rmDescX(c.samplingType == kRmCacheRegular ? "Regular" : "Irregular"));
    xmlNewProp(ch, rmDescX("SamplingRate"), rmDescX(rmDescInt(c.samplingRate).c_str()));
    xmlNewProp(ch, rmDescX("StartTime"), rmDescX(rmDescInt(c.startTime).c_str()));
    xmlNewProp(ch, rmDescX("EndTime"), rmDescX(rmDescInt(c.endTime).c_str()));
  }
  // A libxml2 global; indentation needs it as well as the format argument 1 of the dump.
  xmlIndentTreeOutput = 1;
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpFormatMemory(doc.get(), &text, &size, 1);
  if (!text || size <= 0) {
    xmlFree(text);
    return false;
  }
  // Written beside the target under a new name and renamed, so a failed
  // write leaves no partial description and is reported, and whatever else
  // is beside the target stays.
  const std::string part = rmDescWriteBeside(mPath, rmDescC(text), static_cast<size_t>(size));
  xmlFree(text);
  if (part.empty()) return false;
  // The new file is in the target's folder, so the rename stays on one file system and replaces
  // the target in one step: a reader sees the old text or the new one, not a mix.
  if (std::rename(part.c_str(), mPath.c_str()) != 0) {
    std::remove(part.c_str());
    return false;
  }
  return true;
}

bool rmCacheDescription::load() {
  rmDescDoc doc(xmlReadFile(mPath.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) return false;
  xmlNode* root = xmlDocGetRootElement(doc.get());
  // Two root names are accepted, while save() writes just the first.
  if (!root || !(rmDescNamed(root, "Brinmark_Cache_File") || rmDescNamed(root, "Varrel_Cache_File"))) return false;
  for (xmlNode* n = root->children; n; n = n->next) {
    // The indentation between elements arrives as text nodes, which are skipped here.
    if (n->type != XML_ELEMENT_NODE) continue;
    if (rmDescNamed(n, "cacheType")) {
      const auto t = rmDescAttr(n, "Type");
      // A missing attribute is nullopt, equal to neither text, and fails like an unknown value.
      if (t == "OneFilePerFrame")
        mLayout = kRmCacheOneFilePerFrame;
      else if (t == "OneFile")
        mLayout = kRmCacheOneFile;
      else
        return false;
    } else if (rmDescNamed(n, "cacheVersion")) {
      const auto v = rmDescAttr(n, "Version");
      if (!v) return false;
      mVersion = *v;
    } else if (rmDescNamed(n, "time")) {
      const auto r = rmDescAttr(n, "Range");
      if (!r) return false;
      int a, b;
      // Both numbers must scan before either is stored. "0-1000" gives 0 and 1000; a negative
      // start works as well, "-250-1000" giving -250 and 1000.
      if (std::sscanf(r->c_str(), "%d-%d", &a, &b) == 2) {
        mRangeStart = a;
        mRangeEnd = b;
      }
      mRangeSet = true;
    } else if (rmDescNamed(n, "cacheTimePerFrame")) {
      const auto t = rmDescAttr(n, "TimePerFrame");
      if (!t) return false;
      int v;
      // Text without a number leaves the optional as it was, so a fresh object still reports 250.
      if (std::sscanf(t->c_str(), "%d", &v) == 1) mTimePerFrame = v;
    } else if (rmDescNamed(n, "extra")) {
      xmlChar* text = xmlNodeGetContent(n);
      mExtras.emplace_back(text ? rmDescC(text) : "");
      xmlFree(text);
    } else if (rmDescNamed(n, "Channels")) {
      for (xmlNode* c = n->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        // A fresh record for each element, so a number that does not scan keeps its default of 0.
        // It is appended after its last attribute is found: a failure keeps the earlier channels
        // but no half-filled one.
        rmCacheChannelInfo info;
        const auto kind = rmDescAttr(c, "ChannelType");
        if (!kind) return false;
        info.kind = kindFromName(kind->c_str());
        const auto interp = rmDescAttr(c, "ChannelInterpretation");
        if (!interp) return false;
        info.interpretation = *interp;
        const auto name = rmDescAttr(c, "ChannelName");
        if (!name) return false;
        info.name = *name;
        const auto sampling = rmDescAttr(c, "SamplingType");
        if (!sampling) return false;
        // Any text other than "Regular" counts as irregular; unlike the layout, an odd value is no
        // error.
        info.samplingType = *sampling == "Regular" ? kRmCacheRegular : kRmCacheIrregular;
        const auto rate = rmDescAttr(c, "SamplingRate");
        if (!rate) return false;
        rmDescScanInt(*rate, info.samplingRate);
        const auto start = rmDescAttr(c, "StartTime");
        if (!start) return false;
        rmDescScanInt(*start, info.startTime);
        const auto end = rmDescAttr(c, "EndTime");
        if (!end) return false;
        rmDescScanInt(*end, info.endTime);
        mChannels.push_back(std::move(info));
      }
    }
  }
  // No child element is required: a bare root succeeds and leaves the defaults in place.
  return true;
}
