/*
 * Turns the bytes of a 256-colour bitmap into a TDIB and writes such a picture into texture
 * memory. The two loaders only locate the info block and the pixels; LoadInfo checks and copies
 * for both. WriteTexels then works from the palette, rows and stride that LoadInfo stored. Rows
 * stay bottom-up in memory, so Pixel and WriteTexels each flip y themselves.
 */
#include "framework/core/DIB.h"

#include <algorithm>


namespace framework {

namespace {

constexpr std::size_t FileHeaderSize = 14;
constexpr std::size_t InfoHeaderSize = 40;
constexpr std::uint16_t BitmapSignature = 0x4D42;  // "BM"
constexpr std::uint32_t BI_RGB = 0;

std::uint16_t ReadU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t ReadI32(const std::uint8_t* p) { return static_cast<std::int32_t>(ReadU32(p)); }

[[noreturn]] void Invalid(const char* why) {
  throw EInvalidGraphic(std::string("Bitmap image is not valid: ") + why);
}

}  // namespace

EInvalidGraphic::EInvalidGraphic(const std::string& what) : std::runtime_error(what) {}

void TDIB::LoadFromFile(const void* bytes, std::size_t size) {
  const auto* data = static_cast<const std::uint8_t*>(bytes);
  if (data == nullptr || size < FileHeaderSize) Invalid("no file header");
  if (ReadU16(data) != BitmapSignature) Invalid("no BM signature");
  // This offset both ends the info block and starts the pixels. Checking it against the header
  // size and the file size keeps the two subtractions below from wrapping.
  const std::uint32_t offBits = ReadU32(data + 10);
  if (offBits < FileHeaderSize || offBits > size) Invalid("pixel offset outside the file");
  LoadInfo(data + FileHeaderSize, offBits - FileHeaderSize, data + offBits, size - offBits);
}

void TDIB::LoadFromPackedDIB(const void* bytes, std::size_t size) {
  const auto* data = static_cast<const std::uint8_t*>(bytes);
  if (data == nullptr || size < InfoHeaderSize) Invalid("no info header");
  // The pixels follow the header and the palette directly.
  const std::uint32_t headerSize = ReadU32(data);
  const std::uint32_t colorsUsed = ReadU32(data + 32);
  // A count of 0 means the full 256 entries: with a 40-byte header the pixels then start at 40 +
  // 1024 = 1064. The sum is 64 bits wide so that a huge headerSize cannot wrap and slip past the
  // size check.
  const std::uint64_t paletteBytes = 4ull * (colorsUsed == 0 ? PaletteSize : colorsUsed);
  const std::uint64_t infoSize = std::uint64_t{headerSize} + paletteBytes;
  if (headerSize < InfoHeaderSize || colorsUsed > PaletteSize || infoSize > size) {
    Invalid("header or palette outside the data");
  }
  LoadInfo(data, static_cast<std::size_t>(infoSize), data + infoSize,
           size - static_cast<std::size_t>(infoSize));
}

void TDIB::LoadInfo(const std::uint8_t* info, std::size_t infoSize, const std::uint8_t* pixels,
                    std::size_t pixelSize) {
  if (infoSize < InfoHeaderSize) Invalid("info header cut short");
  TBitmapInfoHeader header;
  header.biSize = ReadU32(info + 0);
  header.biWidth = ReadI32(info + 4);
  header.biHeight = ReadI32(info + 8);
  header.biPlanes = ReadU16(info + 12);
  header.biBitCount = ReadU16(info + 14);
  header.biCompression = ReadU32(info + 16);
  header.biSizeImage = ReadU32(info + 20);
  header.biXPelsPerMeter = ReadI32(info + 24);
  header.biYPelsPerMeter = ReadI32(info + 28);
  header.biClrUsed = ReadU32(info + 32);
  header.biClrImportant = ReadU32(info + 36);

  // Keeps infoSize - biSize in the palette check from wrapping. A header longer than 40 bytes is
  // accepted, and its extra bytes are skipped.
  if (header.biSize < InfoHeaderSize || header.biSize > infoSize) Invalid("bad header size");
  if (header.biWidth <= 0) Invalid("width not positive");
  if (header.biHeight <= 0) Invalid("not a bottom-up bitmap");
  if (header.biPlanes != 1) Invalid("planes not 1");
  if (header.biBitCount != 8) Invalid("not 8 bits per pixel");
  if (header.biCompression != BI_RGB) Invalid("compressed");
  if (header.biClrUsed > PaletteSize) Invalid("more than 256 colours");

  const std::size_t colors = header.biClrUsed == 0 ? PaletteSize : header.biClrUsed;
  if (infoSize - header.biSize < 4 * colors) Invalid("palette cut short");

  // Stored rows are padded to a multiple of 4 bytes: a width of 5 gives (5 + 3) & ~3 = 8. The
  // 64-bit product cannot overflow with 32-bit sizes.
  const std::uint64_t stride = (static_cast<std::uint64_t>(header.biWidth) + 3) & ~std::uint64_t{3};
  const std::uint64_t imageBytes = stride * static_cast<std::uint64_t>(header.biHeight);
  if (imageBytes > pixelSize) Invalid("pixels cut short");

  // Entries beyond the stored colours stay zero, so every pixel value from 0 to 255 has an entry.
  TPalette palette{};
  const std::uint8_t* entry = info + header.biSize;
  for (std::size_t i = 0; i < colors; ++i, entry += 4) {
    palette[i] = TRGBQuad{entry[0], entry[1], entry[2], entry[3]};
  }
  std::vector<std::uint8_t> bits(pixels, pixels + imageBytes);

  // Nothing below can throw: the picture changes all at once or not at all.
  header_ = header;
  palette_ = palette;
  bits_ = std::move(bits);
  width_ = header.biWidth;
  height_ = header.biHeight;
  stride_ = static_cast<std::size_t>(stride);
}

std::uint8_t TDIB::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) throw std::out_of_range("TDIB::Pixel");
  // The top displayed row is stored last: with a height of 4, y = 0 reads stored row 3.
  const std::size_t storedRow = static_cast<std::size_t>(height_ - 1 - y);
  return bits_[storedRow * stride_ + static_cast<std::size_t>(x)];
}

