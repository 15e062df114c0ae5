/*
 * Keeps pictures in the order they were added and finds them by checked index or by a linear
 * search on the name.
 */
#include "framework/core/ImageList.h"

#include <stdexcept>

namespace framework {

TPictureCollectionItem& TPictureCollection::Add() {
  // Each item is its own heap object: when the vector grows only the pointers move, and the
  // returned reference stays valid.
  items_.push_back(std::make_unique<TPictureCollectionItem>());
  return *items_.back();
}

TPictureCollectionItem& TPictureCollection::operator[](std::size_t index) {
  if (index >= items_.size()) throw std::out_of_range("TPictureCollection index");
  return *items_[index];
}

const TPictureCollectionItem& TPictureCollection::operator[](std::size_t index) const {
  if (index >= items_.size()) throw std::out_of_range("TPictureCollection index");
  return *items_[index];
}

TPictureCollectionItem* TPictureCollection::Find(const std::string& name) {
  for (const auto& item : items_) {
    if (item->Name == name) return item.get();
  }
  return nullptr;
}

}  // namespace framework
