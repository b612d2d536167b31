#include "procinfo/SparseCells.h"

namespace kestrin {

const QString& SparseCells::Get(int column) const {
    static const QString kEmpty;
    if (!(m_filled >> column & 1))
        return kEmpty;
    return m_texts[Slot(column)];
}

bool SparseCells::Set(int column, const QString& text) {
    const std::uint64_t bit = std::uint64_t{1} << column;
    const std::size_t slot = Slot(column);
    if (m_filled & bit) {
        QString& cell = m_texts[slot];
        if (cell == text)
            return false;
        if (text.isEmpty()) {
            m_texts.erase(m_texts.begin() + static_cast<std::ptrdiff_t>(slot));
            m_filled &= ~bit;
        } else {
            cell = text;
        }
        return true;
    }
    if (text.isEmpty())
        return false;
    // A row is filled with about a dozen texts at once; one allocation for them.
    if (m_texts.empty())
        m_texts.reserve(12);
    m_texts.insert(m_texts.begin() + static_cast<std::ptrdiff_t>(slot), text);
    m_filled |= bit;
    return true;
}

}  // namespace kestrin
