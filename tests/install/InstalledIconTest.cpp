#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdlib>

#include "ui/ProgramIcon.h"

namespace kestrin {
namespace {

QImage Blank(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// The menus and docks draw the installed SVG; the window draws the icon
// itself. Both must show the same picture, at any size.
TEST(InstalledIconTest, TheScalableIconIsThePictureTheWindowShows) {
    QSvgRenderer svg(QStringLiteral(KESTRIN_SVG_ICON));
    ASSERT_TRUE(svg.isValid()) << KESTRIN_SVG_ICON;
    for (int size : {24, 64, 200}) {
        QImage fromFile = Blank(size);
        {
            QPainter painter(&fromFile);
            svg.render(&painter);
        }
        QImage drawn = Blank(size);
        {
            QPainter painter(&drawn);
            PaintProgramIcon(painter, size);
        }
        // Anti-aliasing may differ by a shade along the edges; any missing or
        // moved stroke differs by far more.
        int differing = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QColor a = fromFile.pixelColor(x, y);
                const QColor b = drawn.pixelColor(x, y);
                const int delta = std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                                  std::abs(a.blue() - b.blue()) + std::abs(a.alpha() - b.alpha());
                differing += delta > 64;
            }
        }
        EXPECT_LT(differing, size * size / 100) << "at " << size << " pixels";
    }
}

}  // namespace
}  // namespace kestrin
