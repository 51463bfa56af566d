/*
 * Tests the code-page layer. It covers conversion between the single-byte 852 text the runtime
 * stores and UTF-8, Windows-1250 and the CWI printer codes. It also covers case mapping, Hungarian
 * collation weights and comparison, and the _852 literals built at compile time. Most tests pair
 * UTF-8 input with expected bytes. Several walk all 256 byte values to prove a mapping is
 * one-to-one or round-trips. Characters a target cannot hold are expected to become '?' or an
 * ASCII look-alike, never an error.
 */
#include "runtime/core/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace rt::cp {
namespace {

using namespace rt::literals;

// Builds count consecutive byte values from first, e.g. (0x80, 16) gives the first row of the high
// half.
std::string byteString(int first, int count) {
  std::string s;
  for (int c = first; c < first + count; ++c) s += static_cast<char>(c);
  return s;
}

// Bytes 0x80-0xFF of 852, sixteen to a row, as the terminal shows them.
const char* const kHighRows[8] = {
    "ÇüéâäůćçłëŐőîŹÄĆ", "ÉĹĺôöĽľŚśÖÜŤťŁ×č", "áíóúĄąŽžĘę¬źČş«»", "░▒▓│┤ÁÂĚŞ╣║╗╝Żż┐",
    "└┴┬├─┼Ăă╚╔╩╦╠═╬¤", "đĐĎËďŇÍÎě┘┌█▄ŢŮ▀", "ÓßÔŃńňŠšŔÚŕŰýÝţ´", "\u00AD˝˛ˇ˘§÷¸°¨˙űŘř■\u00A0",
};

// Both directions are checked row by row, and a failure message names the row's first byte in hex.
TEST(CodePageUnicode, HighHalfMatchesTheCodePage) {
  for (int row = 0; row < 8; ++row) {
    const std::string bytes = byteString(0x80 + 16 * row, 16);
    EXPECT_EQ(toUtf8(bytes), kHighRows[row]) << "row " << std::hex << 0x80 + 16 * row;
    EXPECT_EQ(fromUtf8(kHighRows[row]), bytes) << "row " << std::hex << 0x80 + 16 * row;
  }
}

// Every byte must map to its own code point and back. Bytes below 0x80, controls included, map to
// themselves, and the set catches two bytes sharing a code point. The whole byte range must then
// survive a trip through UTF-8.
TEST(CodePageUnicode, EveryByteRoundTripsThroughItsOwnCodePoint) {
  std::set<char32_t> seen;
  for (int c = 0; c < 256; ++c) {
    const auto b = static_cast<unsigned char>(c);
    const char32_t u = toUnicode(b);
    if (c < 0x80) {
      EXPECT_EQ(u, static_cast<char32_t>(c)) << c;  // controls and DEL stay
    }
    EXPECT_EQ(fromUnicode(u), b) << c;
    EXPECT_TRUE(seen.insert(u).second) << "two bytes share U+" << std::hex << uint32_t{u};
  }
  const std::string all = byteString(0, 256);
  EXPECT_EQ(fromUtf8(toUtf8(all)), all);
}

// Characters outside 852 become '?'. Malformed UTF-8 gives one '?' per bad spot: an overlong
// two-byte slash gives two, a surrogate three, a truncated sequence before a plain byte one mark
// plus the byte. A valid four-byte character outside 852 gives one.
TEST(CodePageUnicode, FromUtf8ReplacesWhatItCannotMap) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Kilépés", "Kil\x82p\x82s"},
      {"őrző ŰR", "\x8Br\x7A\x8B \xEBR"},
      {"€ 5", "? 5"},                // not in 852
      {"õ û", "? ?"},                // Latin-1 look-alikes of ő ű are not guessed
      {"😀x", "?x"},                  // four-byte sequence
      {"\xC3", "?"},                 // truncated at the end
      {"\xE2\x94x", "?x"},           // truncated before a plain byte: one mark per bad spot
      {"\xC0\xAF", "??"},            // overlong slash
      {"\xE0\x80\xAF", "???"},       // overlong slash, three bytes
      {"\xED\xA0\x80", "???"},       // surrogate
      {"\xF4\x90\x80\x80", "????"},  // above U+10FFFF
      {"\x80\xBF", "??"},            // lone continuation bytes
      {"\xFE\xFF", "??"},
  };
  for (const auto& c : cases) EXPECT_EQ(fromUtf8(c.in), c.out) << c.in;
  // An embedded NUL passes through, so conversion goes by the view's length, not a terminator.
  EXPECT_EQ(fromUtf8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
}

