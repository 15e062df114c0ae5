// The image list as a component of a form's layout: its items, with their
// stored settings, and each item's picture taken from a resource of the
// executable (a .bmp file kept as raw data).
//
// Stored as indexed settings, e.g.
//   Items.0.Name "tex1"
//   Items.0.Picture "TEX1"
//   Items.0.TransparentColor 5927795
#pragma once

#include "framework/core/ImageList.h"
#include "framework/win/Forms.h"

namespace framework {

class TDXImageListComponent : public TComponent {
 public:
  explicit TDXImageListComponent(TDXImageList& list) : list_(list) {}
  const char* ClassName() const override { return "TDXImageList"; }
  bool ReadProperty(const TLayoutProperty& property) override;

 private:
  TDXImageList& list_;
};

}  // namespace framework
