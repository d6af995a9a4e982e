// The random generator of the show: a fixed linear congruential arithmetic, so that a seed
// gives the same sequence on every machine and in every run: values 0 to 32767.
#pragma once

#include <cstdint>

namespace tolvani {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual int rand() = 0;
};

class CrtRandom : public RandomSource {
 public:
  explicit CrtRandom(std::uint32_t seed = 1) : state_(seed) {}
  void srand(std::uint32_t seed) { state_ = seed; }
  int rand() override {
    state_ = state_ * 214013u + 2531011u;
    return int((state_ >> 16) & 0x7FFF);
  }

 private:
  std::uint32_t state_;
};

}  // namespace tolvani
