#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace tival {

// A pool of particle records kept as a structure of arrays: one float column
// per field, so a move step walks a few contiguous arrays instead of chasing
// records around the heap.
//
// Slots [0, length()) are the live records. Slots [length(), length() +
// freeCount()) are retired records kept for reuse (the free list); the free
// list keeps at most maxSize() of them, so a burst does not pin memory after
// the next clear(). Acquiring from the free list and releasing never touch the
// heap; the columns only grow while the pool warms up.
//
// Move-step discipline: walk i from 0; update record i; if it must be retired,
// release(i) and look at slot i again (it now holds the former last record),
// else advance i. Nothing else removes records during a frame.
template <std::size_t FIELD_COUNT>
class ParticlePool {
 public:
  static constexpr std::size_t kFieldCount = FIELD_COUNT;

  // reserveRecords sizes the columns up front (the feature's cap), so even
  // the warm-up does not reallocate in the common case.
  explicit ParticlePool(std::size_t maxSize = 0, std::size_t reserveRecords = 0)
      : maxSize_(maxSize), reserveRecords_(reserveRecords) {
    for (auto& column : columns_) column.reserve(reserveRecords);
  }

  // Makes slot length() live with every field at zero and returns its index.
  std::size_t acquire() {
    const std::size_t slot = activeCount_;
    if (freeCount_ > 0) {
      --freeCount_;
      for (auto& column : columns_) column[slot] = 0.0f;
    } else {
      // A fresh record: the new slot sits right after the live ones (the
      // free list is empty, so the columns end there).
      for (auto& column : columns_) column.push_back(0.0f);
    }
    ++activeCount_;
    return slot;
  }

  // Retires record i: the last live record moves into slot i. Out of range
  // does nothing.
  void release(std::size_t i) {
    if (i >= activeCount_) return;
    const std::size_t last = activeCount_ - 1;
    if (i != last) {
      for (auto& column : columns_) std::swap(column[i], column[last]);
    }
    --activeCount_;
    if (freeCount_ < maxSize_) {
      ++freeCount_;  // slot `last` now holds a free record
    } else {
      // The free list is full: drop the retired record. It sits at the front
      // of the free part, so move the last kept free record into its place.
      const std::size_t end = activeCount_ + 1 + freeCount_;
      for (auto& column : columns_) {
        column[last] = column[end - 1];
        column.pop_back();
      }
    }
  }

  // Retires every live record (the free list keeps up to maxSize of them).
  void clear() {
    freeCount_ = std::min(maxSize_, freeCount_ + activeCount_);
    activeCount_ = 0;
    for (auto& column : columns_) column.resize(freeCount_);
    // Clear is a reset, never a per-frame step: here a burst may give its
    // memory back.
    const std::size_t keep = std::max(freeCount_, reserveRecords_);
    if (!columns_.empty() && columns_[0].capacity() > 2 * keep + 64) {
      for (auto& column : columns_) {
        std::vector<float> fresh;
        fresh.reserve(keep);
        fresh.assign(column.begin(), column.end());
        column.swap(fresh);
      }
    }
  }

  std::size_t length() const { return activeCount_; }
  std::size_t freeCount() const { return freeCount_; }
  std::size_t maxSize() const { return maxSize_; }

  // Column pointers stay valid until the next acquire().
  float* column(std::size_t field) { return columns_[field].data(); }
  const float* column(std::size_t field) const { return columns_[field].data(); }

  float get(std::size_t i, std::size_t field) const { return columns_[field][i]; }
  void set(std::size_t i, std::size_t field, double value) {
    columns_[field][i] = static_cast<float>(value);
  }

 private:
  std::array<std::vector<float>, FIELD_COUNT> columns_;
  std::size_t activeCount_ = 0;
  std::size_t freeCount_ = 0;
  std::size_t maxSize_;
  std::size_t reserveRecords_;
};

// Field indices of the seven pools.
namespace ModuleField {
enum : std::size_t {
  X, Y, VX, VY, BASE_Y, MODULE_INDEX, IS_SWEEP, IS_CANDELABRA, SPAWN_X, RING_INDEX,
  RING_SEGMENT, CANDELABRA_INDEX, COUNT
};
}
namespace PeacockField {
enum : std::size_t { X, Y, PX, PY, VX, VY, LIFE, AGE, A, THICK, NOZZLE, COUNT };
}
namespace HelixField {
enum : std::size_t { X, Y, Z, PX, PY, PZ, VX, VY, VZ, LIFE, AGE, A, THICK, NOZZLE_INDEX, BASE_Y, COUNT };
}
namespace SpoutField {
enum : std::size_t { X, Y, PX, PY, VX, VY, LIFE, AGE, A, THICK, BASE_Y, COUNT };
}
namespace BazookaField {
enum : std::size_t { X, Y, PX, PY, VX, VY, BASE_Y, LIFE, AGE, A, THICK, COUNT };
}
namespace DovesField {
enum : std::size_t {
  X, Y, Z, PX, PY, PZ, VX, VY, VZ, LIFE, AGE, A, THICK, UNIT_INDEX, NOZZLE_INDEX, BASE_Y, COUNT
};
}
namespace CurtainField {
enum : std::size_t { X, Y, VX, VY, IDX, BASE_Y, COUNT };
}

using ModulePool = ParticlePool<ModuleField::COUNT>;
using PeacockPool = ParticlePool<PeacockField::COUNT>;
using HelixPool = ParticlePool<HelixField::COUNT>;
using SpoutPool = ParticlePool<SpoutField::COUNT>;
using BazookaPool = ParticlePool<BazookaField::COUNT>;
using DovesPool = ParticlePool<DovesField::COUNT>;
using CurtainPool = ParticlePool<CurtainField::COUNT>;

}  // namespace tival
