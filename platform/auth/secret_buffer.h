// A password in memory that the program itself controls: UTF-8 in one fixed buffer that never
// moves or grows (so no stale copies are left behind by reallocation), overwritten with zeros
// whenever a character goes and when the buffer goes. The buffer is a page of its own, locked
// in memory (never swapped) and left out of core files.
#pragma once

#include <cstddef>

namespace tolvani {

class SecretBuffer {
 public:
  // Bytes of UTF-8; a password longer than this is not taken.
  static constexpr std::size_t kCapacity = 512;

  SecretBuffer();
  ~SecretBuffer();
  SecretBuffer(const SecretBuffer&) = delete;
  SecretBuffer& operator=(const SecretBuffer&) = delete;

  // Appends one Unicode code point; false (and nothing changes) when it does not fit or is
  // not a character.
  bool append(char32_t codePoint);
  // Appends bytes as they come (the password on the check's pipe); false, and nothing
  // changes, when they do not fit.
  bool appendBytes(const char* bytes, std::size_t count);
  // Removes the last character, zeroing its bytes.
  void removeLast();
  // Zeroes every byte.
  void clear();

  // The password NUL-terminated; valid until the buffer changes.
  const char* data() const { return bytes_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Characters, not bytes: what the field draws as dots.
  std::size_t characters() const;

 private:
  // kCapacity + 1 zeroed bytes; without a page to hold them, an empty text that takes
  // nothing.
  char* bytes_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// Overwrites memory in a way the compiler may not remove.
void wipeMemory(void* data, std::size_t size);

}  // namespace tolvani
