// A list of text lines. It needs no window, so code that only fills or
// reads lines includes this header alone.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class TStringList {
  public:
    int Count() const { return static_cast<int>(lines_.size()); }
    const std::string& operator[](int index) const {
        return lines_.at(static_cast<std::size_t>(index));
    }
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    void Clear() { lines_.clear(); }

  private:
    std::vector<std::string> lines_;
};
