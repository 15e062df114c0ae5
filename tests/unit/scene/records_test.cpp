/*
 * Pins down the records handed to the device, bit by bit, together with the small colour and maths
 * helpers that fill them. Most checks turn both sides into 32-bit words, read at byte offsets or
 * from a float's bits, so a swapped field, a gap or a wrong last bit shows. Layout tests use
 * distinct or garbage values; colour and maths tests compare with a table or with separately
 * computed results. The tests share no state and can run in any order.
 */
#include "scene/Records.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "scene/SceneStorage.h"

namespace {

using namespace scene;

// The 32-bit word at byte offset `offset` of a record, as the device reads it.
template <typename Record>
std::uint32_t WordAt(const Record& record, std::size_t offset) {
  std::uint32_t word = 0;
  // Copying the bytes avoids reading a float through an integer pointer, which would be undefined.
  // The offset plus 4 must stay within the record.
  std::memcpy(&word, reinterpret_cast<const unsigned char*>(&record) + offset, sizeof word);
  return word;
}

// Comparing bits tells 0.0f from -0.0f, which == treats as equal.
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

TEST(RecordsLayout, ArraysArePackedWithoutGaps) {
  EXPECT_EQ(sizeof(TSkyVertices), 1300u * 32u);
  EXPECT_EQ(sizeof(TTerrainVertices), 4096u * 32u);
  EXPECT_EQ(sizeof(TTerrainIndices), 23814u * 2u);
  // Static because of their size: 131072 and 41600 bytes are a lot for a stack.
  static TTerrainVertices terrain;
  static TSkyVertices sky;
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(&terrain[1]) -
                reinterpret_cast<const unsigned char*>(&terrain[0]),
            32);
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(&sky[1299]) -
                reinterpret_cast<const unsigned char*>(&sky[0]),
            1299 * 32);
}

// Each constructor puts its arguments into the words the vertex formats
// name, in order: distinct values make any swap or gap show.
TEST(RecordsLayout, ConstructorsFillTheWordsInFormatOrder) {
  const D3DVERTEX v = MakeVertex(MakeVector(1, 2, 3), MakeVector(4, 5, 6), 7, 8);
  for (int word = 0; word < 8; ++word) {
    // Word n must hold n + 1: word 3, at byte 12, holds 4, the first component of the second
    // vector.
    EXPECT_EQ(WordAt(v, 4 * word), Bits(static_cast<float>(word + 1))) << "D3DVERTEX word " << word;
  }

  const D3DLVERTEX l = MakeLVertex(MakeVector(1, 2, 3), 0x11223344u, 0x55667788u, 7, 8);
  // The fourth word is reserved and has no argument of its own, so 0 is expected there.
  const std::uint32_t expected[] = {Bits(1), Bits(2), Bits(3), 0u, 0x11223344u, 0x55667788u,
                                    Bits(7), Bits(8)};
  for (int word = 0; word < 8; ++word) {
    EXPECT_EQ(WordAt(l, 4 * word), expected[word]) << "D3DLVERTEX word " << word;
  }

  D3DMATRIX m{};
  m._12 = 12;
  m._21 = 21;
  m._41 = 41;
  m._44 = 44;
  // Rows follow one another, four floats each: row r, column c lies at 4 * (4 * (r - 1) + c - 1),
  // so _21 is at 16 and _41 at 48.
  EXPECT_EQ(WordAt(m, 4), Bits(12));
  EXPECT_EQ(WordAt(m, 16), Bits(21));
  EXPECT_EQ(WordAt(m, 48), Bits(41));
  EXPECT_EQ(WordAt(m, 60), Bits(44));
  EXPECT_EQ(sizeof(D3DCOLORVALUE), 16u);
  EXPECT_EQ(sizeof(D3DVECTOR), 12u);
}

TEST(RecordsLayout, MakeLVertexClearsTheReservedWordOverGarbage) {
  static TSkyVertices sky;
  // Static storage starts as zeros, which would hide a reserved word that is never written.
  std::memset(sky, 0xCD, sizeof sky);
  for (D3DLVERTEX& v : sky) v = MakeLVertex(MakeVector(-1, 0.5f, 9), 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 2);
  for (const D3DLVERTEX& v : sky) {
    EXPECT_EQ(WordAt(v, 12), 0u);
    EXPECT_EQ(v.color, 0xFFFFFFFFu);
    EXPECT_EQ(v.tv, 2.0f);
  }
}

TEST(RecordsColor, ColorToRGBAPacksAlphaRedGreenBlue) {
  struct Case {
    // The low and third bytes change places and alpha goes on top: 0x00332211 with alpha 0x44
    // becomes 0x44112233.
    TColor color;
    std::uint8_t alpha;
    D3DCOLOR expected;
  };
  const Case cases[] = {
      {0x00FFFFFFu, 0x00, 0x00FFFFFFu},  // white, transparent: top byte stays 0
      {0x00FFFFFFu, 0xFF, 0xFFFFFFFFu},
      {0x00000000u, 0xFF, 0xFF000000u},
      {0x000000FFu, 0x00, 0x00FF0000u},  // red is the colour's low byte
      {0x0000FF00u, 0x00, 0x0000FF00u},
      {0x00FF0000u, 0x00, 0x000000FFu},  // blue is the colour's third byte
      {0x00332211u, 0x44, 0x44112233u},
      {0xAB332211u, 0x00, 0x00112233u},  // the colour's top byte is ignored
      {0xFF000000u, 0x80, 0x80000000u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColorToRGBA(c.color, c.alpha), c.expected)
        << std::hex << "colour 0x" << c.color << " alpha 0x" << int{c.alpha};
  }
}

TEST(RecordsMath, SinCosRoundsTheWideResultsOfOneFloatAngle) {
  // The bit patterns fix the exact floats, with no decimal conversion in between.
  const float angles[] = {0.0f, std::bit_cast<float>(0x3E00ADFDu), std::bit_cast<float>(0x3E80ADFDu),
                          25 * std::bit_cast<float>(0x3E00ADFDu), -1.5f, 6.2831855f};
  for (const float a : angles) {
    const TSinCos sc = SinCos(a);
    // The reference widens the same float angle and rounds only the result, so a single extra
    // rounding in SinCos can show.
    EXPECT_EQ(Bits(sc.sin), Bits(static_cast<float>(std::sin(static_cast<long double>(a))))) << a;
    EXPECT_EQ(Bits(sc.cos), Bits(static_cast<float>(std::cos(static_cast<long double>(a))))) << a;
  }
  EXPECT_EQ(Bits(SinCos(0.0f).sin), Bits(0.0f));
  EXPECT_EQ(SinCos(0.0f).cos, 1.0f);
}

TEST(RecordsMath, VectorScaleScalesEachComponent) {
  const D3DVECTOR v = VectorScale(MakeVector(1, -2, 3), 0.5f);
  EXPECT_EQ(v.x, 0.5f);
  EXPECT_EQ(v.y, -1.0f);
  EXPECT_EQ(v.z, 1.5f);
}

}  // namespace
