/*
 * Lists two thousand services from a fake manager on a private bus and checks each bulk row's PID,
 * description, status, start type and group. Even-numbered services are loaded, so they run with
 * PID 10000 + i and start Automatic. Odd ones are only installed: they are stopped, start Manual
 * and carry their file's description.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "PrivateBus.h"
#include "ViewDriver.h"
#include "platform/linux/SystemdServices.h"
#include "services/CServicesView.h"
#include "services/ServiceListModel.h"

namespace kestrin {
namespace {

using M = ServiceListModel;

// A machine with thousands of services, on a bus with dbus-daemon's own limits
// (128 calls awaiting their answers per client): every row must be whole.
TEST(ServicesOnABusWithLimits, ListsTwoThousandServicesEachWithAllItsFacts) {
    constexpr int kCount = 2000;
    test::TestState state;
    test::PrivateBus bus;
    ASSERT_TRUE(bus.Error().isEmpty()) << bus.Error().toStdString();
    ASSERT_EQ(bus.Control("Populate", {kCount}).type(), QDBusMessage::ReplyMessage);

    CServicesView view(std::make_unique<platform::SystemdServices>(bus.Connection()));
    view.resize(900, 600);
    view.InitView();
    view.show();
    // Only the first rows are awaited, so the count check right after it needs the whole listing
    // to have arrived in one step.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.Model()->rowCount() > 0; }, 120000));
    // The fixture's own seven services and the bulk.
    EXPECT_EQ(view.Model()->rowCount(), kCount + 7);

    int incomplete = 0;
    for (int i = 0; i < kCount; ++i) {
        // Names are zero-padded to four digits, as in bulk-0042.
        const QString name = QStringLiteral("bulk-%1").arg(i, 4, 10, QLatin1Char('0'));
        const bool loaded = i % 2 == 0;
        const QStringList want = {loaded ? QString::number(10000 + i) : QString(),
                                  loaded ? QStringLiteral("Bulk service %1").arg(i)
                                         : QStringLiteral("Bulk installed %1").arg(i),
                                  loaded ? QStringLiteral("Running") : QStringLiteral("Stopped"),
                                  loaded ? QStringLiteral("Automatic") : QStringLiteral("Manual"),
                                  QStringLiteral("group%1").arg(i)};
        const QStringList got = {
            test::CellOf(view, name, M::kPid), test::CellOf(view, name, M::kDescription),
            test::CellOf(view, name, M::kStatus), test::CellOf(view, name, M::kStartType),
            test::CellOf(view, name, M::kGroup)};
        // The counter rises only for a mismatching row, and only the first five mismatches get
        // their own message. The total is checked after the loop.
        if (got != want && ++incomplete <= 5) {
            ADD_FAILURE() << name.toStdString() << ": " << got.join('|').toStdString()
                          << " instead of " << want.join('|').toStdString();
        }
    }
    EXPECT_EQ(incomplete, 0);
}

}  // namespace
}  // namespace kestrin
