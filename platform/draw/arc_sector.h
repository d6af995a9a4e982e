// The geometry of an arc: the angles of its rays and the part of each row of pixels that a
// sector between two rays holds.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace tolvani {

// Angle of the ray from the centre through a point, anticlockwise on screen from the right.
inline double rayAngle(double cx, double cy, double x, double y) {
  return std::atan2(cy - y, x - cx);
}

// Brings an angle difference into [0, 2π).
inline double normalised(double angle) {
  constexpr double kTurn = 2 * std::numbers::pi;
  angle = std::fmod(angle, kTurn);
  return angle < 0 ? angle + kTurn : angle;
}

// The angles of a sector, as the part of a row of pixels that it holds. A ray at angle θ
// meets the row yy (measured upward from the centre) at dx = yy·cot θ, so an interval of
// angles within one half-plane is an interval of cot θ, scaled by yy on every row.
class Sector {
 public:
  Sector(double start, double sweep) : start_(normalised(start)), sweep_(sweep) {
    constexpr double kPi = std::numbers::pi;
    const double end = start_ + sweep_;
    const double pieces[2][2] = {{start_, std::min(end, 2 * kPi)}, {0, end - 2 * kPi}};
    for (const auto& piece : pieces) {
      if (piece[1] < piece[0]) continue;
      // Above the centre θ runs over [0, π] and cot θ falls from +∞ to −∞; below it θ runs
      // over [π, 2π] and cot θ falls the same way.
      addHalf(upper_, std::max(piece[0], 0.0), std::min(piece[1], kPi), 0, kPi);
      addHalf(lower_, std::max(piece[0], kPi), std::min(piece[1], 2 * kPi), kPi, 2 * kPi);
    }
  }

  bool contains(double angle) const { return normalised(angle - start_) <= sweep_; }

  // The intervals of dx that the sector holds on row yy (yy ≠ 0).
  template <typename Visit>
  void forRow(double yy, Visit visit) const {
    const std::vector<Interval>& half = yy > 0 ? upper_ : lower_;
    for (const Interval& c : half) {
      // dx = yy·cot θ; for yy < 0 the order of the ends swaps.
      const double a = yy * c.low;
      const double b = yy * c.high;
      visit(std::min(a, b), std::max(a, b));
    }
  }

 private:
  struct Interval {
    double low, high;  // of cot θ
  };

  static void addHalf(std::vector<Interval>& half, double from, double to, double halfStart,
                      double halfEnd) {
    if (from > to) return;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    auto cot = [&](double angle) {
      if (angle <= halfStart) return kInf;
      if (angle >= halfEnd) return -kInf;
      return std::cos(angle) / std::sin(angle);
    };
    half.push_back({cot(to), cot(from)});
  }

  double start_;
  double sweep_;
  std::vector<Interval> upper_;
  std::vector<Interval> lower_;
};

// The first integer above low and the last below high, held within ±limit.
inline int firstAbove(double low, int limit) {
  return int(std::clamp(std::floor(low) + 1, -double(limit), double(limit)));
}
inline int lastBelow(double high, int limit) {
  return int(std::clamp(std::ceil(high) - 1, -double(limit), double(limit)));
}

}  // namespace tolvani
