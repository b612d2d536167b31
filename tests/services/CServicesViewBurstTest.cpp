#include <gtest/gtest.h>

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

#include "PrivateBus.h"
#include "ViewDriver.h"
#include "platform/linux/SystemdServices.h"
#include "services/CServiceList.h"
#include "services/CServicesView.h"
#include "services/ServiceListModel.h"

namespace kestrin {
namespace {

using M = ServiceListModel;

constexpr int kCount = 2000;

QString BulkName(int i) {
    return QStringLiteral("bulk-%1").arg(i, 4, 10, QLatin1Char('0'));
}

QString MovedDescription(int i) {
    return QStringLiteral("Moved %1").arg((i * 7919) % (kCount + 1), 5, 10, QLatin1Char('0'));
}

// The first row, if any, that is not after the one above it in the list's
// order: by the column's text without case, then by name.
QString FirstOutOfOrder(const CServicesView& view, int column, Qt::SortOrder order) {
    const M& model = *view.Model();
    for (int row = 1; row < model.rowCount(); ++row) {
        int cmp = QString::compare(model.Cell(row - 1, column), model.Cell(row, column),
                                   Qt::CaseInsensitive);
        if (cmp == 0) {
            cmp = QString::compare(model.Cell(row - 1, M::kName), model.Cell(row, M::kName),
                                   Qt::CaseInsensitive);
        }
        if (order == Qt::AscendingOrder ? cmp >= 0 : cmp <= 0) {
            return QStringLiteral("row %1 (%2) after %3")
                .arg(row)
                .arg(model.Cell(row, M::kName), model.Cell(row - 1, M::kName));
        }
    }
    return {};
}

QStringList SelectedNames(const CServicesView& view) {
    QStringList names;
    for (const QModelIndex& index : view.List()->selectionModel()->selectedRows())
        names << view.Model()->Cell(index.row(), M::kName);
    return names;
}

class ServicesBurstTest : public ::testing::TestWithParam<Qt::SortOrder> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_bus.Error().isEmpty()) << m_bus.Error().toStdString();
        ASSERT_EQ(m_bus.Control("Populate", {kCount}).type(), QDBusMessage::ReplyMessage);
        m_view = std::make_unique<CServicesView>(
            std::make_unique<platform::SystemdServices>(m_bus.Connection()));
        m_view->resize(900, 600);
        m_view->InitView();
        m_view->show();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m_view->Model()->rowCount() == kCount + 7 && Whole(); }, 120000));
    }

    // Every loaded bulk service has its description (the installed ones come
    // from their files, read in the background).
    bool Whole() const {
        return test::CellOf(*m_view, BulkName(kCount - 1), M::kDescription) ==
               QStringLiteral("Bulk installed %1").arg(kCount - 1);
    }

    test::TestState m_state;
    test::PrivateBus m_bus;
    std::unique_ptr<CServicesView> m_view;
};

// A burst of changes on a list sorted by Description: each changed row goes
// where the sort puts it, the rows keep their order, the user's selection
// stays on its service, and the list is never laid out again as a whole.
TEST_P(ServicesBurstTest, ASortedListTakesABurstOfChangesRowByRow) {
    const Qt::SortOrder order = GetParam();
    test::ClickHeader(*m_view, M::kDescription);
    if (order == Qt::DescendingOrder)
        test::ClickHeader(*m_view, M::kDescription);
    ASSERT_EQ(m_view->List()->header()->sortIndicatorSection(), M::kDescription);
    ASSERT_EQ(m_view->List()->header()->sortIndicatorOrder(), order);
    ASSERT_EQ(FirstOutOfOrder(*m_view, M::kDescription, order), QString());

    const QString chosen = BulkName(100);
    test::ClickRow(*m_view, chosen);
    ASSERT_EQ(SelectedNames(*m_view), QStringList{chosen});
    const int rowBefore = test::RowOf(*m_view, chosen);

    QSignalSpy relayouts(m_view->Model(), &QAbstractItemModel::layoutChanged);
    QSignalSpy moves(m_view->Model(), &QAbstractItemModel::rowsMoved);
    ASSERT_EQ(m_bus.Control("Describe", {kCount}).type(), QDBusMessage::ReplyMessage);
    const auto allMoved = [&] {
        for (int i = 0; i < kCount; i += 2) {
            if (test::CellOf(*m_view, BulkName(i), M::kDescription) != MovedDescription(i))
                return false;
        }
        return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(allMoved, 60000));

    EXPECT_EQ(FirstOutOfOrder(*m_view, M::kDescription, order), QString());
    EXPECT_EQ(m_view->Model()->rowCount(), kCount + 7);
    EXPECT_EQ(SelectedNames(*m_view), QStringList{chosen});
    EXPECT_EQ(m_view->List()->currentIndex().row(), test::RowOf(*m_view, chosen));
    EXPECT_NE(test::RowOf(*m_view, chosen), rowBefore);  // it did move
    EXPECT_EQ(relayouts.count(), 0);
    EXPECT_GT(moves.count(), 0);
    EXPECT_LE(moves.count(), kCount / 2);

    // A click lands on the service drawn there after the burst.
    const QString other = BulkName(1234);
    test::ClickRow(*m_view, other);
    EXPECT_EQ(SelectedNames(*m_view), QStringList{other});
}

INSTANTIATE_TEST_SUITE_P(BothOrders, ServicesBurstTest,
                         ::testing::Values(Qt::AscendingOrder, Qt::DescendingOrder));

}  // namespace
}  // namespace kestrin