// to1250 takes 852 bytes; Hungarian and other Central European letters and common signs must land
// on their Windows-1250 codes, while CR, LF and 0x1A pass unchanged.
TEST(CodePage1250, HungarianLettersAndSignsKeepTheirMeaning) {
  struct Case {
    const char* utf8;
    const char* w1250;
  } cases[] = {
      {"ÁÉÍÓÖŐÚÜŰ", "\xC1\xC9\xCD\xD3\xD6\xD5\xDA\xDC\xDB"},
      {"áéíóöőúüű", "\xE1\xE9\xED\xF3\xF6\xF5\xFA\xFC\xFB"},
      {"ŠšŽžŤťŹź", "\x8A\x9A\x8E\x9E\x8D\x9D\x8F\x9F"},
      {"§°×÷¤", "\xA7\xB0\xD7\xF7\xA4"},
      {"Kovács Ödön\r\n\x1A",
       "Kov\xE1"
       "cs \xD6"
       "d\xF6n\r\n\x1A"},
  };
  for (const auto& c : cases) EXPECT_EQ(to1250(fromUtf8(c.utf8)), c.w1250) << c.utf8;
}

// Box-drawing and shade characters have no 1250 form, so they become ASCII: corners and junctions
// '+', single lines '-' and '|', double horizontals '=', and every block or shade '#'.
TEST(CodePage1250, BoxCharactersGetAsciiStandIns) {
  struct Case {
    const char* utf8;
    const char* w1250;
  } cases[] = {
      {"─═", "-="},
      {"┌─┬─┐", "+-+-+"},
      {"│ ├─┼─┤ │", "| +-+-+ |"},
      {"└─┴─┘", "+-+-+"},
      {"╔═╦═╗║╠═╬═╣║╚═╩═╝", "+=+=+|+=+=+|+=+=+"},
      {"░▒▓█▄▀■", "#######"},
  };
  for (const auto& c : cases) EXPECT_EQ(to1250(fromUtf8(c.utf8)), c.w1250) << c.utf8;
}

// Each byte converts to exactly one byte; characters in U+2500..U+25FF (box drawing, blocks,
// shapes) must come out as ASCII, and every other byte must convert back to itself.
TEST(CodePage1250, EveryNonBoxCharacterComesBack) {
  for (int c = 0; c < 256; ++c) {
    const std::string b(1, static_cast<char>(c));
    const std::string w = to1250(b);
    ASSERT_EQ(w.size(), 1u);
    const char32_t u = toUnicode(static_cast<unsigned char>(c));
    if (u >= 0x2500 && u <= 0x25FF) {
      EXPECT_LT(static_cast<unsigned char>(w[0]), 0x80) << c;
    } else {
      EXPECT_EQ(from1250(w), b) << c;
    }
  }
}

// Reading 1250 text maps typographic quotes and dashes to ASCII, bytes 1250 leaves undefined to
// '?', and signs 852 lacks to ASCII look-alikes.
TEST(CodePage1250, ReadingWindowsText) {
  struct Case {
    const char* w1250;
    const char* utf8;
  } cases[] = {
      {"\xC1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p", "Árvíztűrő tükörfúrógép"},
      {"\x84id\xE9zet\x94 \x93x\x94", "\"idézet\" \"x\""},
      {"1\x96"
       "2\x97"
       "3",
       "1-2-3"},
      {"\x80 100", "E 100"},
      {"\x81\x83\x88\x90\x98", "?????"},  // bytes 1250 leaves undefined
      {"\xA9\xAE\xB1\x85", "CR+."},
  };
  for (const auto& c : cases) EXPECT_EQ(toUtf8(from1250(c.w1250)), c.utf8) << c.w1250;
}

// toCwi rewrites only the eight letters listed, Ú and Í falling back to plain U and I; other
// letters, escape sequences and line ends pass as they are.
TEST(CodePageCwi, PrinterConversionReplacesTheEightLetters) {
  // Á ő Ő ű Ű Ú Ó Í and what the printer gets for them.
  EXPECT_EQ(toCwi(fromUtf8("ÁőŐűŰÚÓÍ")), "\x8F\x94\x99\x81\x9A\x55\xA2\x49");
  const Bytes same = fromUtf8("áéíóöúüÉÖÜ AZ az 09\x1B@\r\n");
  EXPECT_EQ(toCwi(same), same);
}

// cwiTo852 maps CWI-2 letter codes back to 852 letters.
TEST(CodePageCwi, Cwi2CodesBecome852) {
  EXPECT_EQ(cwiTo852("\x8F\x8D\x95\x93\xA7\x97\x96\x98"), fromUtf8("ÁÍÓőŐÚűŰ"));
  // Codes CWI-2 shares with 852 (ö Ö ü Ü é á í ó ú É) and control bytes pass.
  const std::string same = "\x94\x99\x81\x9A\x82\xA0\xA1\xA2\xA3\x90\x1B\x0F\r\n";
  EXPECT_EQ(cwiTo852(same), same);
}

