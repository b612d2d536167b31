// Stands in for pkexec: installed set-user-id root by the test, it writes its argument
// vector to the file KESTRIN_FAKE_PKEXEC_LOG names (one argument a line, then "--") and
// answers as KESTRIN_FAKE_PKEXEC_ANSWER says: "dismiss" exits 126, as when the user
// closes the prompt; "refuse" exits 127 with pkexec's message when no agent can ask;
// anything else runs the program as root, without a shell and with a clean
// environment, as pkexec does once the user is authorised; but only when one of the
// arguments is the PID that KESTRIN_FAKE_PKEXEC_PID names, so that a test that went
// astray cannot end another process as root.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (const char* log = std::getenv("KESTRIN_FAKE_PKEXEC_LOG")) {
        if (std::FILE* file = std::fopen(log, "a")) {
            for (int i = 0; i < argc; ++i)
                std::fprintf(file, "%s\n", argv[i]);
            std::fputs("--\n", file);
            std::fclose(file);
        }
    }
    const char* answer = std::getenv("KESTRIN_FAKE_PKEXEC_ANSWER");
    if (answer && std::strcmp(answer, "dismiss") == 0)
        return 126;
    if (answer && std::strcmp(answer, "refuse") == 0) {
        std::fputs("Error executing command as another user: No authentication agent found.\n",
                   stderr);
        return 127;
    }
    const char* only = std::getenv("KESTRIN_FAKE_PKEXEC_PID");
    bool named = false;
    for (int i = 2; only && i < argc; ++i)
        named = named || std::strcmp(argv[i], only) == 0;
    if (!named || argc < 2 || argv[1][0] != '/' || ::setgid(0) != 0 || ::setuid(0) != 0)
        return 127;
    char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char* environment[] = {path, nullptr};
    ::execve(argv[1], argv + 1, environment);
    return 127;
}
