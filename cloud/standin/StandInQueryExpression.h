#pragma once
// The database's bracket query language, as the stand-in evaluates it:
//   ['name' = 'value' and 'name' != 'other'] intersection not ['x' starts-with 'y'] union [...]
// Quoted texts escape "'" and "\" with a backslash. Operators: = != < > <= >=
// starts-with does-not-start-with. Set operations apply left to right. A comparison
// holds when any value of the attribute satisfies it. An empty expression selects all.

#include <string>
#include <utility>
#include <vector>

namespace zp {
inline namespace storage {

namespace cloud::standin {

class QueryExpression {
public:
  // False with a message when the text is not a valid expression.
  bool parse(const std::string& text, std::string& error);
  bool matches(const std::vector<std::pair<std::string, std::string>>& attributes) const;

private:
  struct Comparison {
    bool orWithPrevious = false;
    bool negated = false;
    std::string attribute;
    std::string op;
    std::string value;
  };
  struct Predicate {
    bool unionWithPrevious = false;
    bool negated = false;
    std::vector<Comparison> comparisons;
  };
  std::vector<Predicate> predicates_;
};

}  // namespace cloud::standin

}  // namespace storage
}  // namespace zp
