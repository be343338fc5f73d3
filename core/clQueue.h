// clQueue<T>: bounded ring FIFO for one producer and one consumer, of 32-bit
// samples (int) or bytes (unsigned char). Its storage is a 64-byte aligned
// block it owns, or storage the caller attaches. Transfers never wait: the
// producer owns the push position, the consumer the pull position, and the
// element count is the only field both change (atomically, after the data are
// written or read), so the two sides may run at once without a lock.
//
// Arrays move whole or not at all. Misuse throws clXQueue:
// "clQueue<>::TryPush(): sizeQueue == 0" (one element, no storage),
// "clQueue<>::TryPush(): sizeCount > sizeQueue" (array larger than the ring),
// and the same for TryPull.
#pragma once

#include "core/clAlignedAlloc.h"
#include "core/clException.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

template <class T>
class clQueue
{
public:
    clQueue() = default;
    // Frees owned storage; never throws.
    virtual ~clQueue()
    {
        try
        {
            delete pBlock;
        }
        catch (...)
        {
        }
    }
    clQueue(const clQueue &) = delete;
    clQueue &operator=(const clQueue &) = delete;

    // Frees owned storage and uses the caller's sizeCount elements as the
    // ring (the caller keeps them alive and owns them).
    virtual void Attach(T *pStorage, size_t sizeCount)
    {
        Free();
        sizeQueue = sizeCount;
        pData = pStorage;
        sizePushPos = sizePullPos = 0;
        atomCount.store(0);
    }
    // Room for 2 x the larger of two block sizes (32-bit counts; the
    // 64-bit pair is SetSize(count, alignment)).
    virtual void SetSize(int32_t lBlockA, int32_t lBlockB)
    {
        // A negative size becomes one too large to allocate.
        const int64_t lLarger = std::max(lBlockA, lBlockB);
        SetSize(lLarger < 0 ? SIZE_MAX : size_t(2 * lLarger));
    }
    virtual void SetSize(size_t sizeCount) { SetSize(sizeCount, size_t(64)); }
    // The current capacity only empties the ring. Otherwise frees owned storage
    // and, for a count above 0, allocates sizeCount uninitialised elements at
    // sizeAlign; the block errors of clAlignedAlloc pass to the caller (a ring
    // of 2^31 bytes or more is refused as a negative size) and leave the queue
    // without storage.
    virtual void SetSize(size_t sizeCount, size_t sizeAlign)
    {
        if (sizeCount == sizeQueue)
        {
            Reset();
            return;
        }
        Free();
        if (sizeCount == 0)
            return;
        const int64_t lBytes = sizeCount > size_t(INT32_MAX) ? INT64_MAX : int64_t(sizeCount * sizeof(T));
        auto *pNew = new clAlignedAlloc;
        try
        {
            pNew->SetSize(lBytes, uint64_t(sizeAlign));
        }
        catch (...)
        {
            delete pNew;
            throw;
        }
        pBlock = pNew;
        pData = static_cast<T *>(pBlock->GetPtr());
        sizeQueue = sizeCount;
        sizePushPos = sizePullPos = 0;
        atomCount.store(0);
    }
    // Moves owned storage on or off large pages; the ring is empty afterwards.
    virtual void UseLargePages(bool bEnable)
    {
        if (!pBlock)
            return;
        pBlock->UseLargePages(bEnable);
        pData = static_cast<T *>(pBlock->GetPtr());
        sizePushPos = sizePullPos = 0;
        atomCount.store(0);
    }
    // Empties the ring; the storage stays.
    virtual void Reset()
    {
        sizePushPos = sizePullPos = 0;
        atomCount.store(0);
    }
    // Owned storage only: the ring becomes full of Value.
    virtual void Fill(const T &Value)
    {
        if (!pBlock)
            return;
        sizePushPos = sizePullPos = 0;
        atomCount.store(0);
        std::fill_n(pData, sizeQueue, Value);
        atomCount.store(sizeQueue);
    }
    virtual size_t GetSize() { return sizeQueue; }
    virtual size_t GetCount() { return atomCount.load(); }
    // Gives owned storage back; attached storage stays in use.
    virtual void Free()
    {
        if (!pBlock)
            return;
        delete pBlock;
        pBlock = nullptr;
        pData = nullptr;
        sizeQueue = 0;
        sizePushPos = sizePullPos = 0;
        atomCount.store(0);
    }
    // Locks owned storage in physical memory.
    virtual void Lock()
    {
        if (pBlock)
            pBlock->Lock();
    }

