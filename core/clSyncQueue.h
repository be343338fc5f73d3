// clSyncQueue<T>: a clQueue with a mutex, a space condition (producers wait
// for room), a data condition (consumers wait for elements) and an active
// flag. Offers non-waiting, waiting and millisecond-timed transfers of one
// element or a whole array, and status forms for device callbacks:
// 0 done, 1 empty (or refilled), 2 full, 3 inactive.
//
// Created inactive. Inactive, producers stop at once while consumers still
// drain what is queued; SetActive(false) wakes every waiter of both sides.
// SetActive clears the flag before it takes the lock, so a pull that found
// the queue active and fell short looks again once the flag has gone.
// A time-out is never an exception (false, 0 or a status); the capacity
// errors of clQueue are thrown as there, and a failing wait throws
// clWinException "clCondition::Wait()".
//
// The inherited TryPull forms, SetSize, Attach, Free, Lock and UseLargePages
// take no lock; the last five are for times when neither side transfers.
#pragma once

#include "core/clCondition.h"
#include "core/clMutex.h"
#include "core/clQueue.h"

template <class T>
class clSyncQueue : public clQueue<T>
{
public:
    clSyncQueue() = default;
    ~clSyncQueue() override = default;

    // Empties the ring under the lock; wakes nobody.
    void Reset() override
    {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        ResetUnlocked();
    }
    // As clQueue::Fill, under the lock; wakes nobody.
    void Fill(const T &Value) override
    {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        clQueue<T>::Fill(Value);
    }
    // false at once while inactive or when the room is short.
    bool TryPush(const T *pSrc, size_t sizeCount) override { return TryPushItems(pSrc, sizeCount, false); }
    bool TryPush(const T &Elem) override { return TryPushItems(&Elem, 1, true); }
    using clQueue<T>::TryPull;

    // Stores the flag and returns the previous one. Clearing it wakes every
    // waiting producer and consumer.
    virtual bool SetActive(bool bActivate)
    {
        const bool bWas = bActive.exchange(bActivate);
        if (!bActivate)
        {
            // Taken so that a waiter between its test of the flag and its
            // wait cannot miss the wake-up.
            clSafeMutex Guard(&Mutex);
            Guard.Lock();
            condSpace.Broadcast();
            condData.Broadcast();
        }
        return bWas;
    }
    virtual bool IsActive() { return bActive.load(); }
    // Wakes every waiting consumer, which asks KeepWaiting before it waits again.
    void WakeConsumers()
    {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        condData.Broadcast();
    }
    // Wakes every waiting producer, which asks KeepWaitingForRoom before it
    // waits again.
    void WakeProducers()
    {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        condSpace.Broadcast();
    }

    // Wait for room and push the whole array or element: true when done,
    // false when the queue is or becomes inactive or a timed wait expired
    // (each wait gets the full time again).
    virtual bool Push(const T *pSrc, size_t sizeCount, uint32_t uMilliseconds)
    {
        return PushItems(pSrc, sizeCount, false, true, uMilliseconds);
    }
    virtual bool Push(const T *pSrc, size_t sizeCount) { return PushItems(pSrc, sizeCount, false, false, 0); }
    virtual bool Push(const T &Elem, uint32_t uMilliseconds) { return PushItems(&Elem, 1, true, true, uMilliseconds); }
    virtual bool Push(const T &Elem) { return PushItems(&Elem, 1, true, false, 0); }

    // Wait for room and push as many elements as fit, up to sizeCount: the
    // count pushed, 0 when the queue is or becomes inactive, the timed wait
    // expired or sizeCount is 0. Waits only while the queue is full; a
    // push that fills it starts a reading phase as a blocked push does.
    virtual size_t PushUpTo(const T *pSrc, size_t sizeCount, uint32_t uMilliseconds)
    {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        while (bActive.load())
        {
            const size_t sizeRoom = std::min(sizeCount, this->sizeQueue - this->atomCount.load());
            if (sizeRoom > 0 || sizeCount == 0)
            {
                this->PutItems(pSrc, sizeRoom);
                if (sizeRoom < sizeCount)
                    OnPushBlocked();
                condData.Signal();
                return sizeRoom;
            }
            OnPushBlocked();
            if (!condSpace.Wait(Mutex, uMilliseconds))
                return 0;
        }
        return 0;
    }

