#pragma once

#include "common/Types.h"

#include <string>

// Elapsed time on the high-resolution counter.
class Timer {
public:
    using Value = u64;

    Timer();

    static Value GetCurrentValue();
    static double TicksToSeconds(Value ticks);
    static Value SecondsToTicks(double seconds);
    static Value NanosecondsToTicks(double ns);

    void Reset();
    Value GetStartValue() const { return m_start; }

    double GetTimeSeconds() const;
    double GetTimeMilliseconds() const;
    double GetTimeNanoseconds() const;
    double GetTimeSecondsAndReset();
    double GetTimeMillisecondsAndReset();
    bool ResetIfSecondsPassed(double seconds);

private:
    Value m_start;
};

u64 GetTickFrequency();
u64 GetCurrentTicks();
void SleepUntilTicks(u64 deadline);
void SleepMilliseconds(u32 ms);

u64 GetAvailablePhysicalMemory();
std::string GetOSVersionString();
bool InhibitDisplaySleep(bool inhibit);
// Starts playing a sound file and returns; false when it cannot. The host's player does the playing (none
// is installed by default).
bool PlaySoundAsync(const char* path);
using PlaySoundHook = bool (*)(const char* path);
void SetPlaySoundHook(PlaySoundHook hook);
u64 GetCPUTicksPerSecondFromRegistry();
