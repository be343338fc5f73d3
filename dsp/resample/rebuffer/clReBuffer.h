// clReBuffer: a FIFO that takes puts of any length and hands out blocks of a
// fixed length once enough samples are queued. One object holds either float
// samples (Put, Get) or double samples (PutDouble, GetDouble), never both. The
// storage is a page-locked, 64-byte aligned ring whose byte size is a power of
// two; it grows on demand (at least doubling) and only shrinks when the object
// is destroyed. Not synchronised: one thread at a time.
#pragma once

#include <cstdint>

#include "core/clAlignedAlloc.h"

class clReBuffer
{
public:
    clReBuffer() = default;
    clReBuffer(const clReBuffer &) = delete;
    clReBuffer &operator=(const clReBuffer &) = delete;
    // Empties the FIFO and frees the storage.
    virtual ~clReBuffer();

    // Appends lCount samples (nothing for lCount <= 0), growing the storage
    // when needed. A queue that would reach 2^30 bytes throws std::range_error
    // "clReBuffer::Put(): size overflow" ("clReBuffer::PutDouble(): ...")
    // and changes nothing; a failed growth passes the storage's
    // std::runtime_error through and keeps the queued samples.
    void Put(const float *fpSrc, int32_t lCount);
    void PutDouble(const double *dpSrc, int32_t lCount);
    // Moves the lCount oldest samples to the destination and returns true
    // when that many are queued; otherwise returns false and changes nothing.
    // lCount 0 returns true, a negative count false.
    bool Get(float *fpDst, int32_t lCount);
    bool GetDouble(double *dpDst, int32_t lCount);
    // Empties the FIFO; capacity and storage stay.
    virtual void Reset();

protected:
    int32_t lSize = 0;    // capacity in samples; 0 while there is no storage
    int32_t lPutPos = 0;  // where the next put sample goes
    int32_t lGetPos = 0;  // the oldest queued sample
    int32_t lCount = 0;   // queued samples
    clDSPAlloc Buffer;

    template <class T>
    void PutItems(const T *tpSrc, int32_t lItems, const char *cpMethod);
    template <class T>
    bool GetItems(T *tpDst, int32_t lItems);
    template <class T>
    void Grow(int32_t lBytes);
};

// Put and Get by sample type, for code written once for float and double.
inline void FifoPut(clReBuffer &Fifo, const float *fpSrc, int32_t lCount) { Fifo.Put(fpSrc, lCount); }
inline void FifoPut(clReBuffer &Fifo, const double *dpSrc, int32_t lCount) { Fifo.PutDouble(dpSrc, lCount); }
inline bool FifoGet(clReBuffer &Fifo, float *fpDst, int32_t lCount) { return Fifo.Get(fpDst, lCount); }
inline bool FifoGet(clReBuffer &Fifo, double *dpDst, int32_t lCount) { return Fifo.GetDouble(dpDst, lCount); }

// clReBufferT: the same FIFO for items of another type; the byte form
// clReBufferT<unsigned char> queues 1-bit data, clReBufferT<int> decoded PCM. Put, Get and Reset behave as
// above ("clReBufferT::Put(): size overflow").
template <class T>
class clReBufferT : protected clReBuffer
{
public:
    void Put(const T *tpSrc, int32_t lItems) { PutItems(tpSrc, lItems, "clReBufferT::Put()"); }
    bool Get(T *tpDst, int32_t lItems) { return GetItems(tpDst, lItems); }
    // Queued items.
    int32_t GetCount() const { return lCount; }
    using clReBuffer::Reset;
};
