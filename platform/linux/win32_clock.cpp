// The performance counter: a monotonic clock counting nanoseconds, or a source a caller drives.

#include "platform/linux/control.h"

#include <SDL.h>

#include <chrono>

namespace {

// When set, this function replaces the steady clock as the counter's source and drivenFrequency
// replaces the nanosecond rate; while it is empty the real clock is used.
std::function<std::int64_t()> drivenCounter;
std::int64_t drivenFrequency = 0;

}  // namespace

void platformSetClock(std::function<std::int64_t()> counter, std::int64_t frequency) {
    drivenCounter = std::move(counter);
    drivenFrequency = frequency;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) return FALSE;
    if (drivenCounter) {
        count->QuadPart = drivenCounter();
    } else {
        count->QuadPart = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    }
    return TRUE;
}

void Sleep(DWORD milliseconds) { SDL_Delay(milliseconds); }

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    // Without a driven counter the rate is 10^9 ticks per second, matching the nanosecond counts,
    // so a difference of 16,000,000 ticks reads as 16 ms.
    frequency->QuadPart = drivenCounter ? drivenFrequency : 1000000000;
    return TRUE;
}
