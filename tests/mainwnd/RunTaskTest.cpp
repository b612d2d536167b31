#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <tuple>

#include "mainwnd/CRunTaskDlg.h"
#include "mainwnd/RunTaskCommand.h"
#include "mainwnd/ShellWords.h"

namespace kestrin {
namespace {

TEST(ShellWords, CutsLinesWithTheQuotingOfAShell) {
    struct Case {
        QString line;
        QStringList words;
        bool error = false;
    } cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"xterm -title 'two words'", {"xterm", "-title", "two words"}},
        {"a 'it''s' \"x y\"z", {"a", "its", "x yz"}},
        {"'' \"\" x", {"", "", "x"}},
        {R"(one\ word back\\slash \'q\")", {"one word", "back\\slash", "'q\""}},
        {R"('no \escape in single' "a \"b\" \$c \n \\")",
         {R"(no \escape in single)", R"(a "b" $c \n \)"}},
        {"don\"'\"t 'say \"hi\"'", {"don't", "say \"hi\""}},
        {"$HOME ; | & * ~ `id`", {"$HOME", ";", "|", "&", "*", "~", "`id`"}},
        {"a\\\nb c", {"ab", "c"}},
        {"a \\\n b", {"a", "b"}},
        {QString::fromUtf8("caf\xc3\xa9 '\xe2\x82\xac 5'"),
         {QString::fromUtf8("caf\xc3\xa9"), QString::fromUtf8("\xe2\x82\xac 5")}},
        {"prog 'unclosed", {}, true},
        {"prog \"unclosed \\\"", {}, true},
        {"prog 'a'\"b", {}, true},
        {"prog trailing\\", {}, true},
    };
    for (const Case& c : cases) {
        const ShellWords split = SplitShellWords(c.line);
        EXPECT_EQ(split.words, c.words) << c.line.toStdString();
        EXPECT_EQ(!split.error.isEmpty(), c.error) << c.line.toStdString();
    }
    EXPECT_TRUE(SplitShellWords("x 'y").error.contains("single quote"));
    EXPECT_TRUE(SplitShellWords("x \"y").error.contains("double quote"));
    EXPECT_TRUE(SplitShellWords("x y\\").error.contains("backslash"));
}

TEST(ShellWords, QuotedWordsReadBackUnchanged) {
    for (const QString& word : {QString("plain"), QString("/tmp/with blank"), QString("it's"),
                                QString("\"q\" \\ 'x'"), QString(""), QString("tab\there")}) {
        const QString quoted = QuoteShellWord(word);
        EXPECT_EQ(SplitShellWords("prog " + quoted).words, (QStringList{"prog", word}))
            << quoted.toStdString();
    }
    EXPECT_EQ(QuoteShellWord("/usr/bin/xterm"), "/usr/bin/xterm");
}

TEST(RunTaskCommand, SplitsProgramLinesAndOpensDocuments) {
    QTemporaryDir dir;
    const QString document = dir.filePath("my notes.txt");
    QFile(document).open(QIODevice::WriteOnly);

    struct Case {
        QString line;
        RunTaskCommand::Kind kind;
        QString program;
        QStringList arguments;
    } cases[] = {
        {"   ", RunTaskCommand::kNothing, "", {}},
        {"xterm", RunTaskCommand::kProgram, "xterm", {}},
        {"xterm -title 'two words'", RunTaskCommand::kProgram, "xterm", {"-title", "two words"}},
        {"prog a \"b c\" it\\'s", RunTaskCommand::kProgram, "prog", {"a", "b c", "it's"}},
        {"  /usr/bin/env  -i  ", RunTaskCommand::kProgram, "/usr/bin/env", {"-i"}},
        {"https://example.org/a b", RunTaskCommand::kOpen, "https://example.org/a b", {}},
        {dir.path(), RunTaskCommand::kOpen, dir.path(), {}},
        {document, RunTaskCommand::kOpen, document, {}},
        {"'" + document + "'", RunTaskCommand::kOpen, document, {}},
        {"; rm -rf x", RunTaskCommand::kProgram, ";", {"rm", "-rf", "x"}},
        {"xterm -title 'two words", RunTaskCommand::kInvalid, "", {}},
        {"'' -x", RunTaskCommand::kInvalid, "", {}},
    };
    for (const Case& c : cases) {
        const RunTaskCommand command = ParseRunTaskCommand(c.line);
        EXPECT_EQ(command.kind, c.kind) << c.line.toStdString();
        EXPECT_EQ(command.program, c.program) << c.line.toStdString();
        EXPECT_EQ(command.arguments, c.arguments) << c.line.toStdString();
        EXPECT_EQ(command.error.isEmpty(), c.kind != RunTaskCommand::kInvalid)
            << c.line.toStdString();
    }
}

// A program that writes each argument it gets, one per line in brackets, to <itself>.out.
QString WriteRecorder(const QTemporaryDir& dir, const QString& name) {
    const QString script = dir.filePath(name);
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.out\"\n");
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

