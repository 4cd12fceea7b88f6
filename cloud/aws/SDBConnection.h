#pragma once
// Client of the cloud key-value database (API version "2007-11-07"): domains hold
// items, items hold attributes (name and value pairs). Each operation returns its reply
// record (owned by the caller) or throws its SDBException subclass.

#include "cloud/aws/AWSQueryConnection.h"
#include "cloud/aws/QueryErrors.h"
#include "cloud/aws/ReplyList.h"
#include "cloud/aws/SmartObject.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zp {
inline namespace storage {

namespace aws {
namespace sdb {

struct Attribute {
  std::string name;
  std::string value;
  bool replace = false;
};
using AttributeList = std::vector<Attribute>;
using BatchItems = std::map<std::string, AttributeList>;
using AttributeNames = std::vector<std::string>;

struct AttributePair {
  std::string name;
  std::string value;
};

struct QueryItem {
  std::string name;
  std::vector<AttributePair> attributes;  // in reply order
};

struct SDBReplyBase : QueryReplyBase {
  double boxUsage = 0;
};

struct CreateDomainResponse : SDBReplyBase {};
struct DeleteDomainResponse : SDBReplyBase {};
struct PutAttributesResponse : SDBReplyBase {};
struct BatchPutAttributesResponse : SDBReplyBase {};
struct DeleteAttributesResponse : SDBReplyBase {};

struct DomainMetadataResponse : SDBReplyBase {
  std::int32_t itemCount = 0;
  std::int32_t itemNamesSizeBytes = 0;
  std::int32_t attributeNameCount = 0;
  std::int32_t attributeNamesSizeBytes = 0;
  std::int32_t attributeValueCount = 0;
  std::int32_t attributeValuesSizeBytes = 0;
  std::int32_t timestamp = 0;
};

struct ListDomainsResponse : SDBReplyBase {
  ReplyList<std::string> domainNames;
  std::string nextToken;
};

struct SDBQueryResponse : SDBReplyBase {
  ReplyList<std::string> itemNames;
  std::string nextToken;
};

struct SDBQueryWithAttributesResponse : SDBReplyBase {
  ReplyList<QueryItem> items;
  std::string nextToken;
};

struct GetAttributesResponse : SDBReplyBase {
  ReplyList<AttributePair> attributes;
};

class SDBConnection : public AWSQueryConnection {
public:
  static constexpr const char* kDefaultHost = "sdb.amazonaws.com";

  SDBConnection(const std::string& accessKeyId, const std::string& secretAccessKey, const std::string& host,
                const ProxySettings& proxy, const ConnectionSettings& settings = {});

  std::unique_ptr<CreateDomainResponse> createDomain(const std::string& domain);
  std::unique_ptr<DeleteDomainResponse> deleteDomain(const std::string& domain);
  std::unique_ptr<DomainMetadataResponse> domainMetadata(const std::string& domain);
  // maxDomains <= 0 and an empty token are not sent.
  std::unique_ptr<ListDomainsResponse> listDomains(int maxDomains, const std::string& nextToken);
  // Attributes marked replace replace every value of their name.
  std::unique_ptr<PutAttributesResponse> putAttributes(const std::string& domain, const std::string& itemName,
                                                       const AttributeList& attributes);
  std::unique_ptr<BatchPutAttributesResponse> batchPutAttributes(const std::string& domain, const BatchItems& items);
  // An empty list deletes the whole item; an attribute with an empty value every value of its name.
  std::unique_ptr<DeleteAttributesResponse> deleteAttributes(const std::string& domain, const std::string& itemName,
                                                             const AttributeList& attributes);
  // Empty attribute name: every attribute.
  std::unique_ptr<GetAttributesResponse> getAttributes(const std::string& domain, const std::string& itemName,
                                                       const std::string& attributeName);
  // The expression is sent as given: build values into it with quoteQueryValue
  // (SDBQueryExpression.h). maxItems <= 0 and an empty token are not sent.
  std::unique_ptr<SDBQueryResponse> query(const std::string& domain, const std::string& expression, int maxItems,
                                          const std::string& nextToken);
  std::unique_ptr<SDBQueryWithAttributesResponse> queryWithAttributes(const std::string& domain,
                                                                      const std::string& expression,
                                                                      const AttributeNames& attributeNames,
                                                                      int maxItems, const std::string& nextToken);
};

}  // namespace sdb

// Public database replies.
class SDBResponse : public SmartObject {
public:
  virtual const std::string& getRequestId() const = 0;
  virtual double getBoxUsage() const = 0;
  virtual double getResponseKilobytes() const = 0;
  virtual double getRequestKilobytes() const = 0;
};

template <class Record> class SDBTemplateResponse : public SDBResponse {
public:
  explicit SDBTemplateResponse(Record* record) : record_(record) {}
  const std::string& getRequestId() const override { return record_->requestId; }
  double getBoxUsage() const override { return record_->boxUsage; }
  double getResponseKilobytes() const override { return record_->bytesReceived / 1024.0; }
  double getRequestKilobytes() const override { return record_->requestLength / 1024.0; }
  virtual Record* getResponse() const { return record_.get(); }

protected:
  std::unique_ptr<Record> record_;
};

#define DN_SDB_RESPONSE(Name)                          \
  class Name : public SDBTemplateResponse<sdb::Name> { \
  public:                                              \
    using SDBTemplateResponse::SDBTemplateResponse;    \
  };

DN_SDB_RESPONSE(CreateDomainResponse)
DN_SDB_RESPONSE(DeleteDomainResponse)
DN_SDB_RESPONSE(ListDomainsResponse)
DN_SDB_RESPONSE(PutAttributesResponse)
DN_SDB_RESPONSE(BatchPutAttributesResponse)
DN_SDB_RESPONSE(DeleteAttributesResponse)
DN_SDB_RESPONSE(GetAttributesResponse)
DN_SDB_RESPONSE(SDBQueryResponse)

#undef DN_SDB_RESPONSE

class DomainMetadataResponse : public SDBTemplateResponse<sdb::DomainMetadataResponse> {
public:
  using SDBTemplateResponse::SDBTemplateResponse;
  virtual std::int32_t getItemCount() const { return record_->itemCount; }
  virtual std::int32_t getItemNamesSizeBytes() const { return record_->itemNamesSizeBytes; }
  virtual std::int32_t getAttributeNameCount() const { return record_->attributeNameCount; }
  virtual std::int32_t getAttributeNamesSizeBytes() const { return record_->attributeNamesSizeBytes; }
  virtual std::int32_t getAttributeValueCount() const { return record_->attributeValueCount; }
  virtual std::int32_t getAttributeValuesSizeBytes() const { return record_->attributeValuesSizeBytes; }
  virtual std::int32_t getTimestamp() const { return record_->timestamp; }
};

class SDBQueryWithAttributesResponse : public SDBTemplateResponse<sdb::SDBQueryWithAttributesResponse> {
public:
  using SDBTemplateResponse::SDBTemplateResponse;
  void open() { record_->items.open(); }
  bool next(sdb::QueryItem& item) { return record_->items.next(item); }
  const std::string& getNextToken() const { return record_->nextToken; }
};

}  // namespace aws

}  // namespace storage
}  // namespace zp
