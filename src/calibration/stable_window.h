#pragma once

#include <cstddef>
#include <deque>

namespace tqm {

// The last `size` readings and whether they have settled: their spread (largest minus
// smallest) within `spread`. Readings are in tenths of a degree, as the module gives them.
class StableWindow {
  public:
    StableWindow(std::size_t size, int spreadTenths) : size_(size), spread_(spreadTenths) {}

    void Add(int tenths);
    void Clear() { readings_.clear(); }
    bool Full() const { return readings_.size() >= size_; }
    bool Stable() const { return Full() && Spread() <= spread_; }
    int Spread() const;
    // Mean of the window in degrees.
    double MeanC() const;
    std::size_t Count() const { return readings_.size(); }
    const std::deque<int>& Readings() const { return readings_; }

  private:
    std::size_t size_;
    int spread_;
    std::deque<int> readings_;
};

}  // namespace tqm
