#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "procinfo/IconCache.h"

namespace kestrin {
namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kYellow(255, 255, 0);
const QColor kGray(128, 128, 128);
const QColor kMagenta(255, 0, 255);

QColor ColorOf(const QIcon& icon) {
    return icon.pixmap(QSize(16, 16)).toImage().pixelColor(8, 8);
}

// A session in a temporary folder: programs, their desktop entries and two icon themes,
// one with a generic program icon and one without.
class IconCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        for (const char* program :
             {"bin/viewer", "bin/viewer2", "bin/painter", "bin/oldapp", "bin/ghost",
              "bin/python3.11", "bin/plain", "share/tool.py", "bin/torn", "bin/noise", "bin/bad"}) {
            Write(program, "#!/bin/sh\n");
        }
        Entry("viewer", "Name=Viewer\nExec=" + Path("bin/viewer") + " %F\nIcon=kestrin-viewer\n");
        Entry("viewer2", "Name=Viewer 2\nExec=" + Path("bin/viewer2") + "\nIcon=kestrin-viewer\n");
        Entry("painter", "Name=Painter\nExec=" + Path("bin/painter") +
                             "\nIcon=" + Path("art/painter.png") + "\n");
        Entry("oldapp", "Name=Old\nExec=" + Path("bin/oldapp") + "\nIcon=oldapp.png\n");
        Entry("ghost", "Name=Ghost\nExec=" + Path("bin/ghost") + "\nIcon=kestrin-missing\n");
        Entry("plain", "Name=Plain\nExec=" + Path("bin/plain") + "\n");
        Entry("tool", "Name=Tool\nExec=" + Path("bin/python3.11") + " " + Path("share/tool.py") +
                          "\nIcon=kestrin-tool\n");

        Image("icons/kestrintest/16x16/apps/kestrin-viewer.png", kRed);
        Image("icons/kestrintest/16x16/apps/kestrin-tool.png", kGreen);
        Image("icons/kestrintest/16x16/apps/application-x-executable.png", kGray);
        Image("icons/kestrinbare/16x16/apps/kestrin-viewer.png", kRed);
        for (const char* theme : {"kestrintest", "kestrinbare"}) {
            Write(std::string("icons/") + theme + "/index.theme",
                  "[Icon Theme]\nName=Test\nDirectories=16x16/apps\n\n"
                  "[16x16/apps]\nSize=16\nType=Fixed\n");
        }
        Image("art/painter.png", kBlue);
        // Icons that cannot be drawn: a PNG cut short, noise named SVG, a theme icon of noise.
        Image("art/whole.png", kBlue);
        QFile whole(QString::fromStdString(Path("art/whole.png")));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        Write("art/torn.png", whole.read(40).toStdString());
        Write("art/noise.svg", "<svg \x01\xff\xfe garbage");
        Write("icons/kestrintest/16x16/apps/kestrin-bad.png", "\x89PNG\r\n\x1a\nnot really");
        Entry("torn",
              "Name=Torn\nExec=" + Path("bin/torn") + "\nIcon=" + Path("art/torn.png") + "\n");
        Entry("noise",
              "Name=Noise\nExec=" + Path("bin/noise") + "\nIcon=" + Path("art/noise.svg") + "\n");
        Entry("bad", "Name=Bad\nExec=" + Path("bin/bad") + "\nIcon=kestrin-bad\n");
        Image("share/pixmaps/oldapp.png", kYellow);

        m_savedSearchPaths = QIcon::themeSearchPaths();
        m_savedTheme = QIcon::themeName();
        QIcon::setThemeSearchPaths({QString::fromStdString(Path("icons"))});
        QIcon::setThemeName("kestrintest");
    }

    void TearDown() override {
        QIcon::setThemeSearchPaths(m_savedSearchPaths);
        QIcon::setThemeName(m_savedTheme);
    }

    std::string Path(const std::string& relative) const {
        return m_dir.filePath(QString::fromStdString(relative)).toStdString();
    }

    void Write(const std::string& relative, const std::string& text) const {
        const QString path = QString::fromStdString(Path(relative));
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }

    void Entry(const std::string& id, const std::string& keys) const {
        Write("share/applications/" + id + ".desktop",
              "[Desktop Entry]\nType=Application\n" + keys);
    }

    void Image(const std::string& relative, const QColor& color) const {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(color);
        const QString path = QString::fromStdString(Path(relative));
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(image.save(path, "PNG"));
    }

    // The cache as the program builds it: entries read on a worker from the data folder.
    std::unique_ptr<IconCache> MakeCache() const {
        platform::SysPaths paths;
        paths.xdgData = Path("share");
        return std::make_unique<IconCache>(paths);
    }

    QTemporaryDir m_dir;
    QStringList m_savedSearchPaths;
    QString m_savedTheme;
};

