#pragma once

namespace kestrin {

// A device figure sampled once per tick: a busy percentage or a rate in
// bytes per second between the last two collections.
class PerformanceCounter {
public:
    virtual ~PerformanceCounter() = default;
    virtual void Collect() = 0;
    virtual double Value() const = 0;
};

}  // namespace kestrin
