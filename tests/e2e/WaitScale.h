#pragma once

// The sanitizer builds run the program several times slower than the plain one,
// so every wait for it is stretched by this factor (set by the build). A wait is
// a bound, never a measure: a program that hangs still fails, only later.
constexpr int kWaitScale = KESTRIN_WAIT_SCALE;

constexpr int Scaled(int milliseconds) {
    return milliseconds * kWaitScale;
}
