// Stored window layouts: the settings and event bindings that a form and its
// components are built with, kept as a resource of the executable.
//
// The text format, one statement per line, '#' starts a comment line:
//
//   object <Name> <Class>        opens an object (the first one is the form)
//     <Property> <value>         a setting of the innermost open object
//   end                          closes it
//
// Values are integers (-12, 0x5A7373), quoted strings ("MS Sans Serif",
// "" for none; \" and \\ escape), identifiers (alClient, True), or sets of
// identifiers in brackets ([doCenter, do3D]). Property names may be dotted
// (Display.BitCount, Font.Height). Nested objects are children: visual
// controls take the enclosing object as their parent.
//
// Deliberately not here: inheritance, collections, binary data (pictures are
// separate resources named by a string value).
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

struct TLayoutValue {
  enum class Kind { Integer, String, Ident, Set };
  Kind kind = Kind::Integer;
  std::int64_t integer = 0;
  std::string text;                // String and Ident
  std::vector<std::string> items;  // Set
};

struct TLayoutProperty {
  std::string name;
  TLayoutValue value;
};

struct TLayoutObject {
  std::string name;
  std::string className;
  std::vector<TLayoutProperty> properties;
  std::vector<std::unique_ptr<TLayoutObject>> children;

  const TLayoutValue* Find(std::string_view property) const;
  std::int64_t Integer(std::string_view property, std::int64_t fallback) const;
  std::string String(std::string_view property, std::string_view fallback) const;
  bool Boolean(std::string_view property, bool fallback) const;
};

class ELayoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses a whole layout; throws ELayoutError naming the line on a fault.
std::unique_ptr<TLayoutObject> ParseLayout(std::string_view text);

}  // namespace framework
