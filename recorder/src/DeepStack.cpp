// SPDX-License-Identifier: GPL-2.0-or-later
#include "DeepStack.h"

#include <cstdint>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUENDA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENDA_ASAN 1
#endif
#endif

#ifdef QUENDA_ASAN
extern "C" void __sanitizer_start_switch_fiber(void **fakeStackSave, const void *bottom, size_t size);
extern "C" void __sanitizer_finish_switch_fiber(void *fakeStackSave, const void **bottomOld, size_t *sizeOld);
#endif

namespace quenda::rec {
namespace {

// Reserved, not committed: a 250,000-level tree takes a few hundred MiB of it (more under the
// address sanitizer, whose frames are larger).
constexpr size_t kStackBytes = size_t(4) << 30;
constexpr size_t kGuardBytes = size_t(64) << 10;

struct Call
{
    const std::function<void()> *work;
    std::exception_ptr error;
    ucontext_t caller;
    ucontext_t deep;
#ifdef QUENDA_ASAN
    const void *callerBottom = nullptr;
    size_t callerSize = 0;
#endif
};

// makecontext passes ints only: the pointer goes in two halves.
void Enter(unsigned int high, unsigned int low)
{
    auto *call = reinterpret_cast<Call *>((uintptr_t(high) << 32) | uintptr_t(low));
#ifdef QUENDA_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &call->callerBottom, &call->callerSize);
#endif
    try {
        (*call->work)();
    } catch (...) {
        call->error = std::current_exception();
    }
#ifdef QUENDA_ASAN
    __sanitizer_start_switch_fiber(nullptr, call->callerBottom, call->callerSize);
#endif
    swapcontext(&call->deep, &call->caller);
}

// Threads created without a size of their own take the process default: raised while deep work
// runs, restored when the last one ends.
class ThreadDefault
{
public:
    explicit ThreadDefault(size_t bytes)
    {
        if (bytes == 0)
            return;
        std::lock_guard lock(Mutex());
        pthread_attr_t attr;
        if (pthread_getattr_default_np(&attr) != 0)
            return;
        size_t current = 0;
        pthread_attr_getstacksize(&attr, &current);
        if (bytes > current && pthread_attr_setstacksize(&attr, bytes) == 0 && pthread_setattr_default_np(&attr) == 0) {
            m_raised = true;
            if (Users()++ == 0)
                Saved() = current;
        }
        pthread_attr_destroy(&attr);
    }
    ~ThreadDefault()
    {
        if (!m_raised)
            return;
        std::lock_guard lock(Mutex());
        if (--Users() > 0)
            return;
        pthread_attr_t attr;
        if (pthread_getattr_default_np(&attr) == 0) {
            pthread_attr_setstacksize(&attr, Saved());
            pthread_setattr_default_np(&attr);
            pthread_attr_destroy(&attr);
        }
    }
    ThreadDefault(const ThreadDefault &) = delete;
    ThreadDefault &operator=(const ThreadDefault &) = delete;

private:
    static std::mutex &Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static int &Users()
    {
        static int users = 0;
        return users;
    }
    static size_t &Saved()
    {
        static size_t saved = 0;
        return saved;
    }
    bool m_raised = false;
};

} // namespace

size_t WriterStackFor(size_t depth)
{
    // Measured: libisofs' writer takes about 100 to 250 bytes per level.
    return depth < 4096 ? 0 : depth * 512 + (size_t(16) << 20);
}

void RunOnDeepStack(const std::function<void()> &work, size_t threadStackBytes)
{
    ThreadDefault threads(threadStackBytes);
    void *stack = mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) {
        work(); // as deep as the thread's own stack goes
        return;
    }
    mprotect(stack, kGuardBytes, PROT_NONE); // an overflow faults instead of writing elsewhere
    Call call{&work, nullptr, {}, {}};
    getcontext(&call.deep);
    call.deep.uc_stack.ss_sp = stack;
    call.deep.uc_stack.ss_size = kStackBytes;
    call.deep.uc_link = nullptr;
    const auto address = reinterpret_cast<uintptr_t>(&call);
    makecontext(&call.deep, reinterpret_cast<void (*)()>(&Enter), 2, static_cast<unsigned int>(address >> 32),
                static_cast<unsigned int>(address & 0xFFFFFFFFu));
#ifdef QUENDA_ASAN
    void *fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, stack, kStackBytes);
#endif
    swapcontext(&call.caller, &call.deep);
#ifdef QUENDA_ASAN
    __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
    munmap(stack, kStackBytes);
    if (call.error)
        std::rethrow_exception(call.error);
}

} // namespace quenda::rec
