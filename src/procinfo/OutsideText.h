#pragma once

#include <QString>
#include <string>

namespace kestrin {

// Text a process, a window or a file chooses for itself, as Kestrin shows it: decoded
// from UTF-8, with the controls that reorder or hide text (bidi embeddings, overrides,
// isolates and marks) written out as "<U+202E>", so "gpj.exe" reversed by an override
// cannot pass for "exe.jpg" in a list, a question or copied text.
QString OutsideText(const std::string& utf8);
QString OutsideText(const QString& text);

}  // namespace kestrin
