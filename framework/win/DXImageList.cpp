/*
 * Fills the image list passed to the component from indexed layout settings. A name is split into
 * an item number and a setting, the item is found or appended, and the value goes into the
 * matching field. A false result makes the form's layout reader throw.
 */
#include "framework/win/DXImageList.h"

#include <charconv>

#include "framework/win/Resources.h"
#include "framework/win/Win32Text.h"

namespace framework {

bool TDXImageListComponent::ReadProperty(const TLayoutProperty& p) {
  // "Items.<index>.<setting>"; items are stored in order, so an index is
  // either an existing item or the next one.
  const std::string& n = p.name;
  if (n.rfind("Items.", 0) != 0) return TComponent::ReadProperty(p);
  const std::size_t dot = n.find('.', 6);
  if (dot == std::string::npos) return false;
  std::size_t index = 0;
  const auto [ptr, ec] = std::from_chars(n.data() + 6, n.data() + dot, index);
  // The whole text between the dots must be a number, so "Items.1x.Name" throws. With two items
  // stored, index 2 appends the third and index 3 throws, which leaves no gaps.
  if (ec != std::errc() || ptr != n.data() + dot || index > list_.Items.Count())
    throw ELayoutError(n + ": items must be stored in order");
  TPictureCollectionItem& item = index == list_.Items.Count() ? list_.Items.Add() : list_.Items[index];
  const std::string setting = n.substr(dot + 1);
  if (setting == "Name") item.Name = LayoutString(p);
  else if (setting == "PatternWidth") item.PatternWidth = LayoutInt(p);
  else if (setting == "PatternHeight") item.PatternHeight = LayoutInt(p);
  else if (setting == "SystemMemory") item.SystemMemory = LayoutBool(p);
  else if (setting == "Transparent") item.Transparent = LayoutBool(p);
  else if (setting == "TransparentColor") item.TransparentColor = static_cast<std::uint32_t>(LayoutInt(p));
  else if (setting == "Picture") {
    // The value names a resource; its bytes are what gets loaded.
    const std::string_view bytes = ResourceBytes(Widen(LayoutString(p)).c_str());
    item.Picture.LoadFromFile(bytes.data(), bytes.size());
  } else
    return false;
  return true;
}

}  // namespace framework
