#pragma once

// Faults from outside, injected: libfiu's POSIX wrappers (preloaded into the test
// by CTest) make chosen system calls fail with a chosen error, as a full disk or a
// failing one would.

#include <QByteArray>
#include <QString>

namespace faults {

// The points the writers and readers pass through, as libfiu names them.
inline constexpr const char* Open = "posix/io/oc/open";
inline constexpr const char* Close = "posix/io/oc/close";
inline constexpr const char* Write = "posix/io/rw/write";
inline constexpr const char* Read = "posix/io/rw/read";
inline constexpr const char* Fsync = "posix/io/sync/fsync";
inline constexpr const char* Rename = "posix/io/dir/rename";

// Whether libfiu's wrappers are in this process: without them nothing can be
// injected, and a test that relies on it must fail rather than pass unchecked.
bool available();

// While it lives, the `nth` call (counted from 1) through `point` fails with
// `error`, and no other; with `nth` 0, every call fails. One fault a point at a
// time.
class Fault
{
public:
    Fault(const char* point, int error, int nth);
    ~Fault();
    Fault(const Fault&) = delete;
    Fault& operator=(const Fault&) = delete;

    // The calls through the point so far.
    int calls() const;
    // Whether a call was made to fail.
    bool triggered() const;

private:
    int m_slot = -1;
};

// The environment that makes a child process fail as Fault would: libfiu's
// wrappers and this project's small library that reads the fault from the
// environment, and writes the number of calls through the point to `countFile` at
// the end. Give the variables to QProcessEnvironment::insert.
struct ChildFault
{
    QString preload; // LD_PRELOAD
    QString fault;   // VERIMETRA_FAULT
    QString countTo; // VERIMETRA_FAULT_COUNT
};
ChildFault childFault(const char* point, int error, int nth, const QString& countFile);

} // namespace faults
