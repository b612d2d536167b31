#pragma once

#include <QString>

namespace kestrin {

// Order of two texts a user reads in a list (names, users, paths): without regard
// to case first, so that the order does not hang on the locale's case rules (the C
// locale puts every capital before "a"); then by the locale, which decides between
// texts that differ only in case. Negative, 0 or positive. Allocates nothing.
int CompareListTexts(const QString& a, const QString& b);

}  // namespace kestrin
