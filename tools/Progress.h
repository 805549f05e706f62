#pragma once
// A line on stderr every few seconds of a long run, so a run of thousands of
// frames shows it is moving. A run shorter than the interval prints nothing.
// Allocates nothing: it may be called from inside a counted frame.

#include <cstdio>
#include <ctime>

class CXProgress
{
  public:
    CXProgress(const char* szWho, unsigned long iTotal, double fIntervalSeconds = 2.0)
        : szWho(szWho), iTotal(iTotal), fInterval(fIntervalSeconds), fNext(Now() + fInterval)
    {
    }

    void Step(unsigned long iDone)
    {
        const double fNow = Now();
        if (fNow < fNext || iDone >= iTotal)
            return;
        fNext = fNow + fInterval;
        std::fprintf(stderr, "%s: frame %lu of %lu (%lu %%)\n", szWho, iDone, iTotal,
                     100 * iDone / iTotal);
    }

  private:
    static double Now()
    {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }

    const char* szWho;
    unsigned long iTotal;
    double fInterval;
    double fNext;
};
