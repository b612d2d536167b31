#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace kestrin {

class CWaveBox;
class CInfoBox;

enum PerformanceItemKind : std::uint8_t {
    PIK_CPU = 0,
    PIK_MEMORY = 1,
    PIK_DISK = 2,
    PIK_NETWORK = 3,
};

// The record behind one row of the Performance item list and its page.
// The panel owns it; the widgets it points at are the panel's children.
struct PerformanceItem {
    CWaveBox* pGraph = nullptr;
    CInfoBox* pInfo = nullptr;
    QWidget* pExtra = nullptr;  // disk: transfer-rate graph; memory: composition bar
    PerformanceItemKind kind = PIK_CPU;
    // Disk: its mount points, blank-separated; network: the interface name.
    QString strInstance;
    QString strScaleLabel;
    std::int32_t nIndex = -1;
    double fScale = 0.0;  // bytes per second at the top of a rate graph
    // A rate graph's samples in bytes per second (disk: read and write; network:
    // received and sent), slot 60 the newest; the graph draws them against fScale.
    std::vector<float> rates;
    std::vector<float> secondRates;
    std::string strDevice;   // kernel name of the disk or interface: its counters' key
    bool bWireless = false;  // a Wi-Fi adapter
};

}  // namespace kestrin
