/*
 * Extends the base converter's worker start; a nonzero join result is an error number, and zero
 * logs nothing.
 */
#include "engine/clTarvanelDeltaSigma.h"

#include "platform/Thread.h"
#include "system/clLogFile.h"

void clTarvanelDeltaSigma::ThreadPoolInitThread(int32_t lIndex)
{
    clDeltaSigma::ThreadPoolInitThread(lIndex);
    if (const int iError = platform::ThreadJoinProAudio())
        Log.AddErrno('#', "clTarvanelDeltaSigma::ThreadPoolInitThread(): AvSetMmThreadCharacteristics()", iError);
}
