#include "ui/ResourceValuesMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "settings/SettingsRecord.h"
#include "ui/MenuBuilder.h"

namespace kestrin {
namespace {

constexpr std::uint8_t kBits[] = {kShareMemory, kShareDisk, kShareNetwork};

}  // namespace

std::optional<ResourceValuesChoice> ResourceValuesCommand(unsigned id, unsigned firstId) {
    if (id < firstId || id >= firstId + 6)
        return std::nullopt;
    const unsigned offset = id - firstId;
    return ResourceValuesChoice{kBits[offset / 2], offset % 2 == 0};
}

void MarkResourceValues(QMenu* menu, unsigned firstId, std::uint8_t shares) {
    for (unsigned pair = 0; pair < 3; ++pair) {
        QAction* percents = FindMenuAction(menu, firstId + 2 * pair);
        QAction* values = FindMenuAction(menu, firstId + 2 * pair + 1);
        if (!percents || !values)
            continue;
        auto* group = new QActionGroup(menu);
        for (QAction* action : {percents, values}) {
            action->setCheckable(true);
            group->addAction(action);
        }
        const bool share = (shares & kBits[pair]) != 0;
        (share ? percents : values)->setChecked(true);
    }
}

}  // namespace kestrin
