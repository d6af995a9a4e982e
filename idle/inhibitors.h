// The inhibitors held through org.freedesktop.ScreenSaver where the watcher serves it: one
// cookie each, kept by the bus name of whoever asked, so that a program that ends without
// UnInhibit (a crash) releases its inhibitors with it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace tolvani {

class InhibitorList {
 public:
  // A new inhibitor of owner; its cookie, never 0.
  uint32_t add(const std::string& owner);
  // Releases the inhibitor of the cookie; false when no inhibitor has it.
  bool remove(uint32_t cookie);
  // Releases every inhibitor of an owner that has left the bus.
  void removeOwner(const std::string& owner);
  bool empty() const { return owners_.empty(); }

 private:
  std::map<uint32_t, std::string> owners_;
  uint32_t next_ = 1;
};

}  // namespace tolvani
