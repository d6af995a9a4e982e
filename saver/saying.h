// A saying: its text and the person it is attributed to, both CP932 byte strings.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tolvani {

struct Saying {
  std::string text;
  std::string person;
  bool operator==(const Saying&) const = default;
};

// One constant entry of a built-in table.
struct SayingRef {
  std::string_view text;
  std::string_view person;
};

constexpr int kTableSize = 100;
constexpr int kTableCount = 5;
// Indices from here on are the light-hearted entries that serious mode leaves out.
constexpr int kSeriousLimit = 86;

using SayingTable = std::array<SayingRef, kTableSize>;
using SayingTables = std::array<SayingTable, kTableCount>;

// The five built-in tables, tables[0] being table 1.
const SayingTables& builtInSayings();

}  // namespace tolvani
