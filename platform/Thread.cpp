#include "platform/Thread.h"

namespace platform
{

int ThreadStart(ThreadHandle &hThread, ThreadEntry pEntry, void *vpArg)
{
    return pthread_create(&hThread, nullptr, pEntry, vpArg);
}

int ThreadJoin(ThreadHandle hThread, void **vppResult)
{
    return pthread_join(hThread, vppResult);
}

int ThreadDetach(ThreadHandle hThread)
{
    return pthread_detach(hThread);
}

int ThreadCancel(ThreadHandle hThread)
{
    return pthread_cancel(hThread);
}

void DisableCancel()
{
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
}

ScopedCancelPoint::ScopedCancelPoint()
{
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &iOldState);
}

ScopedCancelPoint::~ScopedCancelPoint()
{
    pthread_setcancelstate(iOldState, nullptr);
}

}  // namespace platform
