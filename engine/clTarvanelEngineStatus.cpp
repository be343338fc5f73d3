// Publishing and reading the status record.
#include "engine/clTarvanelEngine.h"

void clTarvanelEngine::SetStatus(const clEngineStatus &NewStatus, const char *cpText)
{
    clSafeMutex Guard(&StatusMutex);
    Guard.Lock();
    Status = NewStatus;
    strStatus = cpText != nullptr ? cpText : "";
}

void clTarvanelEngine::GetStatus(clEngineStatus *pStatus)
{
    clSafeMutex Engine(&EngineMutex);
    Engine.Lock();
    clSafeMutex Guard(&StatusMutex);
    Guard.Lock();
    *pStatus = Status;
}

clString clTarvanelEngine::GetStatusText()
{
    clSafeMutex Engine(&EngineMutex);
    Engine.Lock();
    clSafeMutex Guard(&StatusMutex);
    Guard.Lock();
    return strStatus;
}
