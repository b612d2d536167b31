/*
 * Names the hardware behind a sysfs device directory and shortens sysfs paths for display.
 * HardwareModelName first reads the udev database entry under the run directory, keyed from the
 * device's ifindex or dev number. If that gives nothing, it resolves the directory's "device" link
 * and climbs its real parents. At each PCI device it looks the vendor and device ids up in
 * pci.ids; at each USB device it uses the product string, else usb.ids. Any exception on the way
 * yields an empty name.
 */
#include "platform/linux/HardwareNames.h"

#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "platform/linux/TextFile.h"

namespace kestrin::platform {

namespace {

namespace fs = std::filesystem;

std::string ReadTrimmed(const fs::path& file) {
    // Files that cannot be read, or that exceed 4096 bytes, give an empty string.
    const auto contents = text::ReadSmallFile(file.string(), 4096);
    return contents ? std::string(text::Trim(*contents)) : std::string();
}

// "0x1af4" or "1af4" -> "1af4".
std::string HexId(std::string id) {
    if (id.starts_with("0x"))
        id.erase(0, 2);
    // Lowercased so that "0x1AF4" becomes "1af4".
    for (char& c : id)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return id;
}

// Looks a vendor:device pair up in a pci.ids or usb.ids file: vendor lines
// start at the margin, their devices follow indented by one tab.
std::string LookUpIds(const std::string& file, const std::string& vendor,
                      const std::string& device) {
    std::ifstream in(file);
    std::string line;
    bool inVendor = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // Device lines only follow their vendor line, so the first margin line after the matching
        // vendor ends the search with nothing found.
        if (line[0] != '\t') {
            if (inVendor)
                return {};
            inVendor = line.starts_with(vendor + "  ");
            continue;
        }
        // line[1] != '\t' skips two-tab subsystem lines. For device "1000", the line "\t1000
        // Virtio network device" matches at offset 1, and substr(4 + 3) drops the tab, the id and
        // the two spaces.
        if (inVendor && line.size() > 1 && line[1] != '\t' &&
            line.compare(1, device.size() + 2, device + "  ") == 0) {
            return std::string(text::Trim(std::string_view(line).substr(device.size() + 3)));
        }
    }
    return {};
}

std::string UdevModel(const fs::path& dir, const SysPaths& paths) {
    // The database is keyed by the device's kind and numbers, e.g. "n2" for
    // interface 2 or "b254:0" for a block device.
    std::string key;
    // The ifindex file exists only for network interfaces; otherwise the dev file supplies the
    // "major:minor" pair.
    if (const auto index = text::ReadUintFile((dir / "ifindex").string()))
        key = "n" + std::to_string(*index);
    else if (const std::string dev = ReadTrimmed(dir / "dev"); !dev.empty())
        key = "b" + dev;
    if (key.empty())
        return {};
    const auto data = text::ReadSmallFile(paths.run + "/udev/data/" + key, 64 * 1024);
    if (!data)
        return {};
    // Only E: lines carry properties, and the first model line found is returned.
    for (const auto line : text::SplitLines(*data)) {
        constexpr std::string_view kModel = "E:ID_MODEL_FROM_DATABASE=";
        if (line.starts_with(kModel))
            return std::string(line.substr(kModel.size()));
    }
    return {};
}

std::string BusModel(const fs::path& device, const SysPaths& paths) {
    std::error_code ec;
    // canonical resolves the symlinks, so parent_path then climbs the real device tree.
    fs::path dir = fs::canonical(device, ec);
    if (ec)
        return {};
    const fs::path top = fs::path(paths.sys) / "devices";
    // The climb ends after 16 levels, at the root, or at sysfs's devices directory, whichever
    // comes first.
    for (int depth = 0; depth < 16 && !dir.empty() && dir != dir.root_path(); ++depth) {
        // The last component of the subsystem link's target names the bus. When a directory has no
        // such link, ec is set and the loop moves on to its parent.
        const std::string bus = fs::read_symlink(dir / "subsystem", ec).filename().string();
        if (!ec && bus == "pci") {
            const std::string name =
                LookUpIds(paths.xdgData + "/misc/pci.ids", HexId(ReadTrimmed(dir / "vendor")),
                          HexId(ReadTrimmed(dir / "device")));
            if (!name.empty())
                return name;
        } else if (!ec && bus == "usb" && fs::exists(dir / "idVendor", ec)) {
            const std::string product = ReadTrimmed(dir / "product");
            if (!product.empty())
                return product;
            const std::string name =
                LookUpIds(paths.xdgData + "/misc/usb.ids", HexId(ReadTrimmed(dir / "idVendor")),
                          HexId(ReadTrimmed(dir / "idProduct")));
            if (!name.empty())
                return name;
        }
        if (dir == top)
            break;
        dir = dir.parent_path();
    }
    return {};
}

}  // namespace

std::string HardwareModelName(const std::string& deviceDir, const SysPaths& paths) {
    try {
        const fs::path dir(deviceDir);
        if (std::string model = UdevModel(dir, paths); !model.empty())
            return model;
        // The class directory's "device" entry leads to the bus device.
        return BusModel(dir / "device", paths);
    } catch (...) {
        return {};
    }
}

std::string DevicePath(const std::string& deviceDir) {
    std::error_code ec;
    const std::string real = fs::canonical(deviceDir, ec).string();
    if (ec)
        return {};
    const auto at = real.rfind("/devices/");
    // Uses the last "/devices/": "/sys/devices/pci0000:00/0000:00:03.0" becomes
    // "pci0000:00/0000:00:03.0". A path without it is returned whole.
    return at == std::string::npos ? real : real.substr(at + 9);
}

}  // namespace kestrin::platform
