/*
 * Turns a cache description into an XML file and back with libxml2. save checks the values, builds
 * a whole document tree in memory and writes it in one go; load parses the file and walks the
 * children of the root in whatever order they stand, passing over elements it does not know. Both
 * use the same element and attribute names and the same pair of functions for data kinds, so a
 * change on one side needs its match on the other.
 */
#include "interchange/scene/KFbxCacheDescription.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstring>

namespace {

const xmlChar* CacheXml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// The attribute's value, or false when it is missing.
bool CacheAttribute(xmlNode* node, const char* name, std::string& out) {
  // xmlGetProp returns a copy that the caller owns, so it is copied into out and released with
  // xmlFree.
  xmlChar* value = xmlGetProp(node, CacheXml(name));
  if (!value) return false;
  out = reinterpret_cast<const char*>(value);
  xmlFree(value);
  return true;
}

bool CacheIntAttribute(xmlNode* node, const char* name, int& out) {
  std::string text;
  if (!CacheAttribute(node, name, text)) return false;
  // Text without a leading number leaves out at its earlier value and still answers true; false
  // means that the attribute is missing.
  std::sscanf(text.c_str(), "%d", &out);
  return true;
}

bool CacheNamed(const xmlNode* node, const char* name) {
  return std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

}  // namespace

// A kind without its own name, 5 among them, is written as UnknownData, and rmCacheDataKindOf
// reads that as 0.
const char* rmCacheDataKindName(int kind) {
  switch (kind) {
    case 1: return "Double";
    case 2: return "DoubleArray";
    case 3: return "DoubleVectorArray";
    case 4: return "Int32Array";
    case 6: return "FloatVectorArray";
    default: return "UnknownData";
  }
}

int rmCacheDataKindOf(const char* name) {
  // The list has to match the named cases of rmCacheDataKindName: a kind absent here would be read
  // back as 0.
  for (int kind : {1, 2, 3, 4, 6})
    if (name && std::strcmp(name, rmCacheDataKindName(kind)) == 0) return kind;
  return 0;
}

bool rmCacheDescription::save() const {
  if (layout != 1 && layout != 2) return false;
  for (const rmCacheChannelInfo& channel : channels)
    if (channel.samplingType != 0 && channel.samplingType != 1) return false;
  xmlDocPtr doc = xmlNewDoc(CacheXml("1.0"));
  xmlNodePtr root = xmlNewNode(nullptr, CacheXml("Brinmark_Cache_File"));
  // The document owns the tree from here on, since the other nodes are all added below the root;
  // the one xmlFreeDoc releases them together.
  xmlDocSetRootElement(doc, root);
  xmlNodePtr type = xmlNewChild(root, nullptr, CacheXml("cacheType"), nullptr);
  xmlNewProp(type, CacheXml("Type"), CacheXml(layout == 1 ? "OneFile" : "OneFilePerFrame"));
  char number[64];
  if (rangeSet) {
    xmlNodePtr time = xmlNewChild(root, nullptr, CacheXml("time"), nullptr);
    // A range from -250 to 6000 becomes -250-6000. The sscanf in load splits it again, as %d takes
    // the leading sign and the literal dash then matches the separator.
    std::snprintf(number, sizeof(number), "%d-%d", rangeStart, rangeEnd);
    xmlNewProp(time, CacheXml("Range"), CacheXml(number));
  }
  xmlNodePtr perFrame = xmlNewChild(root, nullptr, CacheXml("cacheTimePerFrame"), nullptr);
  std::snprintf(number, sizeof(number), "%d", timePerFrame);
  xmlNewProp(perFrame, CacheXml("TimePerFrame"), CacheXml(number));
  xmlNodePtr versionNode = xmlNewChild(root, nullptr, CacheXml("cacheVersion"), nullptr);
  xmlNewProp(versionNode, CacheXml("Version"), CacheXml(version.c_str()));
  // xmlNewTextChild escapes characters such as & in free text, where xmlNewChild would take them
  // for the start of an entity.
  for (const std::string& extra : extras)
    xmlNewTextChild(root, nullptr, CacheXml("extra"), CacheXml(extra.c_str()));
  xmlNodePtr list = xmlNewChild(root, nullptr, CacheXml("Channels"), nullptr);
  for (size_t i = 0; i < channels.size(); ++i) {
    const rmCacheChannelInfo& info = channels[i];
    char element[32];
    // The number only makes the element names distinct, as channel0 and channel1; load ignores
    // these names and keeps the order of the elements.
    std::snprintf(element, sizeof(element), "channel%d", int(i));
    xmlNodePtr node = xmlNewChild(list, nullptr, CacheXml(element), nullptr);
    xmlNewProp(node, CacheXml("ChannelName"), CacheXml(info.name.c_str()));
    xmlNewProp(node, CacheXml("ChannelType"), CacheXml(rmCacheDataKindName(info.kind)));
    xmlNewProp(node, CacheXml("ChannelInterpretation"), CacheXml(info.interpretation.c_str()));
    xmlNewProp(node, CacheXml("SamplingType"), CacheXml(info.samplingType == 0 ? "Regular" : "Irregular"));
    std::snprintf(number, sizeof(number), "%d", info.samplingRate);
    xmlNewProp(node, CacheXml("SamplingRate"), CacheXml(number));
    std::snprintf(number, sizeof(number), "%d", info.startTime);
    xmlNewProp(node, CacheXml("StartTime"), CacheXml(number));
    std::snprintf(number, sizeof(number), "%d", info.endTime);
    xmlNewProp(node, CacheXml("EndTime"), CacheXml(number));
  }
  xmlIndentTreeOutput = 1;
  // The write's own result is passed on: a description that did not reach
  // the disk is a failed cache write.
  const int written = xmlSaveFormatFileEnc(mPath.c_str(), doc, "UTF-8", 1);
  xmlFreeDoc(doc);
  return written >= 0;
}

bool rmCacheDescription::load() {
  // XML_PARSE_NONET keeps the parser from fetching anything over the network.
  xmlDocPtr doc = xmlReadFile(mPath.c_str(), nullptr, XML_PARSE_NONET);
  if (!doc) return false;
  xmlNode* root = xmlDocGetRootElement(doc);
  bool ok = root && (CacheNamed(root, "Brinmark_Cache_File") || CacheNamed(root, "Varrel_Cache_File"));
  for (xmlNode* node = ok ? root->children : nullptr; ok && node; node = node->next) {
    // The line breaks and indentation written by save come back as text nodes between the
    // elements.
    if (node->type != XML_ELEMENT_NODE) continue;
    std::string text;
    if (CacheNamed(node, "cacheType")) {
      ok = CacheAttribute(node, "Type", text) && (text == "OneFilePerFrame" || text == "OneFile");
      if (ok) layout = text == "OneFile" ? 1 : 2;
    } else if (CacheNamed(node, "cacheVersion")) {
      ok = CacheAttribute(node, "Version", version);
    } else if (CacheNamed(node, "time")) {
      ok = CacheAttribute(node, "Range", text);
      if (ok) {
        std::sscanf(text.c_str(), "%d-%d", &rangeStart, &rangeEnd);
        rangeSet = true;
      }
    } else if (CacheNamed(node, "cacheTimePerFrame")) {
      ok = CacheIntAttribute(node, "TimePerFrame", timePerFrame);
    } else if (CacheNamed(node, "extra")) {
      xmlChar* content = xmlNodeGetContent(node);
      extras.emplace_back(content ? reinterpret_cast<const char*>(content) : "");
      xmlFree(content);
    } else if (CacheNamed(node, "Channels")) {
      for (xmlNode* child = node->children; ok && child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        rmCacheChannelInfo info;
        std::string kind, sampling;
        // The chain stops at the first missing attribute, and the channel is added only after all
        // seven are found, so a half-read record never gets into channels.
        ok = CacheAttribute(child, "ChannelType", kind) &&
             CacheAttribute(child, "ChannelInterpretation", info.interpretation) &&
             CacheAttribute(child, "ChannelName", info.name) && CacheAttribute(child, "SamplingType", sampling) &&
             CacheIntAttribute(child, "SamplingRate", info.samplingRate) &&
             CacheIntAttribute(child, "StartTime", info.startTime) && CacheIntAttribute(child, "EndTime", info.endTime);
        if (!ok) break;
        info.kind = rmCacheDataKindOf(kind.c_str());
        // Any text other than Regular counts as irregular.
        info.samplingType = sampling == "Regular" ? 0 : 1;
        channels.push_back(info);
      }
    }
  }
  xmlFreeDoc(doc);
  return ok;
}
