#include "dsp/resample/rebuffer/clReBuffer.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace
{

// The storage's byte size is a signed 32-bit quantity.
constexpr int64_t kMaxBytes = int64_t(1) << 30;

}  // namespace

clReBuffer::~clReBuffer()
{
    Reset();
    lSize = 0;
    Buffer.Free();
}

void clReBuffer::Reset()
{
    lCount = 0;
    lPutPos = 0;
    lGetPos = 0;
}

void clReBuffer::Put(const float *fpSrc, int32_t lItems)
{
    PutItems(fpSrc, lItems, "clReBuffer::Put()");
}

void clReBuffer::PutDouble(const double *dpSrc, int32_t lItems)
{
    PutItems(dpSrc, lItems, "clReBuffer::PutDouble()");
}

bool clReBuffer::Get(float *fpDst, int32_t lItems)
{
    return GetItems(fpDst, lItems);
}

bool clReBuffer::GetDouble(double *dpDst, int32_t lItems)
{
    return GetItems(dpDst, lItems);
}

template <class T>
void clReBuffer::Grow(int32_t lBytes)
{
    int32_t lNewBytes = 1;
    while (lNewBytes <= lBytes)
        lNewBytes <<= 1;
    T *tpData = static_cast<T *>(Buffer.Resize(lNewBytes, 64));
    // Make the queued samples run contiguously from lGetPos: a wrapped head
    // at index 0 moves behind the old end (the new ring is at least twice
    // the old one, so it fits).
    const int32_t lTail = lSize - lGetPos;
    if (lCount > lTail)
        std::memcpy(tpData + lSize, tpData, size_t(lCount - lTail) * sizeof(T));
    lSize = lNewBytes / int32_t(sizeof(T));
    // The put position always follows from the get position and the count,
    // whatever an earlier put of nothing folded it to.
    lPutPos = (lGetPos + lCount) % lSize;
}

template <class T>
void clReBuffer::PutItems(const T *tpSrc, int32_t lItems, const char *cpMethod)
{
    if (lItems <= 0)
        return;
    const int64_t lBytes = (int64_t(lCount) + lItems) * int64_t(sizeof(T));
    if (lBytes >= kMaxBytes)
        throw std::range_error(std::string(cpMethod) + ": size overflow");
    if (lGetPos >= lSize)
        lGetPos = 0;
    if (lBytes > Buffer.GetSize())
        Grow<T>(int32_t(lBytes));
    if (lPutPos >= lSize)
        lPutPos = 0;
    T *tpData = static_cast<T *>(Buffer.GetPtr());
    const int32_t lRoom = lSize - lPutPos;
    if (lRoom < lItems)
    {
        std::memcpy(tpData + lPutPos, tpSrc, size_t(lRoom) * sizeof(T));
        std::memcpy(tpData, tpSrc + lRoom, size_t(lItems - lRoom) * sizeof(T));
        lPutPos = lItems - lRoom;
    }
    else
    {
        std::memcpy(tpData + lPutPos, tpSrc, size_t(lItems) * sizeof(T));
        lPutPos += lItems;
    }
    lCount += lItems;
}

template <class T>
bool clReBuffer::GetItems(T *tpDst, int32_t lItems)
{
    if (lItems < 0 || lCount < lItems)
        return false;
    if (lItems == 0)
        return true;
    if (lGetPos >= lSize)
        lGetPos = 0;
    const T *tpData = static_cast<const T *>(Buffer.GetPtr());
    const int32_t lTail = lSize - lGetPos;
    if (lTail < lItems)
    {
        std::memcpy(tpDst, tpData + lGetPos, size_t(lTail) * sizeof(T));
        std::memcpy(tpDst + lTail, tpData, size_t(lItems - lTail) * sizeof(T));
        lGetPos = lItems - lTail;
    }
    else
    {
        std::memcpy(tpDst, tpData + lGetPos, size_t(lItems) * sizeof(T));
        lGetPos += lItems;
    }
    lCount -= lItems;
    return true;
}

// The item types of clReBufferT.
template void clReBuffer::PutItems<unsigned char>(const unsigned char *, int32_t, const char *);
template bool clReBuffer::GetItems<unsigned char>(unsigned char *, int32_t);
template void clReBuffer::PutItems<int>(const int *, int32_t, const char *);
template bool clReBuffer::GetItems<int>(int *, int32_t);
