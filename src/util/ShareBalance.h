#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tival {

// Shares of a piece of work split anew every frame over a few threads,
// moved from frame to frame towards every thread taking as long as the
// others: each thread reports how long its part took (or how long it took
// together with work of its own the others do not share), and the next
// frame a thread that took longer than the mean gets a smaller share, one
// that took less a larger one. A share moves by a tenth at most per frame,
// so one slow moment moves the shares little. Where the shares are cut must
// not change the result, only who does what.
class ShareBalance {
 public:
  // `parts` equal shares (the times forgotten) when the count changes.
  void setParts(int parts) {
    if (static_cast<int>(times_.size()) == parts) return;
    edges_.resize(static_cast<std::size_t>(parts) + 1);
    for (int p = 0; p <= parts; ++p) edges_[static_cast<std::size_t>(p)] = static_cast<double>(p) / parts;
    times_.assign(static_cast<std::size_t>(parts), 0);
  }
  int parts() const { return static_cast<int>(times_.size()); }

  // Part `part`'s share of `count` items this frame: from .. to − 1. The
  // shares cover every item once, in order.
  std::pair<std::size_t, std::size_t> range(std::size_t count, int part) const {
    const auto p = static_cast<std::size_t>(part);
    const auto at = [count](double edge) { return static_cast<std::size_t>(static_cast<double>(count) * edge); };
    return {p == 0 ? 0 : at(edges_[p]), p + 1 == times_.size() ? count : at(edges_[p + 1])};
  }

  // What part `part` took this frame (any unit), from its own thread.
  void setTime(int part, std::int64_t time) { times_[static_cast<std::size_t>(part)] = time; }
  void addTime(int part, std::int64_t time) { times_[static_cast<std::size_t>(part)] += time; }

  // Once every part has reported: the shares for the next frame.
  void rebalance() {
    const std::size_t parts = times_.size();
    if (parts < 2) return;
    double mean = 0;
    for (const std::int64_t t : times_) mean += static_cast<double>(t);
    mean /= static_cast<double>(parts);
    if (!(mean > 0)) return;
    shares_.resize(parts);
    double total = 0;
    for (std::size_t p = 0; p < parts; ++p) {
      const double factor = std::clamp(1.0 + GAIN * (mean - static_cast<double>(times_[p])) / mean, 0.9, 1.1);
      shares_[p] = std::max(MIN_SHARE, (edges_[p + 1] - edges_[p]) * factor);
      total += shares_[p];
    }
    double edge = 0;
    for (std::size_t p = 0; p < parts; ++p) {
      edges_[p] = edge;
      edge += shares_[p] / total;
    }
    edges_[parts] = 1.0;
  }

 private:
  // How far the shares move towards an even finish each frame, and the
  // smallest share a part takes.
  static constexpr double GAIN = 0.5;
  static constexpr double MIN_SHARE = 0.05;
  std::vector<double> edges_;  // where each part's share starts, as a part of the whole; the last 1
  std::vector<std::int64_t> times_;
  std::vector<double> shares_;  // scratch, kept so that rebalancing does not allocate
};

}  // namespace tival