    // false when fewer than sizeCount places are free.
    virtual bool TryPush(const T *pSrc, size_t sizeCount)
    {
        CheckPush(sizeCount);
        if (!HasRoom(sizeCount))
            return false;
        PutItems(pSrc, sizeCount);
        return true;
    }
    // false when the ring is full.
    virtual bool TryPush(const T &Elem)
    {
        CheckPushOne();
        if (!HasRoom(1))
            return false;
        PutItems(&Elem, 1);
        return true;
    }
    // false when fewer than sizeCount elements are queued.
    virtual bool TryPull(T *pDst, size_t sizeCount)
    {
        CheckPull(sizeCount);
        if (!HasData(sizeCount))
            return false;
        GetItems(pDst, sizeCount);
        return true;
    }
    // false when the ring is empty.
    virtual bool TryPull(T &Elem)
    {
        CheckPullOne();
        if (!HasData(1))
            return false;
        GetItems(&Elem, 1);
        return true;
    }

protected:
    void CheckPushOne() const
    {
        if (sizeQueue == 0)
            throw clXQueue("clQueue<>::TryPush(): sizeQueue == 0");
    }
    void CheckPush(size_t sizeCount) const
    {
        if (sizeCount > sizeQueue)
            throw clXQueue("clQueue<>::TryPush(): sizeCount > sizeQueue");
    }
    void CheckPullOne() const
    {
        if (sizeQueue == 0)
            throw clXQueue("clQueue<>::TryPull(): sizeQueue == 0");
    }
    void CheckPull(size_t sizeCount) const
    {
        if (sizeCount > sizeQueue)
            throw clXQueue("clQueue<>::TryPull(): sizeCount > sizeQueue");
    }
    bool HasRoom(size_t sizeCount) const { return sizeQueue - atomCount.load() >= sizeCount; }
    bool HasData(size_t sizeCount) const { return atomCount.load() >= sizeCount; }

    // Copies in at the push position, in at most two segments, then adds to
    // the count. The caller has checked the room.
    void PutItems(const T *pSrc, size_t sizeCount)
    {
        if (sizeCount == 0)
            return;
        const size_t sizeHead = sizePushPos;
        const size_t sizeFirst = std::min(sizeCount, sizeQueue - sizeHead);
        const size_t sizeNext = sizeHead + sizeFirst == sizeQueue ? 0 : sizeHead + sizeFirst;
        if (sizeCount > sizeFirst)
        {
            if (sizeNext != 0)
                throw clXQueue("clQueue<>::TryPush(): sizePushPos != 0");
            if (sizeCount - sizeFirst > sizeHead)
                throw clXQueue("clQueue<>::TryPush(): sizeCount > sizeHead");
        }
        std::copy_n(pSrc, sizeFirst, pData + sizeHead);
        sizePushPos = sizeNext;
        if (sizeCount > sizeFirst)
        {
            std::copy_n(pSrc + sizeFirst, sizeCount - sizeFirst, pData);
            sizePushPos = sizeCount - sizeFirst;
        }
        atomCount.fetch_add(sizeCount);
    }
    // Copies out from the pull position, then takes from the count. The
    // caller has checked the data.
    void GetItems(T *pDst, size_t sizeCount)
    {
        if (sizeCount == 0)
            return;
        const size_t sizeTail = sizePullPos;
        const size_t sizeFirst = std::min(sizeCount, sizeQueue - sizeTail);
        const size_t sizeNext = sizeTail + sizeFirst == sizeQueue ? 0 : sizeTail + sizeFirst;
        if (sizeCount > sizeFirst)
        {
            if (sizeNext != 0)
                throw clXQueue("clQueue<>::TryPull(): sizePullPos != 0");
            if (sizeCount - sizeFirst > sizeTail)
                throw clXQueue("clQueue<>::TryPull(): sizeCount > sizeTail");
        }
        std::copy_n(pData + sizeTail, sizeFirst, pDst);
        sizePullPos = sizeNext;
        if (sizeCount > sizeFirst)
        {
            std::copy_n(pData, sizeCount - sizeFirst, pDst + sizeFirst);
            sizePullPos = sizeCount - sizeFirst;
        }
        atomCount.fetch_sub(sizeCount);
    }

    size_t sizeQueue = 0;
    size_t sizePushPos = 0;
    size_t sizePullPos = 0;
    std::atomic<size_t> atomCount{0};
    clAlignedAlloc *pBlock = nullptr;
    T *pData = nullptr;
};
