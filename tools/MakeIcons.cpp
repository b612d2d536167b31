// Writes the program icon as the files a desktop looks up in its icon theme:
//   OUT/scalable/apps/NAME.svg and OUT/SIZExSIZE/apps/NAME.png for each SIZE.
// Both are painted by the function that draws the icon inside the program.
// Usage: make-icons OUT NAME SIZE...
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <cstdio>

#include "ui/ProgramIcon.h"

namespace {

constexpr int kSvgSize = 256;

bool WriteSvg(const QString& path, const QString& title) {
    QBuffer buffer;
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setTitle(title);
    svg.setSize(QSize(kSvgSize, kSvgSize));
    svg.setViewBox(QRect(0, 0, kSvgSize, kSvgSize));
    QPainter painter;
    if (!painter.begin(&svg))
        return false;
    kestrin::PaintProgramIcon(painter, kSvgSize);
    if (!painter.end())
        return false;
    // The generator states the size in millimetres; an icon's is in pixels.
    QString text = QString::fromUtf8(buffer.data());
    text.replace(QRegularExpression(QStringLiteral(R"(width="[0-9.]+mm" height="[0-9.]+mm")")),
                 QStringLiteral(R"(width="%1" height="%1")").arg(kSvgSize));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0 && file.flush();
}

bool WritePng(const QString& path, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    kestrin::PaintProgramIcon(painter, size);
    painter.end();
    return image.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUT NAME SIZE...\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString name = QString::fromLocal8Bit(argv[2]);
    bool ok = out.mkpath("scalable/apps") &&
              WriteSvg(out.filePath("scalable/apps/" + name + ".svg"), name);
    for (int i = 3; ok && i < argc; ++i) {
        const int size = QByteArray(argv[i]).toInt();
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        ok = size > 0 && out.mkpath(folder) &&
             WritePng(out.filePath(folder + '/' + name + ".png"), size);
    }
    if (!ok)
        std::fprintf(stderr, "%s: cannot write the icons into %s\n", argv[0], argv[1]);
    return ok ? 0 : 1;
}
