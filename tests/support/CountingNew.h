#pragma once
// Replaces the global operator new with one that counts every call, so a test
// can show that a stretch of frames allocates nothing. Include it in exactly
// one source file of a test binary: the replacement is the program's own.
//
// Every form that pairs with the plain operator delete is replaced, the
// nothrow ones included (the platform allocates with them): a form left to the
// runtime would allocate with its own new and free with this delete, which the
// address sanitizer reports as a mismatch. The deletes are never inlined:
// GCC would then see a free of what operator new returned, and warn.

#include <atomic>
#include <cstdlib>
#include <new>

namespace countingnew
{
inline std::atomic<long> g_iNews{0};

inline void* Allocate(std::size_t n) noexcept
{
    ++g_iNews;
    return std::malloc(n ? n : 1);
}
} // namespace countingnew

void* operator new(std::size_t n)
{
    if (void* p = countingnew::Allocate(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    if (void* p = countingnew::Allocate(n))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return countingnew::Allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return countingnew::Allocate(n);
}
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
