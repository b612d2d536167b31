#pragma once

#include <memory>

#include "procinfo/ProcessRecord.h"
#include "ui/KestrinEvent.h"

namespace kestrin {

// A process entering or leaving the table. The event shares the record, so
// a removed record lives until every receiver has handled its removal.
class ProcessRecordEvent : public KestrinEvent {
public:
    ProcessRecordEvent(KestrinEventType type, std::shared_ptr<ProcessRecord> record)
        : KestrinEvent(type), m_record(std::move(record)) {}
    const std::shared_ptr<ProcessRecord>& Record() const { return m_record; }

private:
    std::shared_ptr<ProcessRecord> m_record;
};

}  // namespace kestrin
