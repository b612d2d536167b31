#pragma once

#include <QString>

#include "settings/SettingsRecord.h"

namespace kestrin {

constexpr std::size_t kSettingsHeaderSize = 34;
constexpr std::size_t kSettingsFileSize = kSettingsHeaderSize + SettingsRecord::kSize;
inline constexpr char kSettingsFileName[] = "Kestrin.cfg";

// The values a record holds before anything is read.
void PresetSettings(SettingsRecord& record);

// The values used when there is no file at all.
void ApplyDefaultSettings(SettingsRecord& record);

// Reads the file over the record: the header is skipped unchecked and up to
// 836 bytes replace the record's leading bytes. False when the file cannot
// be opened; the record is then untouched.
bool ReadSettingsFile(const QString& path, SettingsRecord& record);

// Writes header and record through a temporary file renamed over the old
// one, so a failed save never leaves a damaged file. False on failure.
bool WriteSettingsFile(const QString& path, const SettingsRecord& record);

// Brings values that the program cannot use back into range. A record that
// the program wrote itself is left as it is.
void CleanSettings(SettingsRecord& record);

// The whole load: preset, read or defaults, first columns marked shown, clean.
void LoadSettingsRecord(const QString& path, SettingsRecord& record);

}  // namespace kestrin
