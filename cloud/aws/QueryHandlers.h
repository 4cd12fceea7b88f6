#pragma once
// Building blocks of the per-operation reply handlers of the queue and the database,
// and the routine every query operation follows.

#include "cloud/aws/AWSQueryConnection.h"
#include "cloud/aws/QueryCallBack.h"

#include <memory>
#include <string>

namespace zp {
inline namespace storage {

namespace aws {

// A handler that creates its record when the reply's response element starts and
// hands the elements inside it to onStart, onText and onEnd.
template <class Record> class RecordHandler : public QueryErrorAwareHandler {
public:
  RecordHandler(bool database, const char* responseElement)
      : QueryErrorAwareHandler(database), responseElement_(responseElement) {}

  std::unique_ptr<Record> record;

  void replyElementStarted(const std::string& name, int, const xmlChar**) override {
    if (name == responseElement_)
      record = std::make_unique<Record>();
    else if (record)
      onStart(name);
  }
  void replyTextReceived(const std::string& text) override {
    if (record) onText(text);
  }
  void replyElementEnded(const std::string& name) override {
    if (record) onEnd(name);
  }
  const char* responseElement() const { return responseElement_; }

protected:
  virtual void onStart(const std::string&) {}
  virtual void onText(const std::string&) {}
  virtual void onEnd(const std::string&) {}

private:
  const char* responseElement_;
};

// Sends the request (to url, or to the service URL when url is empty), then returns
// the record or throws Exception built from the handler's error. A reply without the
// operation's response element fails as well.
template <class Exception, class Record>
std::unique_ptr<Record> performQuery(AWSQueryConnection& connection, const std::string& url, const std::string& action,
                                     QueryParameters& params, RecordHandler<Record>& handler) {
  if (url.empty())
    connection.sendQuery(action, params, handler);
  else
    connection.sendQueryTo(url, action, params, handler);
  if (!handler.replyOk) throw Exception(handler.error);
  if (!handler.record)
    throw Exception(
        QueryError{"MissingResponse", std::string("The reply holds no ") + handler.responseElement() + " element", ""});
  connection.copyTransferSizes(handler, *handler.record);
  return std::move(handler.record);
}

}  // namespace aws

}  // namespace storage
}  // namespace zp
