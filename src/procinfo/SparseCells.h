#pragma once

#include <QString>
#include <bit>
#include <cstdint>
#include <vector>

namespace kestrin {

// The texts of one row's columns, holding only those that are not empty. A row
// shows a handful of its 33 columns, and an empty string would still take 24
// bytes in every row of every process. Up to 64 columns.
class SparseCells {
public:
    static constexpr int kMaxColumns = 64;

    // The column's text; an empty one when none was set.
    const QString& Get(int column) const;
    // True when the text changed. Setting an empty text frees its room.
    bool Set(int column, const QString& text);

private:
    // Position of the column's text among the filled ones (those of lower columns).
    std::size_t Slot(int column) const {
        const std::uint64_t below = (std::uint64_t{1} << column) - 1;
        return static_cast<std::size_t>(std::popcount(m_filled & below));
    }

    std::uint64_t m_filled = 0;    // bit n: column n has a text
    std::vector<QString> m_texts;  // of the filled columns, in column order
};

}  // namespace kestrin
