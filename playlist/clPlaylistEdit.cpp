/*
 * Removes and reorders playlist entries while uCurrent, a zero-based index into dequeEntries, is
 * adjusted to the shifted positions. Track numbers passed in count from 1, so they are lowered by
 * one before indexing. The public editing methods hold Mutex throughout their change, whereas Drop
 * and RemoveAll take no lock themselves. The two state queries at the end read copies without
 * locking.
 */
#include <cstring>
#include <utility>

#include "playlist/clPlaylist.h"

void clPlaylist::Drop(size_t sizeIndex)
{
    // Both callers hold Mutex and have checked that sizeIndex is in range, which erase() needs.
    dequeEntries.erase(dequeEntries.begin() + long(sizeIndex));
    Publish();
    const uint32_t i = uCurrent;
    // After the erase, index i holds the follower, and SetTrack counts from 1: with index 2
    // removed while current, SetTrack(3) picks the former index 3. An entry removed before the
    // current one only lowers uCurrent.
    if (sizeIndex == i)
    {
        if (spReader)
        {
            CloseReader();
            if (i < dequeEntries.size())
                SetTrack(i + 1, false);
        }
    }
    else if (sizeIndex < i)
        uCurrent = i - 1;
}

bool clPlaylist::Remove(uint32_t uRemoveIdx)
{
    // 0 is a caller's error and throws; a number past the end just gives false.
    if (uRemoveIdx == 0)
        throw clXTransport("clPlaylist::Remove(): uRemoveIdx == 0");
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    if (uRemoveIdx - 1 >= dequeEntries.size())
        return false;
    Drop(uRemoveIdx - 1);
    return true;
}

bool clPlaylist::RemoveURI(const char *cpText)
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    for (size_t i = 0; i < dequeEntries.size(); i++)
    {
        const char *cpURI = dequeEntries[i].strURI.c_str();
        bool bMatch = std::strcmp(cpText, cpURI) == 0;
        if (!bMatch && std::strncmp(cpURI, "file://", 7) == 0)
            bMatch = std::strcmp(cpText, cpURI + 7) == 0;
        else if (!bMatch && std::strncmp(cpURI, "file:", 5) == 0)
            bMatch = std::strcmp(cpText, cpURI + 5) == 0;
        if (bMatch)
        {
            Drop(i);
            return true;
        }
    }
    return false;
}

bool clPlaylist::MoveUp(uint32_t uMoveTrack)
{
    if (uMoveTrack == 0)
        throw clXTransport("clPlaylist::MoveUp(): uMoveTrack == 0");
    if (uMoveTrack == 1)
        return false;
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    if (uMoveTrack - 1 >= dequeEntries.size())
        return false;
    // For track 3 this swaps indexes 1 and 2, so a uCurrent of 2 becomes 1 and a uCurrent of 1
    // becomes 2.
    std::swap(dequeEntries[uMoveTrack - 2], dequeEntries[uMoveTrack - 1]);
    // The index follows the playing entry, whichever partner it is.
    if (uCurrent == uMoveTrack - 1)
        uCurrent = uMoveTrack - 2;
    else if (uCurrent == uMoveTrack - 2)
        uCurrent = uMoveTrack - 1;
    return true;
}

bool clPlaylist::MoveDown(uint32_t uMoveTrack)
{
    if (uMoveTrack == 0)
        throw clXTransport("clPlaylist::MoveDown(): uMoveTrack == 0");
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    // As an index, uMoveTrack is already the entry below, so this refuses the last track as well
    // as numbers past the end.
    if (uMoveTrack >= dequeEntries.size())
        return false;
    std::swap(dequeEntries[uMoveTrack - 1], dequeEntries[uMoveTrack]);
    if (uCurrent == uMoveTrack - 1)
        uCurrent = uMoveTrack;
    else if (uCurrent == uMoveTrack)
        uCurrent = uMoveTrack - 1;
    return true;
}

void clPlaylist::Clear()
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    CloseReader();
    RemoveAll();
}

void clPlaylist::RemoveAll()
{
    // Swapping with a temporary also gives up the deque's storage, which clear() need not do.
    std::deque<clPlaylistEntry>().swap(dequeEntries);
    uCurrent = 0;
    bCurrentSDM = false;
    uiCurrentRate = 0;
    Publish();
}

void clPlaylist::KeepCurrent()
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    // With five entries and uCurrent 2, two go from the front, uCurrent reaches 0, and the loop
    // below drops the two behind.
    for (; uCurrent > 0 && !dequeEntries.empty(); uCurrent--)
        dequeEntries.pop_front();
    while (dequeEntries.size() > 1)
        dequeEntries.pop_back();
    Publish();
}

bool clPlaylist::Dequeue()
{
    clSafeMutex Guard(&Mutex);
    Guard.Lock();
    // The reader is closed even when the entry turns out not to be transient and false is
    // returned.
    CloseReader();
    const uint32_t i = uCurrent;
    if (i >= dequeEntries.size() || !dequeEntries[i].bTransient)
        return false;
    dequeEntries.pop_front();
    Publish();
    if (size_t(i) + 1 <= dequeEntries.size())
        return SetTrack(i + 1, false);
    return false;
}

bool clPlaylist::IsEmpty()
{
    return bEmptyCopy;
}

bool clPlaylist::IsIdle()
{
    return bIdleCopy;
}
