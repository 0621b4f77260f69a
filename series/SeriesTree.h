// The storage under a Series: samples in time order in fixed chunks, with a
// tree of summaries over blocks of them, so that a stretch of any length is
// summed up from O(log N) tree nodes and at most two partial blocks. The
// chart asks for one stretch per pixel column; its cost thus depends on the
// number of columns, not on the number of samples.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "SeriesSample.h"

namespace series_tree {

// One probe over a stretch of cycles.
struct ProbeSummary {
    std::uint32_t answered = 0;
    std::uint32_t lost = 0;
    float minMs = std::numeric_limits<float>::infinity();  // of the answered ones
    float maxMs = -std::numeric_limits<float>::infinity();

    void Add(bool isAnswered, float ms) {
        if (!isAnswered) {
            ++lost;
            return;
        }
        ++answered;
        minMs = std::min(minMs, ms);
        maxMs = std::max(maxMs, ms);
    }
    void Merge(const ProbeSummary& other) {
        answered += other.answered;
        lost += other.lost;
        minMs = std::min(minMs, other.minMs);
        maxMs = std::max(maxMs, other.maxMs);
    }
};

// A stretch of cycles: 56 bytes.
struct RangeSummary {
    std::uint32_t cycles = 0;
    std::uint32_t gaps = 0;  // cycles with a gap before them
    ProbeSummary echo;
    ProbeSummary controller;
    ProbeSummary gateway;  // only the cycles that sent an echo to a gateway

    void Merge(const RangeSummary& other) {
        cycles += other.cycles;
        gaps += other.gaps;
        echo.Merge(other.echo);
        controller.Merge(other.controller);
        gateway.Merge(other.gateway);
    }
    static RangeSummary Of(const Sample& sample) {
        RangeSummary summary;
        summary.cycles = 1;
        summary.gaps = sample.gapBefore != Gap::None ? 1 : 0;
        summary.echo.Add(sample.Answered(Probe::Echo), sample.echoMs);
        summary.controller.Add(sample.Answered(Probe::Controller), sample.controllerMs);
        if (sample.Measured(Probe::Gateway))
            summary.gateway.Add(sample.Answered(Probe::Gateway), sample.gatewayMs);
        return summary;
    }
};

// Past the span kept sample by sample: one leaf per minute of the timeline.
struct MinuteLeaf {
    std::int64_t startMs = 0;  // the minute's start on the timeline
    RangeSummary summary;
};

inline std::int64_t TimeOf(const Sample& sample) {
    return sample.timeMs;
}
inline RangeSummary SummaryOf(const Sample& sample) {
    return RangeSummary::Of(sample);
}
inline std::int64_t TimeOf(const MinuteLeaf& leaf) {
    return leaf.startMs;
}
inline RangeSummary SummaryOf(const MinuteLeaf& leaf) {
    return leaf.summary;
}

// A sequence that grows at the back and shrinks at the front in fixed
// chunks: no doubling of a vector's capacity, no copy when it grows, and a
// known size in memory. A new chunk is left unwritten and its elements made
// as they are appended: the pages of a chunk are touched only as it fills,
// not all at once for each series that has just begun.
template <typename T, std::size_t kChunk>
class ChunkedStore {
    static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>,
                  "chunks are freed without destroying their elements");

  public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const T& operator[](std::size_t index) const {
        const std::size_t at = front_ + index;
        return chunks_[at / kChunk]->items[at % kChunk];
    }
    T& operator[](std::size_t index) {
        const std::size_t at = front_ + index;
        return chunks_[at / kChunk]->items[at % kChunk];
    }
    T& back() { return (*this)[size_ - 1]; }
    const T& back() const { return (*this)[size_ - 1]; }

    void push_back(const T& value) {
        const std::size_t at = front_ + size_;
        if (at / kChunk == chunks_.size()) chunks_.push_back(std::make_unique<Chunk>());
        std::construct_at(&chunks_[at / kChunk]->items[at % kChunk], value);
        ++size_;
    }
    void pop_front(std::size_t count) {
        count = std::min(count, size_);
        front_ += count;
        size_ -= count;
        if (size_ == 0) {
            clear();
            return;
        }
        const std::size_t spent = front_ / kChunk;
        if (spent == 0) return;
        chunks_.erase(chunks_.begin(), chunks_.begin() + static_cast<std::ptrdiff_t>(spent));
        front_ -= spent * kChunk;
    }
    void clear() {
        chunks_.clear();
        chunks_.shrink_to_fit();
        front_ = 0;
        size_ = 0;
    }
    std::size_t MemoryBytes() const {
        return chunks_.size() * sizeof(Chunk) + chunks_.capacity() * sizeof(chunks_[0]);
    }

  private:
    // Storage for kChunk elements, none of them made yet.
    struct Chunk {
        Chunk() {}
        union {
            T items[kChunk];
        };
    };
    std::vector<std::unique_ptr<Chunk>> chunks_;
    std::size_t front_ = 0;  // index of the first element in the first chunk
    std::size_t size_ = 0;
};

