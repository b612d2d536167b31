#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "mainwnd/CRunTaskDlg.h"
#include "mainwnd/RunTaskCommand.h"

namespace kestrin {
namespace {

TEST(RunTaskCommand, SplitsProgramLinesAndOpensDocuments) {
    QTemporaryDir dir;
    const QString document = dir.filePath("notes.txt");
    QFile(document).open(QIODevice::WriteOnly);

    struct Case {
        QString line;
        RunTaskCommand::Kind kind;
        QString program;
        QStringList arguments;
    } cases[] = {
        {"   ", RunTaskCommand::kNothing, "", {}},
        {"xterm", RunTaskCommand::kProgram, "xterm", {}},
        {"prog a \"b c\" it\"\"\"s", RunTaskCommand::kProgram, "prog", {"a", "b c", "it\"s"}},
        {"  /usr/bin/env  -i  ", RunTaskCommand::kProgram, "/usr/bin/env", {"-i"}},
        {"https://example.org/a b", RunTaskCommand::kOpen, "https://example.org/a b", {}},
        {dir.path(), RunTaskCommand::kOpen, dir.path(), {}},
        {document, RunTaskCommand::kOpen, document, {}},
        {"; rm -rf x", RunTaskCommand::kProgram, ";", {"rm", "-rf", "x"}},
    };
    for (const Case& c : cases) {
        const RunTaskCommand command = ParseRunTaskCommand(c.line);
        EXPECT_EQ(command.kind, c.kind) << c.line.toStdString();
        EXPECT_EQ(command.program, c.program) << c.line.toStdString();
        EXPECT_EQ(command.arguments, c.arguments) << c.line.toStdString();
    }
}

TEST(CRunTaskDlg, StartsTheProgramWithExactlyItsArguments) {
    QTemporaryDir dir;
    const QString script = dir.filePath("record args");
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.out\"\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    CRunTaskDlg dialog;
    dialog.CommandEdit()->setText('"' + script + "\" plain \"with blank\" it\"\"\"s $HOME ;");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    QFile result(script + ".out");
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.exists() && result.size() > 0; }, 5000));
    QTest::qWait(100);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(result.readAll(), QByteArray("[plain]\n[with blank]\n[it\"s]\n[$HOME]\n[;]\n"));
}

}  // namespace
}  // namespace kestrin
