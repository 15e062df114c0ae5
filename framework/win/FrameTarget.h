// What a frame timer asks of the components whose frames it drives: whether
// they can ever draw again. A display component whose initialisation failed
// cannot, and it is never initialised again; ticking for it only keeps a
// core busy.
#pragma once

namespace framework {

class TFrameTarget {
 public:
  virtual ~TFrameTarget() = default;
  // True once the component has failed to come up: no frame can be drawn
  // for the rest of the program. (Surfaces that are merely lost are not
  // this: they may come back.)
  virtual bool InitializeFailed() const = 0;
};

}  // namespace framework