// Leaves in time order (TimeOf never decreases) with the summaries of
// blocks of kBlock leaves, and above them a binary tree: level L node k sums
// blocks [k·2^L, (k+1)·2^L). Blocks are numbered from the first leaf ever
// appended, so dropping old leaves (whole blocks) drops tree nodes at the
// front and changes no other node: a node that still covers dropped blocks
// is never used again, as a range of leaves held never contains it whole.
// Appending updates one node per level.
template <typename Leaf, std::size_t kChunk>
class SummaryTier {
  public:
    // A pixel column of a day at 1 s holds 86 samples: in blocks of 32,
    // most of them are summed from nodes. (Smaller blocks cost more memory
    // per sample than they save in drawing.)
    static constexpr std::size_t kBlock = 32;

    std::size_t size() const { return leaves_.size(); }
    bool empty() const { return leaves_.empty(); }
    const Leaf& operator[](std::size_t index) const { return leaves_[index]; }
    const Leaf& back() const { return leaves_.back(); }

    void Append(const Leaf& leaf) {
        leaves_.push_back(leaf);
        Spread(dropped_ + leaves_.size() - 1, SummaryOf(leaf));
    }
    // The last leaf takes in more cycles (a minute still filling).
    void ExtendBack(const RangeSummary& more) {
        leaves_.back().summary.Merge(more);
        Spread(dropped_ + leaves_.size() - 1, more);
    }
    // Drops the first leaves, as many whole blocks as count holds; returns
    // how many were dropped (a multiple of kBlock).
    std::size_t PopFront(std::size_t count) {
        count = std::min(count, leaves_.size()) / kBlock * kBlock;
        leaves_.pop_front(count);
        dropped_ += count;
        const std::size_t firstBlock = dropped_ / kBlock;
        for (std::size_t level = 0; level < levels_.size(); ++level) {
            Level& nodes = levels_[level];
            const std::size_t keepFrom = firstBlock >> level;
            if (keepFrom > nodes.first) {
                nodes.nodes.pop_front(std::min(keepFrom - nodes.first, nodes.nodes.size()));
                nodes.first = keepFrom;
            }
        }
        return count;
    }
    void Clear() {
        leaves_.clear();
        levels_.clear();
        levels_.shrink_to_fit();
        dropped_ = 0;
    }

    // The first leaf whose time is at least timeMs; size() when none is.
    std::size_t LowerBound(std::int64_t timeMs, std::size_t from = 0) const {
        std::size_t low = from;
        std::size_t high = leaves_.size();
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (TimeOf(leaves_[middle]) < timeMs)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }

    // The leaves [first, last).
    RangeSummary Range(std::size_t first, std::size_t last) const {
        RangeSummary sum;
        last = std::min(last, leaves_.size());
        if (first >= last) return sum;
        // Whole blocks by their numbers since the first leaf ever.
        std::size_t blockFirst = (dropped_ + first + kBlock - 1) / kBlock;
        std::size_t blockLast = (dropped_ + last) / kBlock;
        if (blockFirst >= blockLast) {
            for (std::size_t i = first; i < last; ++i) sum.Merge(SummaryOf(leaves_[i]));
            return sum;
        }
        for (std::size_t i = first; i < blockFirst * kBlock - dropped_; ++i)
            sum.Merge(SummaryOf(leaves_[i]));
        for (std::size_t i = blockLast * kBlock - dropped_; i < last; ++i)
            sum.Merge(SummaryOf(leaves_[i]));
        // Every node taken lies wholly inside [blockFirst, blockLast).
        for (std::size_t level = 0; blockFirst < blockLast; ++level) {
            const Level& nodes = levels_[level];
            if (blockFirst & 1) sum.Merge(nodes.nodes[blockFirst++ - nodes.first]);
            if (blockLast & 1) sum.Merge(nodes.nodes[--blockLast - nodes.first]);
            blockFirst >>= 1;
            blockLast >>= 1;
        }
        return sum;
    }

    std::size_t MemoryBytes() const {
        std::size_t bytes = leaves_.MemoryBytes() + levels_.capacity() * sizeof(Level);
        for (const Level& level : levels_) bytes += level.nodes.MemoryBytes();
        return bytes;
    }

  private:
    struct Level {
        std::size_t first = 0;  // the number of the first node held
        ChunkedStore<RangeSummary, 64> nodes;
    };

    // A leaf's summary into its block and every node above it. leaf: its
    // number since the first leaf ever.
    void Spread(std::size_t leaf, const RangeSummary& summary) {
        std::size_t node = leaf / kBlock;
        if (levels_.empty()) levels_.emplace_back();
        for (std::size_t level = 0;; ++level) {
            Level& nodes = levels_[level];
            const std::size_t held = node - nodes.first;
            if (held == nodes.nodes.size())
                nodes.nodes.push_back(summary);
            else
                nodes.nodes[held].Merge(summary);
            if (level + 1 < levels_.size()) {
                node >>= 1;
                continue;
            }
            if (node == 0) break;
            // This level has just reached its second node: the level above
            // begins with their sum (a first node already dropped is left
            // out; the node above covers dropped blocks then and is never
            // used).
            RangeSummary top;
            for (std::size_t i = 0; i < nodes.nodes.size(); ++i) top.Merge(nodes.nodes[i]);
            Level above;
            above.nodes.push_back(top);
            levels_.push_back(std::move(above));
            break;
        }
    }

    ChunkedStore<Leaf, kChunk> leaves_;
    std::vector<Level> levels_;
    std::size_t dropped_ = 0;  // leaves dropped at the front, whole blocks
};

}  // namespace series_tree
