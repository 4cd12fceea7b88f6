// The key-value database of the stand-in (API version 2007-11-07).

#include "cloud/standin/StandInQueryExpression.h"
#include "cloud/standin/StandInState.h"
#include "cloud/standin/StandInText.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace zp {
inline namespace storage {

namespace cloud::standin {

namespace {

constexpr int kDefaultPageSize = 100;
constexpr int kMaxPageSize = 250;
constexpr std::size_t kMaxAttributesPerRequest = 256;
constexpr std::size_t kMaxBatchItems = 25;

std::string wrapDatabaseReply(const std::string& action, const std::string& result, const std::string& requestId) {
  return "<?xml version=\"1.0\"?>\n<" + action + "Response xmlns=\"http://sdb.amazonaws.com/doc/2007-11-07/\">" +
         result + "<ResponseMetadata><RequestId>" + requestId +
         "</RequestId><BoxUsage>0.0000219907</BoxUsage></ResponseMetadata></" + action + "Response>";
}

struct PutAttribute {
  std::string name;
  std::string value;
  bool replace = false;
};

// "<prefix>Attribute.<n>.Name/Value/Replace" in numeric order of n: the caller's order.
std::vector<PutAttribute> readAttributes(const std::map<std::string, std::string>& params, const std::string& prefix) {
  std::map<long, PutAttribute> byIndex;
  const std::string head = prefix + "Attribute.";
  for (const auto& [key, value] : params) {
    if (key.compare(0, head.size(), head) != 0) continue;
    long index = 0;
    const char* begin = key.data() + head.size();
    const auto [end, ec] = std::from_chars(begin, key.data() + key.size(), index);
    if (ec != std::errc() || end == begin) continue;
    const std::string field(end);
    if (field == ".Name")
      byIndex[index].name = value;
    else if (field == ".Value")
      byIndex[index].value = value;
    else if (field == ".Replace")
      byIndex[index].replace = value == "true";
  }
  std::vector<PutAttribute> out;
  for (auto& [index, attribute] : byIndex)
    out.push_back(std::move(attribute));
  return out;
}

void applyPut(CloudStandIn::Item& item, const std::vector<PutAttribute>& attributes) {
  std::set<std::string> replaced;
  for (const auto& attribute : attributes)
    if (attribute.replace && replaced.insert(attribute.name).second)
      std::erase_if(item.attributes, [&](const auto& pair) { return pair.first == attribute.name; });
  for (const auto& attribute : attributes) {
    const std::pair<std::string, std::string> pair(attribute.name, attribute.value);
    if (std::find(item.attributes.begin(), item.attributes.end(), pair) == item.attributes.end())
      item.attributes.push_back(pair);
  }
}

std::string attributeXml(const std::string& name, const std::string& value) {
  return "<Attribute><Name>" + xmlEscape(name) + "</Name><Value>" + xmlEscape(value) + "</Value></Attribute>";
}

}  // namespace

void CloudStandIn::putItem(const std::string& domain, const std::string& itemName,
                           const std::vector<std::pair<std::string, std::string>>& attributes) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& stored = domains_[domain];
  if (!stored) stored = std::make_unique<Domain>();
  auto& item = stored->items[itemName];
  for (const auto& pair : attributes)
    item.attributes.push_back(pair);
}

void CloudStandIn::createDomain(const std::string& domain) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto& stored = domains_[domain];
  if (!stored) stored = std::make_unique<Domain>();
}

std::vector<std::pair<std::string, std::string>> CloudStandIn::itemAttributes(const std::string& domain,
                                                                              const std::string& itemName) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = domains_.find(domain);
  if (it == domains_.end()) return {};
  const auto item = it->second->items.find(itemName);
  return item == it->second->items.end() ? std::vector<std::pair<std::string, std::string>>{} : item->second.attributes;
}

std::vector<std::string> CloudStandIn::itemNames(const std::string& domain) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> names;
  if (const auto it = domains_.find(domain); it != domains_.end())
    for (const auto& [name, item] : it->second->items)
      names.push_back(name);
  return names;
}

void CloudStandIn::createDomain(const StorageScope& scope, const std::string& domain) {
  if (std::string stored; scope.storedDomain(domain, stored)) createDomain(stored);
}

void CloudStandIn::putItem(const StorageScope& scope, const std::string& domain, const std::string& itemName,
                           const std::vector<std::pair<std::string, std::string>>& attributes) {
  if (std::string stored; scope.storedDomain(domain, stored)) putItem(stored, itemName, attributes);
}

std::vector<std::string> CloudStandIn::itemNames(const StorageScope& scope, const std::string& domain) const {
  std::string stored;
  return scope.storedDomain(domain, stored) ? itemNames(stored) : std::vector<std::string>{};
}