namespace {

// Scales an 8-bit level to the width of the mask and moves it into place. For mask 0xF800 the
// shift is 11 and top is 31, so level 128 gives (128 * 31 + 127) / 255 = 16, placed as 0x8000.
std::uint32_t PackChannel(std::uint8_t level, std::uint32_t mask) {
  // The shift loop below needs at least one set bit to stop.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  const std::uint64_t top = mask >> shift;  // 2^bits - 1 for a contiguous mask
  const std::uint64_t scaled = (level * top + 127) / 255;
  return static_cast<std::uint32_t>(scaled << shift) & mask;
}

}  // namespace

void WriteTexels(const TDIB& picture, const TTexelFormat& format, void* texels,
                 std::ptrdiff_t pitch, int width, int height) {
  // Clipping to both sizes keeps reads inside the picture and writes within the caller's width and
  // height.
  const int w = std::min(width, picture.Width());
  const int h = std::min(height, picture.Height());
  const std::size_t bytesPerTexel = format.bitCount / 8;
  if (w <= 0 || h <= 0 || bytesPerTexel == 0 || bytesPerTexel > 4) return;

  // One texel value per palette index, worked out once for the picture.
  std::array<std::uint32_t, TDIB::PaletteSize> texelOf{};
  for (int i = 0; i < TDIB::PaletteSize; ++i) {
    if (format.palettized) {
      texelOf[i] = static_cast<std::uint32_t>(i);
    } else {
      const TRGBQuad& c = picture.Palette()[i];
      texelOf[i] = PackChannel(c.rgbRed, format.redMask) |
                   PackChannel(c.rgbGreen, format.greenMask) |
                   PackChannel(c.rgbBlue, format.blueMask) | format.alphaMask;
    }
  }

  auto* base = static_cast<std::uint8_t*>(texels);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* source = picture.Bits().data() +
                                 static_cast<std::size_t>(picture.Height() - 1 - y) *
                                     picture.RowStride();
    // The pitch is in bytes and may be larger than the texels need; the bytes after the last texel
    // are left alone.
    std::uint8_t* row = base + y * pitch;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t value = texelOf[source[x]];
      for (std::size_t b = 0; b < bytesPerTexel; ++b) {
        // The lowest byte goes first: a 16-bit texel of 0x8000 is written as 00, then 80.
        row[x * bytesPerTexel + b] = static_cast<std::uint8_t>(value >> (8 * b));
      }
    }
  }
}

}  // namespace framework
