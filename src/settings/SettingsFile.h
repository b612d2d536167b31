#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "settings/SettingsRecord.h"

namespace kestrin {

constexpr std::size_t kSettingsHeaderSize = 34;
constexpr std::size_t kSettingsFileSize = kSettingsHeaderSize + SettingsRecord::kSize;
inline constexpr char kSettingsFileName[] = "Kestrin.cfg";

// The values a record holds before anything is read.
void PresetSettings(SettingsRecord& record);

// The values used when there is no file at all.
void ApplyDefaultSettings(SettingsRecord& record);

// How a settings file was found.
enum class SettingsRead {
    kRead,     // read over the record
    kMissing,  // nothing there: the defaults, saved there later
    kRefused,  // something there that is not read and must not be replaced
};

// Reads the file over the record: the header is skipped unchecked and up to
// 836 bytes replace the record's leading bytes. Only a regular file is read: a
// link, a FIFO, a device or a folder at the path is not opened through. A file
// that is there but cannot be read (its mode, an I/O error) is refused too:
// the user's settings are in it, so it is never replaced. When refused the
// record is untouched and *refusal (when given) says why.
SettingsRead ReadSettingsFile(const QString& path, SettingsRecord& record,
                              QString* refusal = nullptr);

// Writes header and record to a new file renamed over the old one, so a
// failed save never leaves a damaged file; the old file's permissions are
// kept. Refuses to replace anything but a regular file with one name (a
// hard-linked file would silently part from its other names): false, and
// *refusal says why. A save that fails for another reason (a folder that
// cannot be written or is a file, a name too long) says why there too.
bool WriteSettingsFile(const QString& path, const SettingsRecord& record,
                       QString* refusal = nullptr);

// The bytes of the file for the record: header, then record.
std::vector<std::uint8_t> SettingsFileImage(const SettingsRecord& record);

// Brings values that the program cannot use back into range. A record that
// the program wrote itself is left as it is.
void CleanSettings(SettingsRecord& record);

// The whole load: preset, read or defaults, first columns marked shown, clean.
// Returns how the file was found.
SettingsRead LoadSettingsRecord(const QString& path, SettingsRecord& record,
                                QString* refusal = nullptr);

}  // namespace kestrin