// Every case pair of 852, small letter first.
const char* const kCasePairs[] = {
    "aA", "zZ", "áÁ", "äÄ", "âÂ", "ăĂ", "ąĄ", "çÇ", "ćĆ", "čČ", "ďĎ", "đĐ", "éÉ", "ëË",
    "ěĚ", "ęĘ", "íÍ", "îÎ", "ĺĹ", "ľĽ", "łŁ", "ńŃ", "ňŇ", "óÓ", "öÖ", "őŐ", "ôÔ", "ŕŔ",
    "řŘ", "śŚ", "šŠ", "şŞ", "ťŤ", "ţŢ", "úÚ", "üÜ", "űŰ", "ůŮ", "ýÝ", "źŹ", "żŻ", "žŽ",
};

// For each pair, both directions must map, each mapping must leave an already-converted letter
// alone, and the classifiers must agree with the letter's case.
TEST(CodePageCase, EveryLetterPair) {
  for (const char* pair : kCasePairs) {
    const Bytes b = fromUtf8(pair);
    ASSERT_EQ(b.size(), 2u) << pair;
    const auto small = static_cast<unsigned char>(b[0]), capital = static_cast<unsigned char>(b[1]);
    EXPECT_EQ(upper(small), capital) << pair;
    EXPECT_EQ(lower(capital), small) << pair;
    EXPECT_EQ(upper(capital), capital) << pair;
    EXPECT_EQ(lower(small), small) << pair;
    EXPECT_TRUE(isAlpha(small) && isAlpha(capital)) << pair;
    EXPECT_TRUE(isLower(small) && !isUpper(small)) << pair;
    EXPECT_TRUE(isUpper(capital) && !isLower(capital)) << pair;
  }
}

// Digits, punctuation, signs, box characters, the two special blanks and NUL are no letters, and
// case mapping leaves them untouched.
TEST(CodePageCase, NonLettersAreLeftAlone) {
  const Bytes signs = fromUtf8("09 .-/@[`{~×÷¤§°´˝¬«»─═│┼░█■\u00A0\u00AD") + std::string(1, '\0');
  for (char ch : signs) {
    const auto c = static_cast<unsigned char>(ch);
    EXPECT_EQ(upper(c), c) << int{c};
    EXPECT_EQ(lower(c), c) << int{c};
    EXPECT_FALSE(isAlpha(c) || isUpper(c) || isLower(c)) << int{c};
  }
  // ß is a small letter with no capital, so upper returns it unchanged.
  const auto sharpS = static_cast<unsigned char>(fromUtf8("ß")[0]);
  EXPECT_TRUE(isAlpha(sharpS) && isLower(sharpS));
  EXPECT_EQ(upper(sharpS), sharpS);  // 852 has no capital
}

TEST(CodePageCase, WholeStrings) {
  EXPECT_EQ(upper(fromUtf8("Árvíztűrő tükörfúrógép 12")), fromUtf8("ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP 12"));
  EXPECT_EQ(lower(fromUtf8("ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP ─")), fromUtf8("árvíztűrő tükörfúrógép ─"));
}

// weight gives each byte its collation rank; along each chain the ranks must rise strictly, so
// Hungarian letters keep alphabet order and foreign accented letters sit right after their base.
TEST(CodePageCollation, WeightsRiseAlongEachChain) {
  const char* const chains[] = {
      "AÁÄBCDEÉFGHIÍJKLMNOÓÖŐPQRSTUÚÜŰVWXYZ",
      "aáäbcdeéfghiíjklmnoóöőpqrstuúüűvwxyz",
      // control < blank < punctuation < digit < capital < small < other signs
      "\x1F \x21~09AŽaž×─■",
      // letters Hungarian does not use follow those of their base
      "AÁÄÂĂĄB",
      "OÓÖŐÔP",
      "UÚÜŰŮV",
      "SŚŠŞT",
      "sśšşßt",
      "ZŹŻŽa",
      "zźżž×",
  };
  for (const char* chain : chains) {
    const Bytes b = fromUtf8(chain);
    for (size_t i = 1; i < b.size(); ++i)
      EXPECT_LT(weight(b[i - 1]), weight(b[i])) << chain << " at " << i;
  }
  // All 256 weights are distinct, so two different bytes never compare equal.
  std::set<int> weights;
  for (int c = 0; c < 256; ++c) weights.insert(weight(static_cast<unsigned char>(c)));
  EXPECT_EQ(weights.size(), 256u);  // no two bytes collate equal
}