QByteArray WaitForOutput(const QString& path) {
    QFile result(path);
    if (!QTest::qWaitFor([&] { return result.exists() && result.size() > 0; }, 5000))
        return {};
    QTest::qWait(100);
    return result.open(QIODevice::ReadOnly) ? result.readAll() : QByteArray();
}

// The dialog as a user meets it: shown, the line typed, Enter pressed.
class RunDialogTest : public ::testing::Test {
protected:
    void Type(const QString& line) {
        m_dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_dialog));
        m_dialog.activateWindow();
        QTest::keyClicks(m_dialog.CommandEdit(), line);
        ASSERT_EQ(m_dialog.CommandEdit()->text(), line);
    }

    // Presses Enter; a warning that comes up is read and closed, its text returned.
    QString PressEnterAndReadWarning() {
        QString warning;
        QTimer::singleShot(0, [&] {
            QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 2000);
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                warning = box->text();
                box->close();
            }
        });
        QTest::keyClick(m_dialog.CommandEdit(), Qt::Key_Return);
        QTest::qWait(50);
        return warning;
    }

    QTemporaryDir m_dir;
    CRunTaskDlg m_dialog;
};

TEST_F(RunDialogTest, StartsTheTypedProgramWithExactlyItsArguments) {
    const QString script = WriteRecorder(m_dir, "record args");
    ASSERT_FALSE(script.isEmpty());
    Type("'" + script + "' -title 'two words' \"dq \\\"x\\\"\" back\\ slash $HOME ';' it\\'s");
    EXPECT_EQ(PressEnterAndReadWarning(), "");
    EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(m_dialog.isVisible());
    EXPECT_EQ(
        WaitForOutput(script + ".out"),
        QByteArray("[-title]\n[two words]\n[dq \"x\"]\n[back slash]\n[$HOME]\n[;]\n[it's]\n"));
}

TEST_F(RunDialogTest, AnUnclosedQuoteIsExplainedAndNothingStarts) {
    const QString script = WriteRecorder(m_dir, "recorder");
    ASSERT_FALSE(script.isEmpty());
    const QString line = script + " -title 'two words";
    Type(line);
    const QString warning = PressEnterAndReadWarning();
    EXPECT_TRUE(warning.contains("single quote (') is not closed")) << warning.toStdString();
    EXPECT_TRUE(m_dialog.isVisible());
    EXPECT_EQ(m_dialog.CommandEdit()->text(), line);
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(script + ".out"));
}

// Without xdg-open the desktop's gio opens a folder.
TEST_F(RunDialogTest, AFolderOpensWithGioWhenXdgOpenIsMissing) {
    QTemporaryDir bin;
    ASSERT_FALSE(WriteRecorder(bin, "gio").isEmpty());
    const QString folder = m_dir.filePath("a folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit());
    Type(QStringLiteral("'%1'").arg(folder));
    const QString warning = PressEnterAndReadWarning();
    qputenv("PATH", path);
    EXPECT_EQ(warning, "");
    EXPECT_EQ(WaitForOutput(bin.filePath("gio.out")), "[open]\n[" + folder.toUtf8() + "]\n");
}

TEST_F(RunDialogTest, WithNothingToOpenAFolderTheUserIsTold) {
    QTemporaryDir emptyBin;
    const QByteArray path = qgetenv("PATH");
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("PATH", emptyBin.path().toLocal8Bit());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    Type(m_dir.path());
    const QString warning = PressEnterAndReadWarning();
    qputenv("PATH", path);
    if (bus.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    EXPECT_TRUE(warning.contains("neither xdg-open nor gio")) << warning.toStdString();
    EXPECT_TRUE(m_dialog.isVisible());
}

// Openers that are installed but refuse the folder (gio exits 2 where no file manager
// is set up): the user is told what was tried and what each said.
TEST_F(RunDialogTest, AFolderThatNoOpenerTakesIsReportedWithWhatWasTried) {
    QTemporaryDir bin;
    for (const auto& [name, said, code] :
         {std::tuple{"xdg-open", "xdg-open: no method available", 3},
          std::tuple{"gio", "gio: Operation not supported", 2}}) {
        QFile script(bin.filePath(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(
            QStringLiteral("#!/bin/sh\necho \"%1\" >&2\nexit %2\n").arg(said).arg(code).toUtf8());
        script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("PATH", bin.path().toLocal8Bit());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    Type(m_dir.path());
    // The dialog closes at once; what the openers said comes when the last one has refused.
    QString told = PressEnterAndReadWarning();
    qputenv("PATH", path);
    if (bus.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (told.isEmpty() && box && box->objectName() == "failureBox" &&
                    box->isVisible()) {
                    told = box->text();
                    box->close();
                }
            }
            return !told.isEmpty();
        },
        10000));
    EXPECT_EQ(told, QStringLiteral("Nothing opened '%1'. Tried:\n"
                                   "\u2022 xdg-open: ended with exit code 3 (xdg-open: "
                                   "no method available)\n"
                                   "\u2022 gio open: ended with exit code 2 (gio: "
                                   "Operation not supported)")
                        .arg(m_dir.path()));
}

}  // namespace
}  // namespace kestrin
