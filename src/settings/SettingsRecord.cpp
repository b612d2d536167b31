/*
 * Converts a SettingsRecord to and from its 836-byte little-endian image. Walk lists the record's
 * fields in file order, padding and reserved bytes included. It is run either with a Writer, which
 * stores each field's bytes, or with a Reader, which loads them; each keeps a running position
 * into the byte array. Floats travel as their 32-bit pattern, and every other field as an integer
 * of its own size.
 */
#include "settings/SettingsRecord.h"

#include <bit>
#include <cstring>

namespace kestrin {
namespace {

// Moves the record's fields to and from the byte image in one pass; the same
// walk serves both directions so the two can never disagree on an offset.
class Writer {
public:
    explicit Writer(SettingsBytes& bytes) : m_bytes(bytes) {}
    template <typename T>
    void Field(const T& value) {
        // bit_cast keeps the float's exact bit pattern; a plain cast to an integer would convert
        // the number and lose it.
        if constexpr (std::is_same_v<T, float>) {
            Put(std::bit_cast<std::uint32_t>(value), 4);
        } else {
            // A negative int32 sign-extends to 64 bits, but only the low sizeof(T) bytes are
            // written, so -1 becomes FF FF FF FF.
            Put(static_cast<std::uint64_t>(value), sizeof(T));
        }
    }
    template <typename T, std::size_t N>
    void Field(const std::array<T, N>& values) {
        for (const T& v : values)
            Field(v);
    }

private:
    // Least significant byte first: a diskColor of 0x00BBGGRR is stored as RR GG BB 00. The walk's
    // fields add up to exactly kSize bytes, so the position ends at the array's end.
    void Put(std::uint64_t value, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            m_bytes[m_pos++] = (value >> (8 * i)) & 0xFF;
    }
    SettingsBytes& m_bytes;
    std::size_t m_pos = 0;
};

class Reader {
public:
    explicit Reader(const SettingsBytes& bytes) : m_bytes(bytes) {}
    template <typename T>
    void Field(T& value) {
        if constexpr (std::is_same_v<T, float>) {
            value = std::bit_cast<float>(static_cast<std::uint32_t>(Get(4)));
        } else {
            // The cast keeps the low bits, so FF FF FF FF gathered into a uint64 reads back as -1
            // in an int32 field.
            value = static_cast<T>(Get(sizeof(T)));
        }
    }
    template <typename T, std::size_t N>
    void Field(std::array<T, N>& values) {
        for (T& v : values)
            Field(v);
    }

private:
    std::uint64_t Get(std::size_t size) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value |= std::uint64_t{m_bytes[m_pos++]} << (8 * i);
        return value;
    }
    const SettingsBytes& m_bytes;
    std::size_t m_pos = 0;
};

// R deduces as a const record when writing and as a mutable one when reading. Moving or inserting
// a line here shifts the offset of every later field in the file.
template <typename IO, typename R>
void Walk(IO& io, R& r) {
    io.Field(r.windowRect.left);
    io.Field(r.windowRect.top);
    io.Field(r.windowRect.right);
    io.Field(r.windowRect.bottom);
    io.Field(r.selectedTab);
    io.Field(r.pad17);
    // Processes and Users columns share this 24-byte layout. Details columns have their own 8-byte
    // layout and are walked inline below.
    auto column = [&io](auto& c) {
        io.Field(c.width);
        io.Field(c.visible);
        io.Field(c.order5);
        io.Field(c.isResource);
        io.Field(c.totalText);
        io.Field(c.align);
        io.Field(c.pad23);
    };
    for (auto& c : r.processColumns)
        column(c);
    for (auto& c : r.detailsColumns) {
        io.Field(c.width);
        io.Field(c.visible);
        io.Field(c.align);
        io.Field(c.order6);
    }
    for (auto& c : r.userColumns)
        column(c);
    io.Field(r.cpuGraphMode);
    io.Field(r.pad765);
    io.Field(r.alwaysOnTop);
    io.Field(r.showKernelTimes);
    io.Field(r.fullDetails);
    io.Field(r.pad777);
    io.Field(r.updateInterval);
    io.Field(r.showItemGraphs);
    io.Field(r.flatProcessList);
    io.Field(r.hideWhenMinimized);
    io.Field(r.processShares);
    io.Field(r.userShares);
    io.Field(r.detailsSortColumn);
    io.Field(r.detailsSortDescending);
    io.Field(r.reserved791);
    io.Field(r.diskColor);
    io.Field(r.reserved816);
    io.Field(r.networkColor);
    io.Field(r.reserved828);
}

}  // namespace

SettingsBytes SerializeSettings(const SettingsRecord& record) {
    // Starts zeroed. Every byte is then overwritten, because the fields cover the whole array.
    SettingsBytes bytes{};
    Writer writer(bytes);
    Walk(writer, record);
    return bytes;
}

SettingsRecord DeserializeSettings(const SettingsBytes& bytes) {
    SettingsRecord record;
    Reader reader(bytes);
    Walk(reader, record);
    return record;
}

}  // namespace kestrin