// Names are upper-cased before sorting, so case does not decide order. Accented vowels follow
// their base ("Ács" after "Abonyi"), and a blank sorts before a hyphen ("Kiss Ödön" before
// "Kiss-Nagy").
TEST(CodePageCollation, NamesSortInHungarianOrder) {
  std::vector<std::string> names = {
      "Zoltán", "Üveges", "Őri",   "Óvári",    "Ödön",  "Oláh",    "Ádám",      "Ács",
      "Abonyi", "Ábel",   "Utas",  "Úri",      "Szabó", "Sárközi", "Bodnár",    "Éva",
      "Erdős",  "Ecsedi", "Ilona", "Íjgyártó", "kiss",  "Kis",     "Kiss Ödön", "Kiss-Nagy"};
  const std::vector<std::string> expected = {
      "Abonyi", "Ábel",     "Ács",     "Ádám",  "Bodnár",    "Ecsedi",    "Erdős",  "Éva",
      "Ilona",  "Íjgyártó", "Kis",     "kiss",  "Kiss Ödön", "Kiss-Nagy", "Oláh",   "Óvári",
      "Ödön",   "Őri",      "Sárközi", "Szabó", "Utas",      "Úri",       "Üveges", "Zoltán"};
  std::vector<Bytes> keys;
  for (const auto& n : names) keys.push_back(upper(fromUtf8(n)));
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Bytes& a, const Bytes& b) { return compare(a, b) < 0; });
  std::vector<std::string> sorted;
  for (const auto& k : keys) sorted.push_back(toUtf8(k));
  std::vector<std::string> expectedKeys;
  for (const auto& n : expected) expectedKeys.push_back(toUtf8(upper(fromUtf8(n))));
  EXPECT_EQ(sorted, expectedKeys);
}

// compare ranks by weight, not raw byte value. Padding blanks sort below letters ("KISS" before
// "KISSNÉ"), digits before letters, capitals before small letters, and a prefix before its
// extension. Each pair is checked both ways for antisymmetry.
TEST(CodePageCollation, PaddedKeysAndLengths) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"KISS      ", "KISSNÉ    ", -1},
      {"NAGY KOVÁCS", "NAGY-KOVÁCS", -1},
      {"NAGY-KOVÁCS", "NAGYA", -1},
      {"007KOVÁCS", "010ABONYI", -1},
      {"ÁBEL", "B", -1},  // 0xB5 is above 'B' as a byte, below it as a letter
      {"AB", "ABC", -1},
      {"", "", 0},
      {"ŐRI", "ŐRI", 0},
      {"Z", "a", -1},
  };
  auto sign = [](int x) { return (x > 0) - (x < 0); };
  for (const auto& c : cases) {
    const Bytes a = fromUtf8(c.a), b = fromUtf8(c.b);
    EXPECT_EQ(sign(compare(a, b)), c.sign) << c.a << " / " << c.b;
    EXPECT_EQ(sign(compare(b, a)), -c.sign) << c.b << " / " << c.a;
  }
}

// compareN over n bytes must agree in sign with the first differing weight. The fixed seed makes
// the 20000 random pairs reproducible. Three rounds in four change one byte of b, which may still
// leave the keys equal.
TEST(CodePageCollation, CompareNAgreesWithBytewiseWeights) {
  // Keys that differ at every position of a word and across word boundaries.
  std::mt19937 rng(852);
  for (int round = 0; round < 20000; ++round) {
    const size_t n = rng() % 40;
    std::string a(n, ' ');
    for (auto& ch : a) ch = static_cast<char>(rng());
    std::string b = a;
    if (n && rng() % 4) b[rng() % n] = static_cast<char>(rng());
    int expected = 0;
    for (size_t i = 0; i < n && !expected; ++i) expected = int{weight(a[i])} - int{weight(b[i])};
    const int got = compareN(a.data(), b.data(), n);
    ASSERT_EQ((got > 0) - (got < 0), (expected > 0) - (expected < 0)) << "n=" << n;
  }
}

// static_assert proves _852sv converts at compile time; _852 gives a value usable both as Bytes
// and as a string_view.
TEST(CodePageLiteral, ConvertedWhileCompiling) {
  static_assert("Őri Ű"_852sv == "\x8Ari \xEB");
  static_assert("─═"_852sv == "\xC4\xCD");
  const Bytes b = "Kilépés"_852;
  EXPECT_EQ(b, "Kil\x82p\x82s");
  const std::string_view v = "Kilépés"_852;
  EXPECT_EQ(v, b);
  EXPECT_EQ("ÁÉÍÓÖŐÚÜŰáéíóöőúüű"_852, fromUtf8("ÁÉÍÓÖŐÚÜŰáéíóöőúüű"));
  EXPECT_EQ(b + "!", "Kil\x82p\x82s!");
}

// Each evaluation of the same literal yields the same object, so its address is stable across
// calls.
TEST(CodePageLiteral, OneObjectPerLiteral) {
  auto get = [] { return &"Újra próbálja"_852; };
  EXPECT_EQ(get(), get());
  EXPECT_EQ(*get(), fromUtf8("Újra próbálja"));
}

}  // namespace
}  // namespace rt::cp
