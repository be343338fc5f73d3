// Heap records of the cipher, the hash and the random generator: zero-filled
// blocks from the C runtime heap, wiped before they go back.
#pragma once

#include <cstddef>
#include <cstdint>

// A zero-filled block of uiSize bytes, or null when the heap refuses.
void *CryptoRecordAlloc(size_t uiSize);

// Gives back a block from CryptoRecordAlloc of uiSize bytes; null does nothing.
// The caller wipes it first.
void CryptoRecordFree(void *vpRecord, size_t uiSize);

// Overwrites uiSize bytes with ucValue in a way the compiler cannot drop.
void CryptoWipe(void *vpBlock, size_t uiSize, uint8_t ucValue = 0);

// Tests only: a replacement for the allocation (a malloc block, or null for
// an exhausted heap) and a hook that sees every block just before it is
// freed. Null restores the plain heap.
using CryptoAllocHook = void *(*)(size_t uiSize);
using CryptoFreeHook = void (*)(const void *vpRecord, size_t uiSize);
void SetCryptoHeapForTests(CryptoAllocHook pAlloc, CryptoFreeHook pFree);