std::vector<std::pair<std::string, std::string>> CloudStandIn::itemAttributes(const StorageScope& scope,
                                                                              const std::string& domain,
                                                                              const std::string& itemName) const {
  std::string stored;
  return scope.storedDomain(domain, stored) ? itemAttributes(stored, itemName)
                                            : std::vector<std::pair<std::string, std::string>>{};
}

HttpResponse CloudStandIn::handleDatabase(const HttpRequest&, const std::map<std::string, std::string>& params,
                                          LoggedRequest&, const StorageScope& scope) {
  const std::string requestId = nextRequestId();
  const std::string action = params.at("Action");
  auto fail = [&](int status, const std::string& code, const std::string& message) {
    return makeErrorReply("sdb", status, code, message, requestId);
  };
  auto param = [&](const std::string& name) {
    const auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
  };
  auto readLimit = [&](const char* name, int& out) {
    const std::string text = param(name);
    if (text.empty()) return true;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= 1 && out <= kMaxPageSize;
  };
  HttpResponse response;
  response.headers.emplace_back("Content-Type", "text/xml");

  if (action == "ListDomains") {
    int maximum = kDefaultPageSize;
    if (!readLimit("MaxNumberOfDomains", maximum))
      return fail(400, "InvalidParameterValue", "Value for parameter MaxNumberOfDomains is invalid.");
    std::string after;
    if (!param("NextToken").empty() && !unbase64(param("NextToken"), after))
      return fail(400, "InvalidNextToken", "The specified next token is not valid.");
    // The token holds the last domain as the caller names it.
    std::string storedAfter;
    if (!after.empty() && !scope.storedDomain(after, storedAfter))
      return fail(400, "InvalidNextToken", "The specified next token is not valid.");
    std::string result;
    int count = 0;
    std::string last;
    bool more = false;
    for (auto it = after.empty() ? domains_.begin() : domains_.upper_bound(storedAfter); it != domains_.end(); ++it) {
      std::string name;
      if (!scope.namedDomain(it->first, name)) continue;
      if (count == maximum) {
        more = true;
        break;
      }
      result += "<DomainName>" + xmlEscape(name) + "</DomainName>";
      last = name;
      ++count;
    }
    if (more) result += "<NextToken>" + base64(last) + "</NextToken>";
    response.body = wrapDatabaseReply(action, "<ListDomainsResult>" + result + "</ListDomainsResult>", requestId);
    return response;
  }

  const std::string namedDomain = param("DomainName");
  if (namedDomain.size() < 3 || namedDomain.size() > 255)
    return fail(400, "InvalidParameterValue", "Value for parameter DomainName is invalid.");
  // The scope maps the domain once: below, domainName is the stored name and
  // a member reaches its own domains only.
  std::string domainName;
  if (!scope.storedDomain(namedDomain, domainName))
    return fail(403, "AccessFailure", "Access to the resource " + namedDomain + " is denied.");
  if (action == "CreateDomain") {
    auto& domain = domains_[domainName];
    if (!domain) domain = std::make_unique<Domain>();
    response.body = wrapDatabaseReply(action, "", requestId);
    return response;
  }
  if (action == "DeleteDomain") {
    domains_.erase(domainName);
    response.body = wrapDatabaseReply(action, "", requestId);
    return response;
  }
  const auto found = domains_.find(domainName);
  if (found == domains_.end()) return fail(400, "NoSuchDomain", "The specified domain does not exist.");
  Domain& domain = *found->second;

  if (action == "DomainMetadata") {
    std::size_t nameBytes = 0, attributeNameBytes = 0, valueCount = 0, valueBytes = 0;
    std::set<std::string> attributeNames;
    for (const auto& [name, item] : domain.items) {
      nameBytes += name.size();
      for (const auto& [attribute, value] : item.attributes) {
        if (attributeNames.insert(attribute).second) attributeNameBytes += attribute.size();
        ++valueCount;
        valueBytes += value.size();
      }
    }
    response.body = wrapDatabaseReply(
        action,
        "<DomainMetadataResult><ItemCount>" + std::to_string(domain.items.size()) + "</ItemCount><ItemNamesSizeBytes>" +
            std::to_string(nameBytes) + "</ItemNamesSizeBytes><AttributeNameCount>" +
            std::to_string(attributeNames.size()) + "</AttributeNameCount><AttributeNamesSizeBytes>" +
            std::to_string(attributeNameBytes) + "</AttributeNamesSizeBytes><AttributeValueCount>" +
            std::to_string(valueCount) + "</AttributeValueCount><AttributeValuesSizeBytes>" +
            std::to_string(valueBytes) + "</AttributeValuesSizeBytes><Timestamp>" + std::to_string(now()) +
            "</Timestamp></DomainMetadataResult>",
        requestId);
    return response;
  }
  if (action == "PutAttributes") {
    const std::string itemName = param("ItemName");
    const auto attributes = readAttributes(params, "");
    if (itemName.empty()) return fail(400, "MissingParameter", "The request must contain the parameter ItemName.");
    if (attributes.empty() || attributes.size() > kMaxAttributesPerRequest)
      return fail(400, "NumberSubmittedAttributesExceeded", "Too many or no attributes in this request.");
    applyPut(domain.items[itemName], attributes);
    response.body = wrapDatabaseReply(action, "", requestId);
    return response;
  }
  if (action == "BatchPutAttributes") {
    std::map<long, std::string> itemNames;
    for (const auto& [key, value] : params) {
      long index = 0;
      if (key.rfind("Item.", 0) != 0) continue;
      const char* begin = key.data() + 5;
      const auto [end, ec] = std::from_chars(begin, key.data() + key.size(), index);
      if (ec == std::errc() && end != begin && std::string(end) == ".ItemName") itemNames[index] = value;
    }
    if (itemNames.empty() || itemNames.size() > kMaxBatchItems)
      return fail(400, "NumberSubmittedItemsExceeded", "Too many or no items in this request.");
    for (const auto& [index, itemName] : itemNames)
      applyPut(domain.items[itemName], readAttributes(params, "Item." + std::to_string(index) + "."));
    response.body = wrapDatabaseReply(action, "", requestId);
    return response;
  }
  if (action == "DeleteAttributes") {
    const std::string itemName = param("ItemName");
    const auto attributes = readAttributes(params, "");
    const auto item = domain.items.find(itemName);
    if (item != domain.items.end()) {
      if (attributes.empty()) {
        domain.items.erase(item);
      } else {
        for (const auto& attribute : attributes)
          std::erase_if(item->second.attributes, [&](const auto& pair) {
            return pair.first == attribute.name && (attribute.value.empty() || pair.second == attribute.value);
          });
        if (item->second.attributes.empty()) domain.items.erase(item);
      }
    }
    response.body = wrapDatabaseReply(action, "", requestId);
    return response;
  }
  if (action == "GetAttributes") {
    const std::string wanted = param("AttributeName");
    std::string result;
    if (const auto item = domain.items.find(param("ItemName")); item != domain.items.end())
      for (const auto& [name, value] : item->second.attributes)
        if (wanted.empty() || name == wanted) result += attributeXml(name, value);
    response.body = wrapDatabaseReply(action, "<GetAttributesResult>" + result + "</GetAttributesResult>", requestId);
    return response;
  }
  if (action == "Query" || action == "QueryWithAttributes") {
    if (!params.count("QueryExpression"))
      return fail(400, "MissingParameter", "The request must contain the parameter QueryExpression.");
    QueryExpression expression;
    std::string problem;
    if (!expression.parse(param("QueryExpression"), problem))
      return fail(400, "InvalidQueryExpression", "The specified query expression syntax is not valid: " + problem);
    int maximum = kDefaultPageSize;
    if (!readLimit("MaxNumberOfItems", maximum))
      return fail(400, "InvalidParameterValue", "Value for parameter MaxNumberOfItems is invalid.");
    std::string after;
    if (!param("NextToken").empty() && !unbase64(param("NextToken"), after))
      return fail(400, "InvalidNextToken", "The specified next token is not valid.");
    std::set<std::string> wanted;
    for (int i = 0; params.count("AttributeName." + std::to_string(i)); ++i)
      wanted.insert(param("AttributeName." + std::to_string(i)));

    std::string result, last;
    int count = 0;
    bool more = false;
    for (auto it = after.empty() ? domain.items.begin() : domain.items.upper_bound(after); it != domain.items.end();
         ++it) {
      if (!expression.matches(it->second.attributes)) continue;
      if (count == maximum) {
        more = true;
        break;
      }
      ++count;
      last = it->first;
      if (action == "Query") {
        result += "<ItemName>" + xmlEscape(it->first) + "</ItemName>";
        continue;
      }
      result += "<Item><Name>" + xmlEscape(it->first) + "</Name>";
      for (const auto& [name, value] : it->second.attributes)
        if (wanted.empty() || wanted.count(name)) result += attributeXml(name, value);
      result += "</Item>";
    }
    if (more) result += "<NextToken>" + base64(last) + "</NextToken>";
    response.body = wrapDatabaseReply(action, "<" + action + "Result>" + result + "</" + action + "Result>", requestId);
    return response;
  }
  return fail(400, "InvalidAction", "The action " + action + " is not valid for this endpoint.");
}

}  // namespace cloud::standin

}  // namespace storage
}  // namespace zp
