/*
 * Arms libfiu failure points in this process. Each Fault claims one of eight shared slots, resets
 * its counters and registers decide as the point's external callback, so the nth call through the
 * point fails with the given errno, or every call when nth is 0. The destructor disables the point
 * and frees the slot. available checks that the wrappers really intercept calls, and childFault
 * builds the preload list and fault text for a child process.
 */
#include "FaultInjection.h"

#define FIU_ENABLE 1
#include <fiu-control.h>
#include <fiu.h>

#include <QtGlobal>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace faults {

namespace {

struct Slot
{
    std::atomic<bool> used{false};
    std::atomic<const char*> point{nullptr};
    std::atomic<int> calls{0};
    std::atomic<int> nth{0};
    std::atomic<bool> triggered{false};
};

// At most eight Faults can be armed at once.
std::array<Slot, 8> faultSlots;

void initOnce()
{
    static const bool done = [] {
        fiu_init(0);
        return true;
    }();
    Q_UNUSED(done);
}

// When several used slots match the name, the last one wins. Example: with nth 3, calls 1, 2 and 4
// pass and only call 3 fails.
int decide(const char* name, int*, void**, unsigned int*)
{
    Slot* found = nullptr;
    for (Slot& candidate : faultSlots) {
        const char* point = candidate.point;
        if (candidate.used && point && std::strcmp(point, name) == 0) {
            found = &candidate;
        }
    }
    if (!found) {
        return 0;
    }
    Slot& slot = *found;
    const int call = ++slot.calls;
    const int nth = slot.nth;
    const bool fail = nth == 0 || call == nth;
    if (fail) {
        slot.triggered = true;
    }
    return fail ? 1 : 0;
}

} // namespace

bool available()
{
    // The wrappers are there when a failing open() says so.
    const Fault probe(Open, ENOTRECOVERABLE, 1);
    // The probe arms open to fail on its first call. If this open succeeds, the wrappers are not
    // loaded.
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int error = errno;
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return error == ENOTRECOVERABLE;
}

Fault::Fault(const char* point, int error, int nth)
{
    initOnce();
    for (size_t i = 0; i < faultSlots.size(); ++i) {
        // exchange claims a free slot atomically, so two Faults never take the same one.
        if (!faultSlots[i].used.exchange(true)) {
            m_slot = int(i);
            break;
        }
    }
    Q_ASSERT(m_slot >= 0);
    Slot& slot = faultSlots[size_t(m_slot)];
    slot.calls = 0;
    slot.nth = nth;
    slot.triggered = false;
    // The point is set only after the counters are reset, because decide matches a slot by its
    // point.
    slot.point = point;
    // libfiu's wrappers set errno to the fault's info.
    fiu_enable_external(point, 1, reinterpret_cast<void*>(std::intptr_t(error)), 0, decide);
}

Fault::~Fault()
{
    Slot& slot = faultSlots[size_t(m_slot)];
    fiu_disable(slot.point.load());
    slot.point = nullptr;
    slot.used = false;
}

int Fault::calls() const
{
    return faultSlots[size_t(m_slot)].calls;
}

bool Fault::triggered() const
{
    return faultSlots[size_t(m_slot)].triggered;
}

ChildFault childFault(const char* point, int error, int nth, const QString& countFile)
{
    // The colon joins the two libraries in LD_PRELOAD form, and the fault text reads "point nth
    // error".
    return ChildFault{QStringLiteral(VERIMETRA_FIU_POSIX_PRELOAD ":" VERIMETRA_FAULT_PRELOAD),
                      QStringLiteral("%1 %2 %3").arg(QLatin1String(point)).arg(nth).arg(error),
                      countFile};
}

} // namespace faults
