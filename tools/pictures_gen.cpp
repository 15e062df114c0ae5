// Writes the generated pictures of resources/ into the directory given:
//   pictures_gen <output directory>
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/pictures/Pictures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
    return 2;
  }
  // The first file that fails ends the run with 1, and files written before it stay in the
  // directory.
  for (const auto& file : pictures::GeneratePictures()) {
    const std::string path = std::string(argv[1]) + "/" + file.name;
    std::ofstream out(path, std::ios::binary);
    out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
    // A failed open leaves the stream in its failed state, so this one test covers both the open
    // and the write.
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s: %zu bytes\n", path.c_str(), file.bytes.size());
  }
  return 0;
}
