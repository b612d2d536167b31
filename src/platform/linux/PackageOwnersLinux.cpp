#include "platform/PackageOwners.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <QStringList>
#include <QUrl>
#include <QXmlStreamReader>

#include "platform/linux/TextFile.h"

namespace kestrin::platform {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxListBytes = 64 * 1024 * 1024;
constexpr std::size_t kMaxStatusBytes = 256 * 1024 * 1024;

const std::string kNone;

// The owner key's upper bits for a path.
std::uint64_t PathKey(std::string_view path, int packageBits) {
    return std::hash<std::string_view>{}(path) << packageBits;
}

// The other spelling of a path in a merged /usr: /bin/ls <-> /usr/bin/ls.
std::optional<std::string> OtherSpelling(std::string_view path) {
    static constexpr std::array<std::string_view, 6> kMerged = {"bin",   "sbin",  "lib",
                                                                "lib32", "lib64", "libx32"};
    for (const std::string_view dir : kMerged) {
        const std::string top = "/" + std::string(dir) + "/";
        if (path.starts_with("/usr" + top)) {
            return std::string(path.substr(4));
        }
        if (path.starts_with(top)) {
            return "/usr" + std::string(path);
        }
    }
    return std::nullopt;
}

constexpr std::size_t kMaxMetainfoBytes = 1024 * 1024;

// "https://www.gnu.org/software/coreutils/" -> "gnu.org"; "" when there is no host.
std::string HomepageHost(std::string_view homepage) {
    const QUrl url(QString::fromUtf8(homepage.data(), static_cast<qsizetype>(homepage.size())),
                   QUrl::StrictMode);
    std::string host = url.isValid() ? url.host().toStdString() : std::string();
    if (host.starts_with("www."))
        host.erase(0, 4);
    return host;
}

// The untranslated developer name of an AppStream component: <developer><name> or the
// older <developer_name>; "" when the file has none or cannot be read.
std::string DeveloperName(const std::string& file) {
    const auto xml = text::ReadSmallFile(file, kMaxMetainfoBytes);
    if (!xml)
        return {};
    QXmlStreamReader reader(
        QByteArray::fromRawData(xml->data(), static_cast<qsizetype>(xml->size())));
    QStringList path;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            path.removeLast();
        } else if (token == QXmlStreamReader::StartElement) {
            path << reader.name().toString();
            const bool named = path.endsWith(QStringLiteral("developer_name")) ||
                               (path.size() >= 2 && path.at(path.size() - 2) == u"developer" &&
                                path.last() == u"name");
            if (named && !reader.attributes().hasAttribute(QStringLiteral("xml:lang"))) {
                const QString name = reader.readElementText().simplified();
                if (!name.isEmpty())
                    return name.toStdString();
                path.removeLast();  // readElementText consumed the end element
            }
        }
    }
    return {};
}

// Where a package's AppStream file is read from: /usr/share/... under the data folder.
std::optional<std::string> MetainfoFile(std::string_view listed, const SysPaths& paths) {
    for (const std::string_view folder : {"/usr/share/metainfo/", "/usr/share/appdata/"}) {
        if (listed.starts_with(folder) && listed.ends_with(".xml"))
            return paths.xdgData +
                   std::string(listed.substr(std::string_view("/usr/share").size()));
    }
    return std::nullopt;
}

// The distribution dpkg names itself after ("Debian"); "" when unknown.
std::string DefaultVendor(const SysPaths& paths) {
    const auto origins = text::ReadSmallFile(paths.etc + "/dpkg/origins/default", 64 * 1024);
    if (!origins)
        return {};
    for (const std::string_view line : text::SplitLines(*origins)) {
        if (line.starts_with("Vendor:"))
            return std::string(text::Trim(line.substr(7)));
    }
    return {};
}

// "libc6:amd64.list" -> "libc6".
std::string PackageName(const fs::path& listFile) {
    const std::string stem = listFile.stem().string();
    return stem.substr(0, stem.find(':'));
}

// Whether a listed file can be a program's image. The index is asked only for
// the programs of running processes; leaving out documentation, headers, locale
// and picture folders and data-file suffixes keeps a fifth of a desktop's files.
bool CanBeAProgram(std::string_view path) {
    static constexpr std::array<std::string_view, 15> kDataFolders = {
        "/usr/include/",      "/usr/share/doc/",     "/usr/share/man/",
        "/usr/share/locale/", "/usr/share/icons/",   "/usr/share/help/",
        "/usr/share/info/",   "/usr/share/i18n/",    "/usr/share/zoneinfo/",
        "/usr/share/fonts/",  "/usr/share/mime/",    "/usr/share/perl/",
        "/usr/share/perl5/",  "/usr/share/lintian/", "/usr/share/bash-completion/"};
    static constexpr std::array<std::string_view, 46> kDataSuffixes = {
        "gz",   "py",   "pyc", "h",       "hpp", "png",  "svg",     "xpm",     "mo",    "inc",
        "yaml", "json", "rst", "txt",     "md",  "html", "xml",     "vim",     "cmake", "pl",
        "pm",   "js",   "css", "o",       "a",   "ppu",  "bc",      "ads",     "adb",   "ali",
        "conf", "jar",  "mod", "ttf",     "otf", "pc",   "desktop", "service", "el",    "elc",
        "rb",   "pdf",  "tcl", "typelib", "qm",  "jpg"};
    for (const std::string_view folder : kDataFolders) {
        if (path.starts_with(folder))
            return false;
    }
    const std::string_view name = path.substr(path.rfind('/') + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return true;
    const std::string_view suffix = name.substr(dot + 1);
    return std::find(kDataSuffixes.begin(), kDataSuffixes.end(), suffix) == kDataSuffixes.end();
}

std::optional<std::string_view> FieldValue(std::string_view line, std::string_view field) {
    if (line.size() <= field.size() || !line.starts_with(field) || line[field.size()] != ':') {
        return std::nullopt;
    }
    return text::Trim(line.substr(field.size() + 1));
}

}  // namespace

