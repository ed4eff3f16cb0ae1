// Linked into every test program of the ThreadSanitizer tree (cmake/corvane.cmake).
// libstdc++ takes a timed mutex on the steady clock through pthread_mutex_clocklock, which the
// ThreadSanitizer runtime of clang 14 does not intercept: it sees the unlock but never the lock
// (the main window's step lock, taken with try_lock_for, is reported as "unlock of an unlocked
// mutex"), and every access the lock orders would look like a race. This takes the same lock
// through pthread_mutex_timedlock, which the runtime does intercept, with the deadline moved onto
// the real-time clock.
#include <pthread.h>
#include <time.h>

extern "C" int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock,
                                       const struct timespec* deadline) noexcept {
    if (clock == CLOCK_REALTIME) {
        return pthread_mutex_timedlock(mutex, deadline);
    }
    constexpr long long kNanosecondsPerSecond = 1000000000LL;
    timespec now{};
    timespec real{};
    clock_gettime(clock, &now);
    clock_gettime(CLOCK_REALTIME, &real);
    const long long left = (static_cast<long long>(deadline->tv_sec) - now.tv_sec) * kNanosecondsPerSecond +
                           (deadline->tv_nsec - now.tv_nsec);
    const long long at = static_cast<long long>(real.tv_sec) * kNanosecondsPerSecond + real.tv_nsec +
                         (left > 0 ? left : 0);
    timespec realDeadline{};
    realDeadline.tv_sec = static_cast<time_t>(at / kNanosecondsPerSecond);
    realDeadline.tv_nsec = static_cast<long>(at % kNanosecondsPerSecond);
    return pthread_mutex_timedlock(mutex, &realDeadline);
}
