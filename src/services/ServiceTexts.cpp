/*
 * Turns the numbers a service source reports into the texts of the Status and Start type cells,
 * and takes the host group out of a service's command line. A state that has not been read yet
 * gives an empty cell, and any unlisted number gives Unknown.
 */
#include "services/ServiceTexts.h"

#include "platform/Services.h"

namespace kestrin {

QString ServiceStateText(int state) {
    switch (state) {
        case 1:
            return QStringLiteral("Stopped");
        case 2:
            return QStringLiteral("Starting");
        case 3:
            return QStringLiteral("Stopping");
        case 4:
            return QStringLiteral("Running");
        case 5:
            return QStringLiteral("Resuming");
        case 6:
            return QStringLiteral("Pausing");
        case 7:
            return QStringLiteral("Paused");
        case platform::kServiceStateUnread:
            return {};
        default:
            return QStringLiteral("Unknown");
    }
}

QString StartTypeText(int startType) {
    switch (startType) {
        case 0:
            return QStringLiteral("Boot");
        case 1:
            return QStringLiteral("System");
        case 2:
            return QStringLiteral("Automatic");
        case 3:
            return QStringLiteral("Manual");
        case 4:
            return QStringLiteral("Disabled");
        default:
            return QStringLiteral("Unknown");
    }
}

QString ServiceGroup(std::string_view binaryPath) {
    // The group starts after "-k" and one separating character. Only "-k" as a
    // word of its own counts, so "/usr/sbin/ipmi-kcs" names no group, and a "-k"
    // at the very end names none either.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // Worked case: in "/usr/bin/host -k net -p" the "-k" has a blank on both sides, so the group
    // is everything from three characters past it, "net -p". Any "-k" inside a longer word is
    // skipped, and the search goes on after it.
    for (std::size_t at = binaryPath.find("-k"); at != std::string_view::npos;
         at = binaryPath.find("-k", at + 1)) {
        const bool wordStart = at == 0 || blank(binaryPath[at - 1]);
        const bool wordEnd = at + 2 == binaryPath.size() || blank(binaryPath[at + 2]);
        if (!wordStart || !wordEnd)
            continue;
        if (at + 3 > binaryPath.size())
            return {};
        // trimmed() drops the extra spaces in "-k  net", giving "net". fromUtf8 shows bytes that
        // are not valid UTF-8 as replacement characters.
        return QString::fromUtf8(binaryPath.substr(at + 3)).trimmed();
    }
    return {};
}

}  // namespace kestrin