PackageOwners::PackageOwners(const SysPaths& paths) {
    PackageIndexes indexes;
    std::vector<std::string> metainfo;
    ReadFileLists(paths, indexes, metainfo);
    m_publishers.resize(m_packages.size());
    ReadPublishers(paths, indexes, metainfo);
}

void PackageOwners::ReadFileLists(const SysPaths& paths, PackageIndexes& indexes,
                                  std::vector<std::string>& metainfo) {
    const std::string infoDir = paths.dpkg + "/info";
    std::error_code ec;
    for (fs::directory_iterator it(infoDir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".list") {
            continue;
        }
        const auto list = text::ReadSmallFile(it->path().string(), kMaxListBytes);
        if (!list) {
            continue;
        }
        const std::string name = PackageName(it->path());
        if (m_packages.size() >= (std::size_t{1} << kPackageBits) && !indexes.contains(name))
            continue;
        const auto [slot, added] = indexes.try_emplace(name, m_packages.size());
        if (added) {
            m_packages.push_back(name);
        }
        metainfo.resize(m_packages.size());
        for (const std::string_view line : text::SplitLines(*list)) {
            if (line.starts_with('/') && CanBeAProgram(line)) {
                m_owners.push_back(PathKey(line, kPackageBits) | slot->second);
            } else if (auto file = MetainfoFile(line, paths);
                       file && metainfo[slot->second].empty()) {
                metainfo[slot->second] = std::move(*file);
            }
        }
    }
    std::sort(m_owners.begin(), m_owners.end());
    m_owners.shrink_to_fit();
}

// Who made a package's programs: the developer its AppStream data names, else the host
// of its home page, else the package itself with the distribution it came from. The
// maintainer field names the distribution's packager, not the maker.
void PackageOwners::ReadPublishers(const SysPaths& paths, const PackageIndexes& indexes,
                                   const std::vector<std::string>& metainfo) {
    const auto status = text::ReadSmallFile(paths.dpkg + "/status", kMaxStatusBytes);
    if (!status) {
        return;
    }
    const std::string vendor = DefaultVendor(paths);
    std::string_view package;
    std::string_view homepage;
    std::string_view origin;
    const auto commit = [&] {
        const auto found = indexes.find(std::string(package));
        if (found != indexes.end()) {
            const std::uint32_t index = found->second;
            std::string publisher = index < metainfo.size() && !metainfo[index].empty()
                                        ? DeveloperName(metainfo[index])
                                        : std::string();
            if (publisher.empty())
                publisher = HomepageHost(homepage);
            if (publisher.empty()) {
                const std::string_view from = origin.empty() ? std::string_view(vendor) : origin;
                publisher = from.empty() ? std::string(package)
                                         : std::string(package) + " (" + std::string(from) + ")";
            }
            m_publishers[index] = std::move(publisher);
        }
        package = homepage = origin = {};
    };
    for (const std::string_view line : text::SplitLines(*status)) {
        if (text::Trim(line).empty()) {
            commit();
        } else if (auto value = FieldValue(line, "Package")) {
            package = *value;
        } else if (auto value = FieldValue(line, "Homepage")) {
            homepage = *value;
        } else if (auto value = FieldValue(line, "Origin")) {
            origin = *value;
        }
    }
    commit();
}

const PackageOwners::Owner* PackageOwners::Find(const std::string& path) const {
    const auto lookUp = [this](std::string_view spelling) -> const Owner* {
        const Owner key = PathKey(spelling, kPackageBits);
        const auto it = std::lower_bound(m_owners.begin(), m_owners.end(), key);
        return it != m_owners.end() && (*it >> kPackageBits) == (key >> kPackageBits) ? &*it
                                                                                      : nullptr;
    };
    if (const Owner* owner = lookUp(path)) {
        return owner;
    }
    const auto other = OtherSpelling(path);
    return other ? lookUp(*other) : nullptr;
}

const std::string& PackageOwners::PackageOf(const std::string& path) const {
    const Owner* owner = Find(path);
    return owner != nullptr ? m_packages[PackageIndex(*owner)] : kNone;
}

const std::string& PackageOwners::Publisher(const std::string& path) const {
    const Owner* owner = Find(path);
    return owner != nullptr ? m_publishers[PackageIndex(*owner)] : kNone;
}

}  // namespace kestrin::platform
