// clSyncBuffer<T>: a clSyncQueue that alternates between filling and
// draining. Readers take data only once a writer has found no room for its
// block (the buffer is as full as it gets); a reader that finds too little
// data stops reading until the next such moment. SetSize and Reset start a
// filling phase. Once the buffer is inactive its readers drain what is left.
#pragma once

#include "core/clSyncQueue.h"

template <class T>
class clSyncBuffer : public clSyncQueue<T>
{
public:
    using clSyncQueue<T>::SetSize;

    // As clQueue::SetSize, under the lock, in the filling phase; wakes a writer.
    void SetSize(size_t sizeCount, size_t sizeAlign) override
    {
        clSafeMutex Guard(&this->Mutex);
        Guard.Lock();
        bFilled.store(false);
        clQueue<T>::SetSize(sizeCount, sizeAlign);
        this->condSpace.Signal();
    }
    // Empties the ring and starts filling; wakes a writer.
    void Reset() override
    {
        clSafeMutex Guard(&this->Mutex);
        Guard.Lock();
        this->ResetUnlocked();
        bFilled.store(false);
        this->condSpace.Signal();
    }

protected:
    void OnPushBlocked() override
    {
        if (!bFilled.load())
        {
            bFilled.store(true);
            this->condData.Signal();
        }
    }
    void OnPullBlocked() override
    {
        if (bFilled.load())
        {
            bFilled.store(false);
            this->condSpace.Signal();
        }
    }
    // No writer will fill an inactive buffer: what it holds is handed out.
    bool CanPull() override { return bFilled.load() || !this->bActive.load(); }

    std::atomic<bool> bFilled{false};
};
