/*
 * Maps the status codes of the platform semaphore to results and exceptions: 0 is success, an
 * expired wait or an empty count gives false in the forms that can report it, and any other code
 * throws clWinException.
 */
#include "system/clSemaphore.h"

#include "core/clException.h"

#include <cerrno>

clSemaphore::clSemaphore()
{
    const int iErr = Sem.Init(1024);
    if (iErr != 0)
        throw clWinException("clSemaphore::clSemaphore(): CreateSemaphore()", iErr);
}

clSemaphore::~clSemaphore()
{
    Sem.Destroy();
}

void clSemaphore::Post()
{
    const int iErr = Sem.Post();
    if (iErr != 0)
        throw clWinException("clSemaphore::Post(): ReleaseSemaphore()", iErr);
}

void clSemaphore::Wait()
{
    const int iErr = Sem.Wait();
    if (iErr != 0)
        throw clWinException("clSemaphore::Wait(): WaitForSingleObject()", iErr);
}

bool clSemaphore::Wait(uint32_t uMilliseconds)
{
    const int iErr = Sem.WaitFor(uMilliseconds);
    if (iErr == ETIMEDOUT)
        return false;
    if (iErr != 0)
        throw clWinException("clSemaphore::Wait(): WaitForSingleObject()", iErr);
    return true;
}

bool clSemaphore::TryWait()
{
    const int iErr = Sem.TryWait();
    // EAGAIN means the count was 0, so nothing was taken and the caller did not wait.
    if (iErr == EAGAIN)
        return false;
    if (iErr != 0)
        throw clWinException("clSemaphore::TryWait(): WaitForSingleObject()", iErr);
    return true;
}
