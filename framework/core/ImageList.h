// TDXImageList: the main window's list of named pictures, each kept with the
// settings it was stored with.
//
// Does: hold the items in order, by index or by name, each with its TDIB.
// Items keep their address while the list lives, so a texture may refer to
// an item's picture. Deliberately does not: attach to a display component or
// make surfaces of its own (the saver's list has no display component), so
// SystemMemory, Transparent and TransparentColor are kept but take no part
// in drawing; no pattern cutting, no drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/DIB.h"

namespace framework {

class TPictureCollectionItem {
 public:
  std::string Name;
  int PatternWidth = 0;
  int PatternHeight = 0;
  bool SystemMemory = false;
  bool Transparent = true;
  std::uint32_t TransparentColor = 0;  // Windows colour value 0x00BBGGRR
  TDIB Picture;
};

class TPictureCollection {
 public:
  TPictureCollectionItem& Add();
  std::size_t Count() const { return items_.size(); }
  // Throws std::out_of_range for an index outside the list.
  TPictureCollectionItem& operator[](std::size_t index);
  const TPictureCollectionItem& operator[](std::size_t index) const;
  // The first item of that name (case-sensitive), or none.
  TPictureCollectionItem* Find(const std::string& name);

 private:
  std::vector<std::unique_ptr<TPictureCollectionItem>> items_;
};

class TDXImageList {
 public:
  TPictureCollection Items;
};

}  // namespace framework
