// Linked into every program of the thread-sanitizer build only.
//
// Qt starts programs with clone(CLONE_VM | CLONE_VFORK): the child runs in the
// parent's memory until it executes the program. The checker's clone hook then
// does its after-fork bookkeeping in the child, which shares the parent's
// thread state, so the parent's calling thread stops being watched for locks
// and atomics for good, and every hand-off it makes afterwards is reported as a
// race. A single QProcess::start before a mutex hand-off is enough to show it.
// The checker itself turns vfork() into fork() for this reason; this does the
// same for the vfork-like clone, so the child gets memory of its own.
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) {
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    va_list rest;
    va_start(rest, arg);
    auto* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK))
        flags &= ~(CLONE_VM | CLONE_VFORK);
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
