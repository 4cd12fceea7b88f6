/*
 * Turns the text of a query into a list of predicates and then tests an item's attributes against
 * that list. Parsing is recursive-free: one cursor moves forward through the text, and the first
 * thing that does not fit ends it with a message. Matching folds the comparisons of each bracket
 * into one truth value, then folds the brackets, so parse has to succeed before matches means
 * anything.
 */
#include "cloud/standin/StandInQueryExpression.h"

#include <cctype>

namespace zp {
inline namespace storage {

namespace cloud::standin {

namespace {

class Lexer {
public:
  explicit Lexer(const std::string& text) : text_(text) {}

  void skipBlanks() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])))
      ++at_;
  }
  bool atEnd() {
    skipBlanks();
    return at_ >= text_.size();
  }
  // Moves the cursor past the word only on success; a failed try leaves it in front of the word,
  // so callers can test alternatives in turn. The word must not be empty, since back() is read. On
  // "order", take("or") fails because a "d" follows.
  bool take(const std::string& word) {
    skipBlanks();
    if (text_.compare(at_, word.size(), word) != 0) return false;
    const std::size_t after = at_ + word.size();
    // Words must end at a word boundary; symbols need not.
    if (std::isalpha(static_cast<unsigned char>(word.back())) && after < text_.size() &&
        (std::isalnum(static_cast<unsigned char>(text_[after])) || text_[after] == '-'))
      return false;
    at_ = after;
    return true;
  }
  bool quoted(std::string& out) {
    skipBlanks();
    if (at_ >= text_.size() || text_[at_] != '\'') return false;
    out.clear();
    for (++at_; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (c == '\\' && at_ + 1 < text_.size()) {
        out += text_[++at_];
      } else if (c == '\'') {
        ++at_;
        return true;
      } else {
        out += c;
      }
    }
    return false;
  }

private:
  // Only a reference, so the text must outlive the lexer.
  const std::string& text_;
  std::size_t at_ = 0;
};

}  // namespace

bool QueryExpression::parse(const std::string& text, std::string& error) {
  predicates_.clear();
  Lexer lexer(text);
  bool first = true;
  while (!lexer.atEnd()) {
    Predicate predicate;
    if (!first) {
      if (lexer.take("union"))
        predicate.unionWithPrevious = true;
      else if (!lexer.take("intersection")) {
        error = "expected union or intersection";
        return false;
      }
    }
    predicate.negated = lexer.take("not");
    if (!lexer.take("[")) {
      error = "expected [";
      return false;
    }
    // The body runs before "]" is looked for, so "[]" is refused for want of an attribute name.
    do {
      Comparison comparison;
      if (!predicate.comparisons.empty()) {
        comparison.orWithPrevious = lexer.take("or");
        if (!comparison.orWithPrevious && !lexer.take("and")) {
          error = "expected and, or or ]";
          return false;
        }
      }
      comparison.negated = lexer.take("not");
      if (!lexer.quoted(comparison.attribute)) {
        error = "expected a quoted attribute name";
        return false;
      }
      // Longer operators stand before their own beginnings: were "<" tried first on "<= '5'", the
      // "=" left over would make the quoted value fail.
      for (const char* op : {"does-not-start-with", "starts-with", "!=", "<=", ">=", "=", "<", ">"})
        if (lexer.take(op)) {
          comparison.op = op;
          break;
        }
      if (comparison.op.empty() || !lexer.quoted(comparison.value)) {
        error = "expected an operator and a quoted value";
        return false;
      }
      predicate.comparisons.push_back(std::move(comparison));
      if (lexer.atEnd()) {
        error = "expected ]";
        return false;
      }
    } while (!lexer.take("]"));
    predicates_.push_back(std::move(predicate));
    first = false;
  }
  return true;
}

bool QueryExpression::matches(const std::vector<std::pair<std::string, std::string>>& attributes) const {
  // Values compare as text, not as numbers: "10" < "9" is true.
  auto compare = [](const std::string& value, const std::string& op, const std::string& operand) {
    if (op == "=") return value == operand;
    if (op == "!=") return value != operand;
    if (op == "<") return value < operand;
    if (op == ">") return value > operand;
    if (op == "<=") return value <= operand;
    if (op == ">=") return value >= operand;
    if (op == "starts-with") return value.rfind(operand, 0) == 0;
    return value.rfind(operand, 0) != 0;  // does-not-start-with
  };
  bool result = true;
  for (std::size_t p = 0; p < predicates_.size(); ++p) {
    const Predicate& predicate = predicates_[p];
    bool holds = true;
    for (std::size_t c = 0; c < predicate.comparisons.size(); ++c) {
      const Comparison& comparison = predicate.comparisons[c];
      // Stays false when the item lacks the attribute, even for "!=". With color holding red and
      // blue, 'color' != 'red' holds through blue, while not 'color' = 'red' does not.
      bool one = false;
      for (const auto& [name, value] : attributes)
        if (name == comparison.attribute && compare(value, comparison.op, comparison.value)) one = true;
      one = one != comparison.negated;
      // "and" does not bind tighter than "or": true or false and false gives (true or false) and
      // false, which is false.
      holds = c == 0 ? one : (comparison.orWithPrevious ? holds || one : holds && one);
    }
    holds = holds != predicate.negated;
    result = p == 0 ? holds : (predicate.unionWithPrevious ? result || holds : result && holds);
  }
  return result;
}

}  // namespace cloud::standin

}  // namespace storage
}  // namespace zp
