#pragma once
// Replaces the global operator new with one that counts every call, so a test
// can show that a stretch of frames allocates nothing. Include it in exactly
// one source file of a test binary: the replacement is the program's own.

#include <atomic>
#include <cstdlib>
#include <new>

namespace countingnew
{
inline std::atomic<long> g_iNews{0};
}

void* operator new(std::size_t n)
{
    ++countingnew::g_iNews;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
