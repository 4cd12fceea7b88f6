#pragma once
// Building database query expressions from outside values. A value or attribute name
// goes between single quotes with "'" and "\" escaped by a backslash, so that no
// value can end its quotes and change what the expression selects.

#include <string>
#include <string_view>

namespace zp {
inline namespace storage {

namespace aws::sdb {

// 'text' with ' and \ escaped.
std::string quoteQueryValue(std::string_view text);

// "['name' = 'value']" with both parts quoted.
std::string equalsPredicate(std::string_view attributeName, std::string_view value);

}  // namespace aws::sdb

}  // namespace storage
}  // namespace zp
