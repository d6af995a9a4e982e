// Each value of the profile section Config, declared once: its key and field, the default of
// each of the four readers, the range the settings dialog writes, and the option of -root that
// replaces it for one run. The readers, the writer, the dialog, the -root options, --help and
// the test of XScreenSaver's config file all read this table.
#pragma once

#include <QString>
#include <array>
#include <climits>
#include <string_view>

#include "settings/settings.h"

namespace tolvani {

// The four readers, each with its own moment of reading and its own defaults.
enum class Reader { Saver, DisplayFont, Dialog, Preview };
inline constexpr int kReaderCount = 4;

// A reader's default for an integer that the reader does not read.
inline constexpr int kNotRead = INT_MIN;

// How -root replaces a value: "-NAME N" within the range; "-NAME" for 1 and "-no-NAME" for 0;
// or "-NAME T" with T one of the choices or its number.
enum class OptionKind { None, Number, Switch, Choice };

// The choices of -transition, in the order of the erase transitions (emode 0 to 8).
inline constexpr const char* kTransitionNames[] = {
    "vertical-stripes",
    "horizontal-stripes",
    "diagonal-stripes",
    "circle",
    "fade",
    "vertical-scroll",
    "horizontal-scroll",
    "twist",
    "random",
};

struct SettingEntry {
  const char* key;
  int Settings::*number;    // the field of an integer value; null for a text
  QString Settings::*text;  // the field of a text value; null for an integer
  // By Reader. Integers: kNotRead where the reader does not read the value. Texts (UTF-8):
  // null where it does not; "~/" stands for the home folder.
  std::array<int, kReaderCount> numberDefaults;
  std::array<const char*, kReaderCount> textDefaults;
  // What the dialog writes (integers); also the range of the -root option.
  int low;
  int high;
  // The dialog writes the value after OK only when it was changed in that run (the slider).
  bool writtenOnlyWhenChosen;
  OptionKind option;
  const char* optionName;  // without the dash; null when there is no option
  const char* const* choices;

  constexpr bool readBy(Reader r) const {
    return number ? numberDefaults[int(r)] != kNotRead : textDefaults[int(r)] != nullptr;
  }
};

// Rows of the table.
namespace row {
constexpr SettingEntry integer(const char* key, int Settings::*field,
                               std::array<int, kReaderCount> defaults, int low, int high,
                               OptionKind option = OptionKind::None,
                               const char* optionName = nullptr,
                               const char* const* choices = nullptr) {
  return {key, field, nullptr, defaults, {}, low, high, false, option, optionName, choices};
}
constexpr SettingEntry text(const char* key, QString Settings::*field,
                            std::array<const char*, kReaderCount> defaults) {
  return {key,
          nullptr,
          field,
          {kNotRead, kNotRead, kNotRead, kNotRead},
          defaults,
          0,
          0,
          false,
          OptionKind::None,
          nullptr,
          nullptr};
}
constexpr SettingEntry writtenOnlyWhenChosen(SettingEntry s) {
  s.writtenOnlyWhenChosen = true;
  return s;
}
}  // namespace row

// In the dialog's order of reading and writing; each reader reads its values in this order.
// Defaults by reader: saver window, display font, settings dialog, preview.
inline constexpr SettingEntry kSettingTable[] = {
    // clang-format off
    row::integer("number", &Settings::number,
        {7, kNotRead, 7, kNotRead}, 1, 100, OptionKind::Number, "number"),
    row::writtenOnlyWhenChosen(row::integer("speed", &Settings::speed,
        {100, kNotRead, 100, kNotRead}, 1, 301, OptionKind::Number, "speed")),
    row::integer("fontsize", &Settings::fontsize,
        {kNotRead, 12, 12, 16}, 8, 72, OptionKind::Number, "fontsize"),
    // The preview's face is "ＭＳ　明朝", with a full-width space between the words.
    row::text("fontname", &Settings::fontname,
        {nullptr, "System", "System", "ＭＳ\u3000明朝"}),
    row::text("ref", &Settings::ref,
        {"~/tolvani.txt", nullptr, "~/tolvani.txt", nullptr}),
    // Weights other than 400 and 700 read and write back unchanged.
    row::integer("bold", &Settings::bold,
        {kNotRead, 400, 400, 400}, 400, 700),
    row::integer("italic", &Settings::italic,
        {kNotRead, 0, 0, 0}, 0, 1),
    row::integer("serious", &Settings::serious,
        {0, kNotRead, 0, kNotRead}, 0, 1, OptionKind::Switch, "serious"),
    row::integer("original", &Settings::original,
        {0, kNotRead, 0, kNotRead}, 0, 1, OptionKind::Switch, "original"),
    row::integer("relief", &Settings::relief,
        {1, kNotRead, 1, kNotRead}, 0, 1, OptionKind::Switch, "relief"),
    row::integer("emode", &Settings::emode,
        {0, kNotRead, 0, kNotRead}, 0, 8, OptionKind::Choice, "transition", kTransitionNames),
    // clang-format on
};

// The row of a key; the key must be in the table (checked at compile time where constant).
constexpr const SettingEntry& settingEntry(std::string_view key) {
  for (const SettingEntry& s : kSettingTable) {
    if (key == s.key) return s;
  }
  throw "no such setting";
}

// A reader's text default, with "~/" resolved to the home folder.
QString textDefault(const SettingEntry& entry, Reader reader);

// The values that reader reads, each with the reader's default; the other fields keep the
// record's initial values.
Settings readSettings(const SettingsStore& store, Reader reader);

}  // namespace tolvani
