#include "engine/QTarvanelEngine.h"

QTarvanelEngine::QTarvanelEngine(clXmlElement *pEngineElement) : QObject(nullptr), clTarvanelEngine(pEngineElement) {}

QTarvanelEngine::~QTarvanelEngine()
{
    // The playback thread still calls the overrides below until it is
    // joined; it must not find the object's type changing under it.
    bSignalsSuppressed = true;
    StopForDestruction();
}

void QTarvanelEngine::StopRequest()
{
    clTarvanelEngine::StopRequest();
    if (!bSignalsSuppressed)
        Q_EMIT stopRequest();
}

void QTarvanelEngine::SetStatus(const clEngineStatus &NewStatus, const char *cpText)
{
    clTarvanelEngine::SetStatus(NewStatus, cpText);
    if (!bSignalsSuppressed)
        Q_EMIT positionUpdated();
}
