#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "performance/PerformanceCounter.h"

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
    // Disk: busy time, read and write rates; network: received and sent rates.
    std::unique_ptr<PerformanceCounter> pCounter1;
    std::unique_ptr<PerformanceCounter> pCounter2;
    std::unique_ptr<PerformanceCounter> pCounter3;
    PerformanceItemKind kind = PIK_CPU;
    QString strInstance;
    QString strScaleLabel;
    std::int32_t nIndex = -1;
    float fScale = 0.0f;  // bytes per second at the top of a rate graph
};

}  // namespace kestrin
