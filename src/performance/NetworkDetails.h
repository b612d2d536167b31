#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace kestrin {

// One adapter's line of the network details table, from its last tick.
struct NetworkDetail {
    QString name;         // the interface
    QString description;  // the adapter's model
    double sentBytesPerSecond = 0.0;
    double receivedBytesPerSecond = 0.0;
    std::optional<std::uint64_t> linkBitsPerSecond;
    QString ipv4;
    QString ipv6;
};

// The table's column titles and one line's cells, in the same order.
QStringList NetworkDetailTitles();
QStringList NetworkDetailCells(const NetworkDetail& detail);

}  // namespace kestrin
