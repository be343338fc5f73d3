// The counting allocator of AllocationCounter.h.
#include "tests/engine/jobs/AllocationCounter.h"
#include "tests/SanitizerBuild.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>

#if defined(TARVANEL_ASAN) || defined(TARVANEL_TSAN)

// The sanitizer runtimes' hook interface (g++ ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*fMalloc)(const volatile void *, size_t),
                                                         void (*fFree)(const volatile void *));

namespace
{
// Runs inside the allocator, so it must never allocate itself. Note() touches only two atomics.
// The block and its size are ignored because only the number of calls counts.
void NoteMalloc(const volatile void *, size_t)
{
    alloccount::Note();
}
void NoteFree(const volatile void *) {}
// The initialiser exists for its side effect: it registers both hooks during the program's static
// initialisation. The stored result is not read.
const int iHooksInstalled = __sanitizer_install_malloc_and_free_hooks(NoteMalloc, NoteFree);
}  // namespace

#else

extern "C"
{
void *__libc_malloc(size_t sizeBytes);
void *__libc_calloc(size_t sizeCount, size_t sizeBytes);
void *__libc_realloc(void *vpBlock, size_t sizeBytes);
void *__libc_memalign(size_t sizeAlign, size_t sizeBytes);
void *__libc_valloc(size_t sizeBytes);
void *__libc_pvalloc(size_t sizeBytes);
void __libc_free(void *vpBlock);

// A definition in the program takes the place of glibc's own malloc. Forwarding to the __libc_
// name keeps the call from coming back here.
void *malloc(size_t sizeBytes) noexcept
{
    alloccount::Note();
    return __libc_malloc(sizeBytes);
}
void *calloc(size_t sizeCount, size_t sizeBytes) noexcept
{
    alloccount::Note();
    return __libc_calloc(sizeCount, sizeBytes);
}
void *realloc(void *vpBlock, size_t sizeBytes) noexcept
{
    // Counts one per call, even if the block shrinks or stays where it is.
    alloccount::Note();
    return __libc_realloc(vpBlock, sizeBytes);
}
void free(void *vpBlock) noexcept
{
    __libc_free(vpBlock);
}
void *memalign(size_t sizeAlign, size_t sizeBytes) noexcept
{
    alloccount::Note();
    return __libc_memalign(sizeAlign, sizeBytes);
}
void *aligned_alloc(size_t sizeAlign, size_t sizeBytes) noexcept
{
    alloccount::Note();
    return __libc_memalign(sizeAlign, sizeBytes);
}
int posix_memalign(void **vppBlock, size_t sizeAlign, size_t sizeBytes) noexcept
{
    // Refused alignments return before Note() and are not counted. A power of two shares no bit
    // with the number below it: 16 & 15 is 0, but 24 & 23 is 16, so 24 gives EINVAL. Zero fails
    // the size test.
    if (sizeAlign < sizeof(void *) || (sizeAlign & (sizeAlign - 1)) != 0)
        return EINVAL;
    alloccount::Note();
    void *vpBlock = __libc_memalign(sizeAlign, sizeBytes);
    if (vpBlock == nullptr)
        return ENOMEM;
    *vppBlock = vpBlock;
    return 0;
}
void *valloc(size_t sizeBytes) noexcept
{
    alloccount::Note();
    return __libc_valloc(sizeBytes);
}
void *pvalloc(size_t sizeBytes) noexcept
{
    alloccount::Note();
    return __libc_pvalloc(sizeBytes);
}
}

#endif