    // Wait for data and pull the whole array or element: true when done,
    // false when too little is queued on an inactive queue or a timed wait
    // expired.
    virtual bool Pull(T *pDst, size_t sizeCount, uint32_t uMilliseconds)
    {
        size_t sizeDone;
        return PullItems(pDst, sizeCount, false, false, true, uMilliseconds, sizeDone);
    }
    virtual bool Pull(T *pDst, size_t sizeCount)
    {
        size_t sizeDone;
        return PullItems(pDst, sizeCount, false, false, false, 0, sizeDone);
    }
    virtual bool Pull(T &Elem, uint32_t uMilliseconds)
    {
        size_t sizeDone;
        return PullItems(&Elem, 1, true, false, true, uMilliseconds, sizeDone);
    }
    virtual bool Pull(T &Elem)
    {
        size_t sizeDone;
        return PullItems(&Elem, 1, true, false, false, 0, sizeDone);
    }
    // As the array Pull, but an inactive queue hands out what it holds, up
    // to sizeCount. Returns the count read; 0 when a timed wait expired.
    virtual size_t PullUpTo(T *pDst, size_t sizeCount, uint32_t uMilliseconds)
    {
        size_t sizeDone = 0;
        PullItems(pDst, sizeCount, false, true, true, uMilliseconds, sizeDone);
        return sizeDone;
    }
    virtual size_t PullUpTo(T *pDst, size_t sizeCount)
    {
        size_t sizeDone = 0;
        PullItems(pDst, sizeCount, false, true, false, 0, sizeDone);
        return sizeDone;
    }

    // Never wait for the other side: 0 done, 1 too little data (active),
    // 3 nothing can be pulled and the queue is inactive.
    virtual int32_t TryPullStatus(T *pDst, size_t sizeCount) { return PullStatus(pDst, sizeCount, false); }
    virtual int32_t TryPullStatus(T &Elem) { return PullStatus(&Elem, 1, true); }
    // 0 done (also while inactive), 2 too little room (active), 3 too little
    // room and inactive.
    virtual int32_t TryPushStatus(const T *pSrc, size_t sizeCount) { return PushStatus(pSrc, sizeCount, false); }
    virtual int32_t TryPushStatus(const T &Elem) { return PushStatus(&Elem, 1, true); }
    // As the array TryPullStatus, but a short active queue is filled whole
    // with Value (as Fill) under the same hold of the lock, so no push can
    // land between the test and the refill: 0 done, 1 refilled, 3 inactive
    // (nothing taken, not refilled).
    virtual int32_t TryPullStatusOrFill(T *pDst, size_t sizeCount, const T &Value)
    {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        const int32_t iStatus = PullStatusLocked(pDst, sizeCount, false);
        if (iStatus == 1)
            clQueue<T>::Fill(Value);
        return iStatus;
    }

protected:
    // Empties the ring; the caller holds the lock.
    virtual void ResetUnlocked() { clQueue<T>::Reset(); }
    // Called with the lock held when a push lacks room and when a pull lacks
    // data, before it waits or gives up.
    virtual void OnPushBlocked() {}
    virtual void OnPullBlocked() {}
    // Consulted with the lock held before every pull looks at the data.
    virtual bool CanPull() { return true; }
    // Consulted with the lock held before every wait of a pull; false ends
    // the pull as a time-out does.
    virtual bool KeepWaiting() { return true; }
    // Consulted with the lock held before every wait of a push; false ends
    // the push as a time-out does.
    virtual bool KeepWaitingForRoom() { return true; }

