#pragma once

#include <sys/types.h>

#include <QString>

// An ordinary account of its own for one test, without home or login shell: made when
// the test runs as root, and removed with every process it still has when the object
// goes. Without root it stands for the test's own user and makes nothing.
class TestAccount {
public:
    // The name is the prefix and this process's PID, so parallel tests never share one.
    explicit TestAccount(const QString& prefix = QStringLiteral("kestrin-t"));
    ~TestAccount();
    TestAccount(const TestAccount&) = delete;
    TestAccount& operator=(const TestAccount&) = delete;

    bool IsValid() const { return m_valid; }
    // True when the account is not the test's own (it was made here).
    bool IsOther() const { return m_created; }
    QString Name() const { return m_name; }
    uid_t Uid() const { return m_uid; }
    gid_t Gid() const { return m_gid; }

    // Ends every process the account still has (by PID, as /proc lists them).
    void EndItsProcesses() const;

private:
    QString m_name;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_valid = false;
    bool m_created = false;
};
