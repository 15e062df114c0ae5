/*
 * Checks the kind of a stored setting before handing out its value, and throws an error that
 * starts with the setting's name when the kind does not fit.
 */
#include "framework/core/LayoutSettings.h"

namespace framework {

bool LayoutBool(const TLayoutProperty& p) {
  const std::string& v = LayoutIdent(p);
  if (v == "True") return true;
  if (v == "False") return false;
  throw ELayoutError(p.name + ": expected True or False");
}

int LayoutInt(const TLayoutProperty& p) {
  if (p.value.kind != TLayoutValue::Kind::Integer) throw ELayoutError(p.name + ": expected a number");
  return static_cast<int>(p.value.integer);
}

std::string LayoutString(const TLayoutProperty& p) {
  if (p.value.kind != TLayoutValue::Kind::String) throw ELayoutError(p.name + ": expected a string");
  return p.value.text;
}

// The result refers into p, so it must not be used after that property is gone.
const std::string& LayoutIdent(const TLayoutProperty& p) {
  if (p.value.kind != TLayoutValue::Kind::Ident) throw ELayoutError(p.name + ": expected a name");
  return p.value.text;
}
}  // namespace framework