TEST_F(IconCacheTest, FindsEachProgramsIcon) {
    auto cache = MakeCache();
    const std::string python = Path("bin/python3.11");
    const std::string tool = python + " " + Path("share/tool.py");
    const struct {
        std::string image, commandLine;
        QColor color;
    } cases[] = {
        {Path("bin/viewer"), "viewer a.png", kRed},        // theme icon
        {python, tool, kGreen},                            // interpreter running the entry's script
        {python, python + " " + Path("other.py"), kGray},  // the same interpreter, another script
        {Path("bin/painter"), "painter", kBlue},           // absolute icon path
        {Path("bin/oldapp"), "oldapp", kYellow},           // pixmaps folder
        {Path("bin/ghost"), "ghost", kGray},               // named icon missing everywhere
        {Path("bin/plain"), "plain", kGray},               // entry without icon
        {Path("bin/torn"), "torn", kGray},                 // icon files that cannot be drawn
        {Path("bin/noise"), "noise", kGray},
        {Path("bin/bad"), "bad", kGray},
        {Path("bin/unknown"), "unknown", kGray},  // no entry
        {"", "", kGray},                          // process that could not be opened
    };
    for (const auto& c : cases) {
        const QIcon icon = cache->Icon(cache->IconIndexForImage(c.image, c.commandLine));
        ASSERT_FALSE(icon.isNull()) << c.commandLine;
        EXPECT_EQ(ColorOf(icon), c.color) << c.commandLine;
    }
    EXPECT_EQ(cache->IconIndexForImage("", ""), IconCache::kGenericIndex);
    EXPECT_EQ(cache->IconIndexForImage(Path("bin/unknown"), ""), IconCache::kGenericIndex);
}

TEST_F(IconCacheTest, OneIndexPerIcon) {
    auto cache = MakeCache();
    const int viewer = cache->IconIndexForImage(Path("bin/viewer"), "viewer");
    EXPECT_NE(viewer, IconCache::kGenericIndex);
    EXPECT_EQ(cache->IconIndexForImage(Path("bin/viewer"), "viewer other.png"), viewer);
    EXPECT_EQ(cache->IconIndexForImage(Path("bin/viewer2"), "viewer2"), viewer);
    EXPECT_NE(cache->IconIndexForImage(Path("bin/painter"), "painter"), viewer);
    EXPECT_TRUE(cache->Icon(-1).isNull());
    EXPECT_TRUE(cache->Icon(1000).isNull());
    // The entries also answer the process description.
    const platform::DesktopEntry* entry =
        cache->Entries()->FindForImage(Path("bin/viewer"), "viewer");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, "Viewer");
}

TEST_F(IconCacheTest, WorkersGetIndexesButNoIcons) {
    auto cache = MakeCache();
    const std::string viewer = Path("bin/viewer");
    const auto [index, icon] = std::async(std::launch::async, [&] {
                                   const int i = cache->IconIndexForImage(viewer, "viewer");
                                   return std::make_pair(i, cache->Icon(i));
                               }).get();
    EXPECT_TRUE(icon.isNull());
    EXPECT_EQ(cache->IconIndexForImage(viewer, "viewer"), index);
    EXPECT_EQ(ColorOf(cache->Icon(index)), kRed);
}

TEST_F(IconCacheTest, FallsBackToTheGivenIconWhenTheThemeHasNoGenericOne) {
    QIcon::setThemeName("kestrinbare");
    auto cache = MakeCache();
    const int ghost = cache->IconIndexForImage(Path("bin/ghost"), "ghost");
    EXPECT_TRUE(cache->Icon(IconCache::kGenericIndex).isNull());
    EXPECT_TRUE(cache->Icon(ghost).isNull());
    EXPECT_EQ(ColorOf(cache->Icon(cache->IconIndexForImage(Path("bin/viewer"), ""))), kRed);

    QPixmap magenta(16, 16);
    magenta.fill(kMagenta);
    cache->SetFallbackIcon(QIcon(magenta));
    EXPECT_EQ(ColorOf(cache->Icon(IconCache::kGenericIndex)), kMagenta);
    EXPECT_EQ(ColorOf(cache->Icon(ghost)), kMagenta);
}

// What waited for the entries runs on the UI thread once they are read, but
// never for a receiver that is gone by then.
TEST(IconCacheReadyTest, CallsTheWaitersThatStillExistOnceTheEntriesArrive) {
    std::promise<std::shared_ptr<const platform::DesktopEntries>> entries;
    IconCache cache(entries.get_future().share(), "");
    std::vector<std::string> called;
    QObject kept;
    auto gone = std::make_unique<QObject>();
    cache.CallWhenReady(&kept, [&] { called.push_back("kept"); });
    cache.CallWhenReady(gone.get(), [&] { called.push_back("gone"); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(called.empty());

    gone.reset();
    std::thread reader([&] { entries.set_value(std::make_shared<platform::DesktopEntries>()); });
    reader.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !called.empty(); }, 2000));
    EXPECT_EQ(called, std::vector<std::string>{"kept"});
    EXPECT_TRUE(cache.IsReady());

    // Asked after the entries are in: at the next turn of the event loop, not at once.
    cache.CallWhenReady(&kept, [&] { called.push_back("late"); });
    EXPECT_EQ(called.size(), 1u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return called.size() == 2; }, 2000));
    EXPECT_EQ(called.back(), "late");
}

}  // namespace
}  // namespace kestrin
