/*
 * Hands out cookies from a counter and keeps each with its owner until the cookie or the owner is
 * released.
 */
#include "idle/inhibitors.h"

#include <iterator>

namespace tolvani {

// Once the counter has wrapped, 0 and cookies still held are skipped.
uint32_t InhibitorList::add(const std::string& owner) {
  while (next_ == 0 || owners_.count(next_)) ++next_;
  owners_[next_] = owner;
  return next_++;
}

bool InhibitorList::remove(uint32_t cookie) { return owners_.erase(cookie) > 0; }

void InhibitorList::removeOwner(const std::string& owner) {
  for (auto it = owners_.begin(); it != owners_.end();) {
    it = it->second == owner ? owners_.erase(it) : std::next(it);
  }
}

}  // namespace tolvani
