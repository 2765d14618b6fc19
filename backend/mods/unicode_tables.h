#pragma once

#include <span>

namespace velmora::unicode_tables {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

struct LowerCasePair {
  char32_t from;
  char32_t to;
};

// Sorted, non-overlapping ranges of the general categories Lu Ll Lt Lm Lo Nl.
std::span<const CodePointRange> letters();
// Sorted ranges of Mn Mc Nd Pc: what an identifier may hold after its first character besides letters.
std::span<const CodePointRange> identifier_parts();
// Sorted ranges of Zs.
std::span<const CodePointRange> space_separators();
// The simple lower-case mapping, sorted by `from`.
std::span<const LowerCasePair> lower_case();

}  // namespace velmora::unicode_tables
