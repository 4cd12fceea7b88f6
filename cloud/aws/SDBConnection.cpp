/*
 * Sends SimpleDB requests and turns the XML replies into typed records. A public method collects
 * named parameters, sets up a reply handler on the stack and hands both to performQuery, along
 * with the action name and the exception type for that call. Handlers work on element events: a
 * start sets a bit for the element being read, text is stored according to the bits that are set,
 * and the end takes the bit back. The filled record goes to the caller in a unique_ptr.
 */
#include "cloud/aws/SDBConnection.h"

#include "cloud/aws/AWSText.h"
#include "cloud/aws/QueryHandlers.h"

namespace zp {
inline namespace storage {

namespace aws::sdb {

namespace {

// One bit per element, so nested elements can be open together: inside an attribute's name within
// an item, kItem, kAttribute and kAttrName give 0x200 + 0x400 + 0x800 = 0xE00. Bits used by the
// same handler must not overlap.
constexpr std::uint64_t kNextToken = 0x40, kDomainName = 0x20, kPairName = 0x80, kPairValue = 0x100, kItem = 0x200,
                        kAttribute = 0x400, kAttrName = 0x800, kItemName = 0x1000, kAttrValue = 0x2000;

// Base of the handlers here, and used directly for replies from which nothing but the common
// fields and the box usage is kept. Templates derived from it must write this-> to reach inherited
// members, because the base depends on Record.
template <class Record> class SDBHandler : public RecordHandler<Record> {
public:
  explicit SDBHandler(const char* responseElement) : RecordHandler<Record>(true, responseElement) {}

protected:
  void setBoxUsage(double value) override {
    // The usage figure is dropped when there is no record to hold it.
    if (this->record) this->record->boxUsage = value;
  }
};

using CreateDomainHandler = SDBHandler<CreateDomainResponse>;
using DeleteDomainHandler = SDBHandler<DeleteDomainResponse>;
using PutAttributesHandler = SDBHandler<PutAttributesResponse>;
using BatchPutAttributesHandler = SDBHandler<BatchPutAttributesResponse>;
using DeleteAttributesHandler = SDBHandler<DeleteAttributesResponse>;

// Table-driven: one row ties an element name to its state bit and to the record field it fills, so
// a further counter needs only a new row with an unused bit.
class DomainMetadataHandler : public SDBHandler<DomainMetadataResponse> {
public:
  DomainMetadataHandler() : SDBHandler("DomainMetadataResponse") {}

  void onStart(const std::string& name) override {
    // Elements missing from the table set no bit, so their text is ignored in onText.
    if (const Field* f = find(name)) setBit(f->bit);
  }
  void onText(const std::string& text) override {
    // The first row whose bit is set takes the text. For ItemCount with text "42", bit 0x4000 is
    // set and itemCount becomes 42. Text outside the listed elements, such as blanks between them,
    // matches no row and is dropped.
    for (const Field& f : kFields)
      if (isSet(f.bit)) {
        record.get()->*f.member = static_cast<std::int32_t>(parseInt64(text));
        return;
      }
  }
  void onEnd(const std::string& name) override {
    if (const Field* f = find(name)) flipBit(f->bit);
  }

private:
  struct Field {
    const char* name;
    std::uint64_t bit;
    std::int32_t DomainMetadataResponse::*member;
  };
  // These bits carry on above kAttrValue (0x2000), each double the one before, so they stay clear
  // of the shared constants.
  static constexpr Field kFields[] = {
      {"ItemCount", 0x4000, &DomainMetadataResponse::itemCount},
      {"ItemNamesSizeBytes", 0x8000, &DomainMetadataResponse::itemNamesSizeBytes},
      {"AttributeNameCount", 0x10000, &DomainMetadataResponse::attributeNameCount},
      {"AttributeNamesSizeBytes", 0x20000, &DomainMetadataResponse::attributeNamesSizeBytes},
      {"AttributeValueCount", 0x40000, &DomainMetadataResponse::attributeValueCount},
      {"AttributeValuesSizeBytes", 0x80000, &DomainMetadataResponse::attributeValuesSizeBytes},
      {"Timestamp", 0x100000, &DomainMetadataResponse::timestamp},
  };
  static const Field* find(const std::string& name) {
    for (const Field& f : kFields)
      if (name == f.name) return &f;
    return nullptr;
  }
};

// Names listed one per element, plus the paging token: domain listing and plain query.
template <class Record, ReplyList<std::string> Record::*List> class NameListHandler : public SDBHandler<Record> {
public:
  // The element name is kept as a pointer, not copied, so it must outlive the handler; the callers
  // pass string literals.
  NameListHandler(const char* responseElement, const char* entryElement, std::uint64_t entryBit)
      : SDBHandler<Record>(responseElement), entryElement_(entryElement), entryBit_(entryBit) {}
  void onStart(const std::string& name) override {
    if (name == entryElement_)
      this->setBit(entryBit_);
    else if (name == "NextToken")
      this->setBit(kNextToken);
  }
  // Each call made inside an entry element appends one list entry, so the text of an entry has to
  // arrive in a single call. The token is a plain assignment.
  void onText(const std::string& text) override {
    if (this->isSet(entryBit_))
      (this->record.get()->*List).entries.push_back(text);
    else if (this->isSet(kNextToken))
      this->record->nextToken = text;
  }
  void onEnd(const std::string& name) override {
    if (name == entryElement_)
      this->flipBit(entryBit_);
    else if (name == "NextToken")
      this->flipBit(kNextToken);
  }

private:
  const char* entryElement_;
  std::uint64_t entryBit_;
};

// Collects a flat run of Name and Value elements. A pair is complete only when its Value ends, so
// the name must come before its value in the reply.
class GetAttributesHandler : public SDBHandler<GetAttributesResponse> {
public:
  GetAttributesHandler() : SDBHandler("GetAttributesResponse") {}
  void onStart(const std::string& name) override {
    if (name == "Name")
      setBit(kPairName);
    else if (name == "Value") {
      setBit(kPairValue);
      // An empty Value element may bring no text event. Without this reset, a pair b with an empty
      // value after a = "1" would be stored as b = "1".
      value_.clear();
    }
  }
  void onText(const std::string& text) override {
    if (isSet(kPairName))
      name_ = text;
    else if (isSet(kPairValue))
      value_ = text;
  }
  void onEnd(const std::string& name) override {
    if (name == "Name")
      flipBit(kPairName);
    else if (name == "Value") {
      flipBit(kPairValue);
      record->attributes.entries.push_back({name_, value_});
    }
  }

private:
  std::string name_;
  std::string value_;
};

// Items hold attributes, and both have a Name child, so the open parents decide where a name
// belongs. Items and attributes are appended empty when their element starts, and later text fills
// the last one.
class QueryWithAttributesHandler : public SDBHandler<SDBQueryWithAttributesResponse> {
public:
  QueryWithAttributesHandler() : SDBHandler("QueryWithAttributesResponse") {}
  void onStart(const std::string& name) override {
    auto& items = record->items.entries;
    if (name == "Item") {
      items.emplace_back();
      setBit(kItem);
    } else if (name == "Attribute") {
      if (!items.empty()) items.back().attributes.emplace_back();
      // Set even when there is no item to attach the attribute to, so that the matching end finds
      // the bit in the state it expects.
      setBit(kAttribute);
    } else if (name == "Name" && isSet(kAttribute)) {
      // Must be tested before the kItem case: inside an attribute both bits are set, and the
      // attribute's name would otherwise overwrite the name of the item.
      setBit(kAttrName);
    } else if (name == "Value" && isSet(kAttribute)) {
      setBit(kAttrValue);
    } else if (name == "Name" && isSet(kItem)) {
      setBit(kItemName);
    } else if (name == "NextToken") {
      setBit(kNextToken);
    }
  }
  void onText(const std::string& text) override {
    auto& items = record->items.entries;
    // Points at the newest attribute of the newest item, or is null when there is none, in which
    // case the text is dropped.
    AttributePair* pair =
        !items.empty() && !items.back().attributes.empty() ? &items.back().attributes.back() : nullptr;
    if (isSet(kItemName)) {
      if (!items.empty()) items.back().name = text;
    } else if (isSet(kAttrName)) {
      if (pair) pair->name = text;
    } else if (isSet(kAttrValue)) {
      if (pair) pair->value = text;
    } else if (isSet(kNextToken)) {
      record->nextToken = text;
    }
  }
  // Has to choose the same branch as onStart did. That works because a child ends before its
  // parent, so kAttribute is still set when an attribute's Name or Value ends.
  void onEnd(const std::string& name) override {
    if (name == "Item")
      flipBit(kItem);
    else if (name == "Attribute")
      flipBit(kAttribute);
    else if (name == "Name" && isSet(kAttribute))
      flipBit(kAttrName);
    else if (name == "Value" && isSet(kAttribute))
      flipBit(kAttrValue);
    else if (name == "NextToken")
      flipBit(kNextToken);
    else if (name == "Name" && isSet(kItem))
      flipBit(kItemName);
  }
};

// Numbers the pairs from 0 under the given prefix. With an empty prefix the first name goes out as
// "Attribute.0.Name"; with "Item.1." it becomes "Item.1.Attribute.0.Name".
void addAttributes(QueryParameters& params, const std::string& prefix, const AttributeList& attributes,
                   bool withReplace) {
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    const std::string key = prefix + "Attribute." + std::to_string(i);
    params.emplace(key + ".Name", attributes[i].name);
    params.emplace(key + ".Value", attributes[i].value);
    // The flag is sent only when it is true; leaving it out stands for false.
    if (withReplace && attributes[i].replace) params.emplace(key + ".Replace", "true");
  }
}

// Starting point for every request except listDomains, which is not tied to a domain.
QueryParameters domainParameters(const std::string& domain) {
  QueryParameters params;
  params.emplace("DomainName", domain);
  return params;
}

// A maximum of zero or less, or an empty token, leaves that parameter out, so the service applies
// its own limit or starts from the first page.
void addPaging(QueryParameters& params, const char* maxName, int maximum, const std::string& nextToken) {
  if (maximum > 0) params.emplace(maxName, std::to_string(maximum));
  if (!nextToken.empty()) params.emplace("NextToken", nextToken);
}

}  // namespace

SDBConnection::SDBConnection(const std::string& accessKeyId_, const std::string& secretAccessKey_,
                             const std::string& host_, const ProxySettings& proxy, const ConnectionSettings& settings)
    : AWSQueryConnection(accessKeyId_, secretAccessKey_, host_.empty() ? kDefaultHost : host_, "2007-11-07", 80, true,
                         proxy, settings) {}

std::unique_ptr<CreateDomainResponse> SDBConnection::createDomain(const std::string& domain) {
  QueryParameters params = domainParameters(domain);
  // The handler is given the action name followed by "Response". The other calls keep to the same
  // pattern, so change the two strings together.
  CreateDomainHandler handler("CreateDomainResponse");
  return performQuery<CreateDomainException>(*this, {}, "CreateDomain", params, handler);
}

std::unique_ptr<DeleteDomainResponse> SDBConnection::deleteDomain(const std::string& domain) {
  QueryParameters params = domainParameters(domain);
  DeleteDomainHandler handler("DeleteDomainResponse");
  return performQuery<DeleteDomainException>(*this, {}, "DeleteDomain", params, handler);
}

std::unique_ptr<DomainMetadataResponse> SDBConnection::domainMetadata(const std::string& domain) {
  QueryParameters params = domainParameters(domain);
  DomainMetadataHandler handler;
  return performQuery<DomainMetadataException>(*this, {}, "DomainMetadata", params, handler);
}

// To read on, pass the nextToken of the previous reply; an empty one asks for the first page.
std::unique_ptr<ListDomainsResponse> SDBConnection::listDomains(int maxDomains, const std::string& nextToken) {
  QueryParameters params;
  addPaging(params, "MaxNumberOfDomains", maxDomains, nextToken);
  NameListHandler<ListDomainsResponse, &ListDomainsResponse::domainNames> handler("ListDomainsResponse", "DomainName",
                                                                                  kDomainName);
  return performQuery<ListDomainsException>(*this, {}, "ListDomains", params, handler);
}

std::unique_ptr<PutAttributesResponse> SDBConnection::putAttributes(const std::string& domain,
                                                                    const std::string& itemName,
                                                                    const AttributeList& attributes) {
  QueryParameters params = domainParameters(domain);
  params.emplace("ItemName", itemName);
  addAttributes(params, "", attributes, true);
  PutAttributesHandler handler("PutAttributesResponse");
  return performQuery<PutAttributesException>(*this, {}, "PutAttributes", params, handler);
}

std::unique_ptr<BatchPutAttributesResponse> SDBConnection::batchPutAttributes(const std::string& domain,
                                                                              const BatchItems& items) {
  QueryParameters params = domainParameters(domain);
  std::size_t i = 0;
  for (const auto& [itemName, attributes] : items) {
    // Items are numbered from 0 in iteration order, and attribute numbers restart for each item,
    // so the prefix is what keeps keys of different items apart.
    const std::string prefix = "Item." + std::to_string(i++) + ".";
    params.emplace(prefix + "ItemName", itemName);
    addAttributes(params, prefix, attributes, true);
  }
  BatchPutAttributesHandler handler("BatchPutAttributesResponse");
  return performQuery<BatchPutAttributesException>(*this, {}, "BatchPutAttributes", params, handler);
}

std::unique_ptr<DeleteAttributesResponse> SDBConnection::deleteAttributes(const std::string& domain,
                                                                          const std::string& itemName,
                                                                          const AttributeList& attributes) {
  QueryParameters params = domainParameters(domain);
  params.emplace("ItemName", itemName);
  // Replace flags have no meaning for a delete, so they are not sent even if set. With an empty
  // list only the domain and item name go out, which SimpleDB takes as a request to delete the
  // whole item.
  addAttributes(params, "", attributes, false);
  DeleteAttributesHandler handler("DeleteAttributesResponse");
  return performQuery<DeleteAttributesException>(*this, {}, "DeleteAttributes", params, handler);
}

std::unique_ptr<GetAttributesResponse> SDBConnection::getAttributes(const std::string& domain,
                                                                    const std::string& itemName,
                                                                    const std::string& attributeName) {
  QueryParameters params = domainParameters(domain);
  params.emplace("ItemName", itemName);
  // Without a name the parameter is omitted, and SimpleDB returns all attributes of the item.
  if (!attributeName.empty()) params.emplace("AttributeName", attributeName);
  GetAttributesHandler handler;
  return performQuery<GetAttributesException>(*this, {}, "GetAttributes", params, handler);
}

std::unique_ptr<SDBQueryResponse> SDBConnection::query(const std::string& domain, const std::string& expression,
                                                       int maxItems, const std::string& nextToken) {
  QueryParameters params = domainParameters(domain);
  params.emplace("QueryExpression", expression);
  addPaging(params, "MaxNumberOfItems", maxItems, nextToken);
  // Shares the handler class of listDomains; only the element name, the bit and the target list
  // differ. The bit has the same value as kItemName.
  NameListHandler<SDBQueryResponse, &SDBQueryResponse::itemNames> handler("QueryResponse", "ItemName", 0x1000);
  return performQuery<QueryException>(*this, {}, "Query", params, handler);
}

std::unique_ptr<SDBQueryWithAttributesResponse> SDBConnection::queryWithAttributes(const std::string& domain,
                                                                                   const std::string& expression,
                                                                                   const AttributeNames& attributeNames,
                                                                                   int maxItems,
                                                                                   const std::string& nextToken) {
  QueryParameters params = domainParameters(domain);
  params.emplace("QueryExpression", expression);
  // Here the names are numbered, "AttributeName.0", "AttributeName.1" and so on, unlike the single
  // plain AttributeName of getAttributes. An empty list adds nothing.
  for (std::size_t i = 0; i < attributeNames.size(); ++i)
    params.emplace("AttributeName." + std::to_string(i), attributeNames[i]);
  addPaging(params, "MaxNumberOfItems", maxItems, nextToken);
  QueryWithAttributesHandler handler;
  // Uses the same exception type as query, so one catch clause covers both kinds of query.
  return performQuery<QueryException>(*this, {}, "QueryWithAttributes", params, handler);
}

}  // namespace aws::sdb

}  // namespace storage
}  // namespace zp
