/*
 * Turns layout text into a tree of objects in one forward pass and answers typed lookups on the
 * result. Parse takes a line at a time from NextLine, reads its leading word, and opens an object,
 * closes one or stores a property with the Value that follows. A stack of open objects decides
 * where children and properties land. The small readers share one cursor, line_ and pos_, and a
 * syntax fault leaves through Fail as an exception, so the caller gets a whole tree or none.
 */
#include "framework/core/Layout.h"

#include <cctype>
#include <charconv>

namespace framework {

const TLayoutValue* TLayoutObject::Find(std::string_view property) const {
  // Searches in stored order, so when a property is given twice the first one wins.
  for (const auto& p : properties)
    if (p.name == property) return &p.value;
  return nullptr;
}

std::int64_t TLayoutObject::Integer(std::string_view property, std::int64_t fallback) const {
  const TLayoutValue* v = Find(property);
  // A value of another kind counts as absent: it yields the fallback and throws nothing.
  return v && v->kind == TLayoutValue::Kind::Integer ? v->integer : fallback;
}

std::string TLayoutObject::String(std::string_view property, std::string_view fallback) const {
  const TLayoutValue* v = Find(property);
  if (v && (v->kind == TLayoutValue::Kind::String || v->kind == TLayoutValue::Kind::Ident))
    return v->text;
  return std::string(fallback);
}

bool TLayoutObject::Boolean(std::string_view property, bool fallback) const {
  const TLayoutValue* v = Find(property);
  if (!v || v->kind != TLayoutValue::Kind::Ident) return fallback;
  // The match is exact, so "true" in lower case ends in the fallback.
  if (v->text == "True") return true;
  if (v->text == "False") return false;
  return fallback;
}

namespace {

class TParser {
 public:
  explicit TParser(std::string_view text) : text_(text) {}

  std::unique_ptr<TLayoutObject> Parse() {
    // These raw pointers stay valid while the tree grows: each object lives behind a unique_ptr,
    // and only that pointer moves when a children vector reallocates.
    std::vector<TLayoutObject*> open;
    std::unique_ptr<TLayoutObject> root;
    while (NextLine()) {
      SkipSpace();
      if (AtEnd() || Peek() == '#') continue;
      const std::string word = Word();
      if (word == "object") {
        auto obj = std::make_unique<TLayoutObject>();
        SkipSpace();
        obj->name = Word();
        SkipSpace();
        obj->className = Word();
        if (obj->name.empty() || obj->className.empty()) Fail("object needs a name and a class");
        // Taken before the moves below, which leave obj empty.
        TLayoutObject* raw = obj.get();
        if (open.empty()) {
          if (root) Fail("a second top-level object");
          root = std::move(obj);
        } else {
          open.back()->children.push_back(std::move(obj));
        }
        open.push_back(raw);
      } else if (word == "end") {
        if (open.empty()) Fail("end without object");
        open.pop_back();
      } else {
        if (word.empty()) Fail("expected a property name");
        if (open.empty()) Fail("property outside an object");
        SkipSpace();
        open.back()->properties.push_back({word, Value()});
      }
      SkipSpace();
      // Catches leftovers: for 12abc, Value stops after 12 and the a fails here. A '#' may also
      // follow a statement on its line.
      if (!AtEnd() && Peek() != '#') Fail("unexpected text after the statement");
    }
    if (!open.empty()) Fail("missing end");
    if (!root) Fail("no object");
    return root;
  }

 private:
  bool NextLine() {
    if (next_ > text_.size()) return false;
    const std::size_t eol = text_.find('\n', next_);
    line_ = text_.substr(next_, eol == std::string_view::npos ? std::string_view::npos : eol - next_);
    if (!line_.empty() && line_.back() == '\r') line_.remove_suffix(1);
    // The end is marked by size + 1, because next_ equal to size still stands for one last, empty
    // line: "a\n" has size 2, and next_ is 2 after the first line.
    next_ = eol == std::string_view::npos ? text_.size() + 1 : eol + 1;
    pos_ = 0;
    ++lineNumber_;
    return true;
  }
  bool AtEnd() const { return pos_ >= line_.size(); }
  // Needs AtEnd() to be false; callers test that first.
  char Peek() const { return line_[pos_]; }
  void SkipSpace() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t')) ++pos_;
  }
  static bool IsWordChar(char c) {
    // Without the cast a byte above 0x7F could reach isalnum as a negative number, which is
    // undefined.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
  }
  std::string Word() {
    const std::size_t start = pos_;
    while (!AtEnd() && IsWordChar(Peek())) ++pos_;
    return std::string(line_.substr(start, pos_ - start));
  }
  [[noreturn]] void Fail(const std::string& why) const {
    throw ELayoutError("layout line " + std::to_string(lineNumber_) + ": " + why);
  }

  TLayoutValue Value() {
    TLayoutValue v;
    if (AtEnd()) Fail("missing value");
    const char c = Peek();
    if (c == '"') {
      v.kind = TLayoutValue::Kind::String;
      ++pos_;
      for (;;) {
        if (AtEnd()) Fail("unterminated string");
        char ch = line_[pos_++];
        if (ch == '"') break;
        // The character after a backslash is taken as it stands, so an escaped quote does not end
        // the string and \n gives the letter n.
        if (ch == '\\') {
          if (AtEnd()) Fail("unterminated string");
          ch = line_[pos_++];
        }
        v.text += ch;
      }
    } else if (c == '[') {
      v.kind = TLayoutValue::Kind::Set;
      ++pos_;
      for (;;) {
        SkipSpace();
        if (AtEnd()) Fail("unterminated set");
        if (Peek() == ']') {
          ++pos_;
          break;
        }
        const std::string item = Word();
        if (item.empty()) Fail("expected a set member");
        v.items.push_back(item);
        SkipSpace();
        if (!AtEnd() && Peek() == ',') ++pos_;
      }
    } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      v.kind = TLayoutValue::Kind::Integer;
      const bool negative = c == '-';
      if (negative) ++pos_;
      int base = 10;
      if (line_.substr(pos_, 2) == "0x" || line_.substr(pos_, 2) == "0X") {
        base = 16;
        pos_ += 2;
      }
      const char* first = line_.data() + pos_;
      const char* last = line_.data() + line_.size();
      std::uint64_t magnitude = 0;
      // from_chars takes neither a 0x prefix nor, for an unsigned type, a minus, so both were
      // stepped over above: -0x10 gives base 16, magnitude 16 and the value -16.
      auto [ptr, ec] = std::from_chars(first, last, magnitude, base);
      // Reached by a lone "-", by "0x" without digits, and by a magnitude that needs more than 64
      // bits.
      if (ec != std::errc() || ptr == first) Fail("bad number");
      pos_ += static_cast<std::size_t>(ptr - first);
      v.integer = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    } else {
      v.kind = TLayoutValue::Kind::Ident;
      v.text = Word();
      if (v.text.empty()) Fail("bad value");
    }
    return v;
  }

  std::string_view text_;
  std::string_view line_;
  std::size_t next_ = 0;
  std::size_t pos_ = 0;
  int lineNumber_ = 0;
};

}  // namespace

std::unique_ptr<TLayoutObject> ParseLayout(std::string_view text) { return TParser(text).Parse(); }

}  // namespace framework
