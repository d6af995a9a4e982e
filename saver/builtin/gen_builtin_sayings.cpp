// Build-time converter for the built-in sayings: reads the five UTF-8 tables, checks every
// entry and writes them as constant CP932 data, so that the saver converts nothing at start-up.
//
// Usage: gen_builtin_sayings OUTPUT.cpp TABLE1.txt ... TABLE5.txt
// Table format: one entry per line, "text<TAB>person"; empty lines and lines starting with '#'
// are ignored.
#include <iconv.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kTableCount = 5;
constexpr int kTableSize = 100;
constexpr std::size_t kMaxTextBytes = 100;
constexpr std::size_t kMaxPersonBytes = 22;

struct Entry {
  std::string text;    // CP932
  std::string person;  // CP932
  std::string utf8Text;
};

// Converts the whole of `in`; nothing when iconv cannot (an unmappable or malformed sequence).
std::optional<std::string> convert(const char* to, const char* from, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::cerr << "gen_builtin_sayings: iconv cannot convert " << from << " to " << to << "\n";
    std::exit(1);
  }
  std::string out(in.size() * 4 + 4, '\0');
  char* inPtr = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  bool ok = rc != static_cast<std::size_t>(-1) && inLeft == 0 &&
            iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  // A lenient converter may still map characters to something else; a count of
  // irreversible conversions other than zero means the text did not survive as written.
  if (!ok || rc != 0) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

// CP932 bytes of a UTF-8 field, only when they decode back to exactly the same characters:
// characters such as U+301C encode but come back as another code point.
std::optional<std::string> toCp932(std::string_view utf8) {
  auto cp932 = convert("CP932", "UTF-8", utf8);
  if (!cp932) return std::nullopt;
  auto back = convert("UTF-8", "CP932", *cp932);
  if (!back || *back != utf8) return std::nullopt;
  return cp932;
}

bool isLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Built-in texts are written in full-width characters only: no ASCII, no half-width katakana.
bool isDoubleByteOnly(std::string_view cp932) {
  if (cp932.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < cp932.size(); i += 2) {
    if (!isLeadByte(static_cast<unsigned char>(cp932[i]))) return false;
  }
  return true;
}

bool hasControl(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

[[noreturn]] void fail(const std::string& file, int line, const std::string& message) {
  std::cerr << file;
  if (line > 0) std::cerr << ":" << line;
  std::cerr << ": error: " << message << "\n";
  std::exit(1);
}

std::vector<Entry> readTable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path, 0, "cannot open the table");
  std::vector<Entry> entries;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos) fail(path, lineNo, "no TAB between text and person");
    if (line.find('\t', tab + 1) != std::string::npos) fail(path, lineNo, "more than one TAB");
    std::string utf8Text = line.substr(0, tab);
    std::string utf8Person = line.substr(tab + 1);
    if (utf8Text.empty()) fail(path, lineNo, "empty text");
    if (utf8Person.empty()) fail(path, lineNo, "empty person");

    auto text = toCp932(utf8Text);
    if (!text) fail(path, lineNo, "text does not survive a round trip through CP932");
    auto person = toCp932(utf8Person);
    if (!person) fail(path, lineNo, "person does not survive a round trip through CP932");
    if (!isDoubleByteOnly(*text)) fail(path, lineNo, "text holds a single-byte character");
    if (text->size() > kMaxTextBytes) {
      fail(path, lineNo,
           "text is " + std::to_string(text->size()) + " bytes, more than " +
               std::to_string(kMaxTextBytes));
    }
    if (hasControl(*person)) fail(path, lineNo, "person holds a control character");
    if (person->size() > kMaxPersonBytes) {
      fail(path, lineNo,
           "person is " + std::to_string(person->size()) + " bytes, more than " +
               std::to_string(kMaxPersonBytes));
    }
    entries.push_back({*text, *person, utf8Text});
  }
  if (in.bad()) fail(path, lineNo, "read error");
  if (entries.size() != kTableSize) {
    fail(path, 0,
         "the table holds " + std::to_string(entries.size()) + " entries, not " +
             std::to_string(kTableSize));
  }
  return entries;
}

// Every byte as a hex escape: an escape is then followed only by another backslash or the
// closing quote, never by a character that would extend it.
std::string literal(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
  out += '"';
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 + kTableCount) {
    std::cerr << "usage: gen_builtin_sayings OUTPUT.cpp TABLE1.txt ... TABLE5.txt\n";
    return 2;
  }
  std::array<std::vector<Entry>, kTableCount> tables;
  for (int t = 0; t < kTableCount; ++t) tables[t] = readTable(argv[2 + t]);

  std::ostringstream out;
  out << "// Generated by gen_builtin_sayings from table1.txt ... table5.txt; do not edit.\n"
         "#include \"saver/saying.h\"\n\n"
         "namespace tolvani {\n\n"
         "namespace {\n\n"
         "constexpr SayingTables kBuiltInSayings = {{\n";
  for (int t = 0; t < kTableCount; ++t) {
    out << "    // Table " << t + 1 << "\n    {{\n";
    for (int i = 0; i < kTableSize; ++i) {
      const Entry& e = tables[t][i];
      out << "        // " << i << ": " << e.utf8Text << "\n"
          << "        {" << literal(e.text) << ",\n         " << literal(e.person) << "},\n";
    }
    out << "    }},\n";
  }
  out << "}};\n\n"
         "}  // namespace\n\n"
         "const SayingTables& builtInSayings() { return kBuiltInSayings; }\n\n"
         "}  // namespace tolvani\n";

  // Written in one go, so that a failed run leaves no half file for the build to pick up.
  std::string outPath = argv[1];
  std::string tmpPath = outPath + ".tmp";
  {
    std::ofstream file(tmpPath, std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file.flush()) {
      std::cerr << tmpPath << ": error: cannot write\n";
      return 1;
    }
  }
  if (std::rename(tmpPath.c_str(), outPath.c_str()) != 0) {
    std::cerr << outPath << ": error: cannot write\n";
    return 1;
  }
  return 0;
}
