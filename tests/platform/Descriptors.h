#pragma once

#include <cstdint>

namespace kestrin::platform::test {

// While it lives, the test program's open-file limit is so low that the reserve kept
// for the rest of a program leaves no descriptor for any process.
class ScarceDescriptors {
public:
    ScarceDescriptors();
    ~ScarceDescriptors();
    ScarceDescriptors(const ScarceDescriptors&) = delete;
    ScarceDescriptors& operator=(const ScarceDescriptors&) = delete;

private:
    std::uint64_t m_saved = 0;
};

// How many of the test program's descriptors are bound to process `pid`.
int PidfdsOf(std::uint32_t pid);

}  // namespace kestrin::platform::test
