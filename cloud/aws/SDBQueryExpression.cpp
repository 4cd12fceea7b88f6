#include "cloud/aws/SDBQueryExpression.h"

namespace zp {
inline namespace storage {

namespace aws::sdb {

std::string quoteQueryValue(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  out += '\'';
  return out;
}

std::string equalsPredicate(std::string_view attributeName, std::string_view value) {
  std::string predicate = "[";
  predicate.append(quoteQueryValue(attributeName)).append(" = ").append(quoteQueryValue(value)).append("]");
  return predicate;
}

}  // namespace aws::sdb

}  // namespace storage
}  // namespace zp
