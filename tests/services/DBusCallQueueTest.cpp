#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>

#include "PrivateBus.h"
#include "platform/linux/DBusCallQueue.h"

namespace kestrin {
namespace {

// Two thousand property reads through the queue on a bus with dbus-daemon's
// default limit of 128 awaited answers per client: each handler runs once, with
// the fake's answer, whether the bound keeps below the limit or the bus refuses
// calls and the queue sends them again.
TEST(DBusCallQueue, EveryCallGetsItsAnswerOnABusWithDefaultLimits) {
    constexpr int kCount = 2000;
    test::PrivateBus bus;
    ASSERT_TRUE(bus.Error().isEmpty()) << bus.Error().toStdString();
    ASSERT_EQ(bus.Control("Populate", {kCount}).type(), QDBusMessage::ReplyMessage);

    for (const int bound : {8, 64, 1000}) {
        SCOPED_TRACE(bound);
        platform::DBusCallQueue queue(bus.Connection(), bound);
        std::vector<int> answers(kCount, 0);
        std::vector<QString> errors;
        int maxInFlight = 0;
        for (int i = 0; i < kCount; i += 2) {  // the loaded half
            QDBusMessage call = QDBusMessage::createMethodCall(
                "org.freedesktop.systemd1",
                QStringLiteral("/org/freedesktop/systemd1/unit/bulk_2d%1_2eservice")
                    .arg(i, 4, 10, QLatin1Char('0')),
                "org.freedesktop.DBus.Properties", "GetAll");
            call << QStringLiteral("org.freedesktop.systemd1.Unit");
            queue.Call(call, 30000, [&, i](const QDBusMessage& reply) {
                ++answers[i];
                if (reply.type() != QDBusMessage::ReplyMessage)
                    errors.push_back(reply.errorName());
            });
            maxInFlight = std::max(maxInFlight, queue.InFlight());
        }
        EXPECT_LE(maxInFlight, bound);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return queue.InFlight() == 0 && queue.Queued() == 0; }, 60000));
        QTest::qWait(50);  // nothing more may come
        for (int i = 0; i < kCount; i += 2)
            EXPECT_EQ(answers[i], 1) << i;
        EXPECT_TRUE(errors.empty())
            << errors.size() << " errors, the first " << errors.front().toStdString();
    }
}

}  // namespace
}  // namespace kestrin
