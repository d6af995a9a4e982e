#include "platform/auth/secret_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace tolvani {
namespace {

std::size_t pageSize() {
  const long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? std::size_t(page) : 4096;
}

std::size_t mappedSize() {
  const std::size_t page = pageSize();
  return (SecretBuffer::kCapacity + 1 + page - 1) / page * page;
}

char noSpace[1] = {};

}  // namespace

SecretBuffer::SecretBuffer() : bytes_(noSpace) {
  // Zeroed by the kernel; a page no other data shares, so locking it locks nothing else.
  void* page =
      ::mmap(nullptr, mappedSize(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return;
  // Either may fail (a limit of locked memory): the buffer is still wiped, only less kept.
  ::mlock(page, mappedSize());
  ::madvise(page, mappedSize(), MADV_DONTDUMP);
  bytes_ = static_cast<char*>(page);
  capacity_ = kCapacity;
}

SecretBuffer::~SecretBuffer() {
  clear();
  if (bytes_ != noSpace) ::munmap(bytes_, mappedSize());
}

void wipeMemory(void* data, std::size_t size) {
  if (data && size) explicit_bzero(data, size);
}

bool SecretBuffer::append(char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  char encoded[4];
  std::size_t n = 0;
  if (c < 0x80) {
    encoded[n++] = char(c);
  } else if (c < 0x800) {
    encoded[n++] = char(0xC0 | (c >> 6));
    encoded[n++] = char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    encoded[n++] = char(0xE0 | (c >> 12));
    encoded[n++] = char(0x80 | ((c >> 6) & 0x3F));
    encoded[n++] = char(0x80 | (c & 0x3F));
  } else {
    encoded[n++] = char(0xF0 | (c >> 18));
    encoded[n++] = char(0x80 | ((c >> 12) & 0x3F));
    encoded[n++] = char(0x80 | ((c >> 6) & 0x3F));
    encoded[n++] = char(0x80 | (c & 0x3F));
  }
  const bool fits = size_ + n <= capacity_;
  if (fits) {
    std::memcpy(bytes_ + size_, encoded, n);
    size_ += n;
  }
  wipeMemory(encoded, sizeof encoded);
  return fits;
}

bool SecretBuffer::appendBytes(const char* bytes, std::size_t count) {
  if (count > capacity_ - size_) return false;
  std::memcpy(bytes_ + size_, bytes, count);
  size_ += count;
  return true;
}

void SecretBuffer::removeLast() {
  // Continuation bytes are 10xxxxxx; the character starts at the first byte that is not one.
  while (size_ > 0) {
    const unsigned char b = static_cast<unsigned char>(bytes_[--size_]);
    bytes_[size_] = 0;
    if ((b & 0xC0) != 0x80) break;
  }
}

void SecretBuffer::clear() {
  if (capacity_) wipeMemory(bytes_, capacity_ + 1);
  size_ = 0;
}

std::size_t SecretBuffer::characters() const {
  std::size_t n = 0;
  for (std::size_t i = 0; i < size_; ++i) {
    if ((static_cast<unsigned char>(bytes_[i]) & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace tolvani
