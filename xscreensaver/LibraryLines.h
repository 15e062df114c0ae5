// TLibraryLines: what a library writes to standard error by itself while
// one lives, held back and written out when it ends as the hack's own
// lines, escaped. xcb writes an X server's refusal of the connection (its
// reason, the server's bytes) straight to descriptor 2, with no hook to
// take it instead.
//
// Does: point descriptor 2 at a file in memory while it lives (one at a
// time); at its end, or at Release, point it back and write each line held
// as "quellmoor: TEXT" with TEXT's control characters escaped
// (framework::PrintableText).
// Deliberately does not: live across a call that may print the hack's own
// lines (they would be escaped twice) or start threads, or give back what
// was held when the process ends without Release (a watchdog's _exit, a
// crash): made only around XOpenDisplay, which does neither. Where the file
// cannot be made, the lines go out as they come.
#pragma once

namespace hack {

class TLibraryLines {
 public:
  TLibraryLines();
  ~TLibraryLines() { Release(); }
  TLibraryLines(const TLibraryLines&) = delete;
  TLibraryLines& operator=(const TLibraryLines&) = delete;

  // Points descriptor 2 back and writes out what was held; once.
  void Release();
  // Release of the one that lives, if any: for a handler that ends the
  // process from inside the call it is made around.
  static void ReleaseLiving();

 private:
  int saved_ = -1;  // descriptor 2 as it was
  int held_ = -1;   // the file in memory
};

}  // namespace hack
