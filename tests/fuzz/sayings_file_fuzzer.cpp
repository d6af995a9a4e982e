// The sayings file reader on arbitrary bytes, and the writer's round trip: what the writer
// makes of a list reads back as that list with its empty entries left out.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sayings_file/user_sayings.h"

namespace tolvani {
namespace {

// The list without its empty entries, in order: what a file written from it holds.
UserSayingList compacted(const UserSayingList& list, int& count) {
  UserSayingList out;
  count = 0;
  for (std::size_t i = 0; i < std::size_t(kMaxUserSayings); ++i) {
    if (list.texts[i].empty() && list.persons[i].empty()) continue;
    out.texts[std::size_t(count)] = list.texts[i];
    out.persons[std::size_t(count)] = list.persons[i];
    ++count;
  }
  return out;
}

void checkRoundTrip(const UserSayingList& list) {
  int expectedCount = 0;
  const UserSayingList expected = compacted(list, expectedCount);
  UserSayingList back;
  if (readUserSayings(writeUserSayings(list), back) != expectedCount || !(back == expected)) {
    std::abort();
  }
}

// The same for a file in either encoding, written back in the format it was read in.
void checkEncodedRoundTrip(std::string_view bytes) {
  UserSayingList list;
  SayingsFileFormat format;
  readSayingsFile(bytes, list, &format);
  int expectedCount = 0;
  const UserSayingList expected = compacted(list, expectedCount);
  const std::string written = writeSayingsFile(list, format);
  // CP932 bytes that happen to be valid UTF-8 as well read back as UTF-8: the rule that tells
  // the encodings apart cannot know, and Japanese text in CP932 practically never is.
  if (!format.utf8 && isUtf8SayingsFile(written)) return;
  UserSayingList back;
  if (readSayingsFile(written, back) != expectedCount || !(back == expected)) {
    std::abort();
  }
}

// A list made straight from the bytes: 0x1E separates the fields, saying and person in turn.
// Line ends and the end-of-file byte cannot stand inside an entry, so they are left out.
UserSayingList listFromFields(std::string_view bytes) {
  UserSayingList list;
  std::size_t field = 0;
  for (char b : bytes) {
    if (b == '\x1E') {
      if (++field == 2 * std::size_t(kMaxUserSayings)) break;
      continue;
    }
    if (b == '\n' || b == '\x1A') continue;
    (field % 2 == 0 ? list.texts : list.persons)[field / 2].push_back(b);
  }
  return list;
}

}  // namespace
}  // namespace tolvani

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvani;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  UserSayingList list;
  const int count = readUserSayings(bytes, list);
  if (count < 0 || count > kMaxUserSayings) std::abort();
  // What the reader gives, the bytes left after the last line end included, writes and
  // reads back whole.
  checkRoundTrip(list);
  checkRoundTrip(listFromFields(bytes));
  checkEncodedRoundTrip(bytes);
  return 0;
}