    std::atomic<bool> bActive{false};
    clMutex Mutex;
    clCondition condSpace;
    clCondition condData;

private:
    void CheckPushSize(size_t sizeCount, bool bOne)
    {
        if (bOne)
            this->CheckPushOne();
        else
            this->CheckPush(sizeCount);
    }
    void CheckPullSize(size_t sizeCount, bool bOne)
    {
        if (bOne)
            this->CheckPullOne();
        else
            this->CheckPull(sizeCount);
    }

    bool TryPushItems(const T *pSrc, size_t sizeCount, bool bOne)
    {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        if (!bActive.load())
            return false;
        CheckPushSize(sizeCount, bOne);
        if (!this->HasRoom(sizeCount))
        {
            OnPushBlocked();
            return false;
        }
        this->PutItems(pSrc, sizeCount);
        condData.Signal();
        return true;
    }

    bool PushItems(const T *pSrc, size_t sizeCount, bool bOne, bool bTimed, uint32_t uMilliseconds)
    {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        while (bActive.load())
        {
            CheckPushSize(sizeCount, bOne);
            if (this->HasRoom(sizeCount))
            {
                this->PutItems(pSrc, sizeCount);
                condData.Signal();
                return true;
            }
            OnPushBlocked();
            if (!KeepWaitingForRoom())
                return false;
            if (bTimed)
            {
                if (!condSpace.Wait(Mutex, uMilliseconds))
                    return false;
            }
            else
                condSpace.Wait(Mutex);
        }
        return false;
    }

    bool PullItems(T *pDst, size_t sizeCount, bool bOne, bool bUpTo, bool bTimed, uint32_t uMilliseconds,
        size_t &sizeDone)
    {
        sizeDone = 0;
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        for (;;)
        {
            const bool bWasActive = bActive.load();
            if (CanPull())
            {
                // The flag as CanPull saw it: an up-to pull on a queue that
                // ended since bWasActive hands out what it holds, even where
                // sizeCount is more than the ring.
                size_t sizeWant = sizeCount;
                if (bUpTo && !bActive.load())
                    sizeWant = std::min(sizeWant, this->atomCount.load());
                CheckPullSize(sizeWant, bOne);
                if (this->HasData(sizeWant))
                {
                    this->GetItems(pDst, sizeWant);
                    condSpace.Signal();
                    sizeDone = sizeWant;
                    return true;
                }
                OnPullBlocked();
            }
            if (!bWasActive || !KeepWaiting())
                return false;
            if (!bActive.load())
                continue;
            if (bTimed)
            {
                if (!condData.Wait(Mutex, uMilliseconds))
                    return false;
            }
            else
                condData.Wait(Mutex);
        }
    }

    int32_t PullStatus(T *pDst, size_t sizeCount, bool bOne)
    {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        return PullStatusLocked(pDst, sizeCount, bOne);
    }

    // The status pull with the lock held: 0 done, 1 too little (active), 3
    // too little and inactive.
    int32_t PullStatusLocked(T *pDst, size_t sizeCount, bool bOne)
    {
        for (;;)
        {
            const bool bWasActive = bActive.load();
            if (CanPull())
            {
                CheckPullSize(sizeCount, bOne);
                if (this->HasData(sizeCount))
                {
                    this->GetItems(pDst, sizeCount);
                    condSpace.Signal();
                    return 0;
                }
                OnPullBlocked();
            }
            if (bWasActive && !bActive.load())
                continue;
            return bWasActive ? 1 : 3;
        }
    }

    int32_t PushStatus(const T *pSrc, size_t sizeCount, bool bOne)
    {
        clSafeMutex Guard(&Mutex);
        Guard.Lock();
        CheckPushSize(sizeCount, bOne);
        if (this->HasRoom(sizeCount))
        {
            this->PutItems(pSrc, sizeCount);
            condData.Signal();
            return 0;
        }
        OnPushBlocked();
        return bActive.load() ? 2 : 3;
    }
};
