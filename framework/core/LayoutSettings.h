// Reading one stored setting of a layout as the kind of value a component
// expects: a flag, a number, a string, a name, one of a set of names, or a
// set of names. Each throws ELayoutError naming the setting when the stored
// value is of another kind or an unknown name.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "framework/core/Layout.h"

namespace framework {

bool LayoutBool(const TLayoutProperty& property);
int LayoutInt(const TLayoutProperty& property);
std::string LayoutString(const TLayoutProperty& property);
const std::string& LayoutIdent(const TLayoutProperty& property);

// A setting that names one of `values` (alNone, bsDialog, ...).
template <typename T>
T LayoutEnum(const TLayoutProperty& property,
             std::initializer_list<std::pair<const char*, T>> values) {
  const std::string& name = LayoutIdent(property);
  for (const auto& [text, value] : values)
    if (name == text) return value;
  throw ELayoutError(property.name + ": unknown value " + name);
}

// A setting that is a set of names, each one of `values`; the result is the
// values OR-ed together.
template <typename T>
T LayoutSet(const TLayoutProperty& property,
            std::initializer_list<std::pair<const char*, T>> values) {
  if (property.value.kind != TLayoutValue::Kind::Set)
    throw ELayoutError(property.name + ": expected a set");
  T result{};
  for (const std::string& item : property.value.items) {
    bool known = false;
    for (const auto& [text, value] : values)
      if (item == text) {
        result = static_cast<T>(result | value);
        known = true;
      }
    if (!known) throw ELayoutError(property.name + ": unknown member " + item);
  }
  return result;
}

}  // namespace framework
