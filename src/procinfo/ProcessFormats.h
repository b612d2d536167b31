#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>

#include "platform/ProcessQueries.h"

namespace kestrin {

// An integer with the locale's digit grouping: 1234567 -> "1,234,567".
QString FormatGrouped(double value, const QLocale& locale = QLocale::system());

// CPU percentage rounded to a whole number, at least two digits: "06", "100".
QString FormatCpuPercent(double percent);

// Total CPU time in 100-ns units as h:mm:ss.fff; the fraction never carries
// into the seconds.
QString FormatCpuTime(double totalTime100ns);

// A signed change of a figure: "" when it did not change.
QString FormatDelta(double delta);
QString FormatDeltaKB(double deltaBytes);

// A process's status: "Suspended" when stopped or held by a tracer (it cannot answer
// either), "Not responding" when its windows leave the window manager's ping unanswered,
// else `running`.
QString ProcessStatusText(bool suspended, bool notResponding, const QString& running);

// The file name part of a path: the text after the last separator.
QString GetFileNamePart(const QString& path, QChar separator = QLatin1Char('/'));

// Counter instance name: the name without ".exe", "#n" for the n-th same-named
// process, "Idle" for the idle process.
QString CounterInstanceName(const QString& name, std::int32_t instanceIndex, std::uint32_t pid);

QString PriorityClassName(platform::PriorityClass priority);

}  // namespace kestrin
