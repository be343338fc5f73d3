// QTarvanelEngine: the engine as a QObject. It turns the stop request and
// every status publication into the signals stopRequest() and
// positionUpdated(), emitted on the calling thread (normally the playback
// thread), so receivers connect them queued.
#pragma once

#include <QObject>
#include <atomic>

#include "engine/clTarvanelEngine.h"

class QTarvanelEngine : public QObject, public clTarvanelEngine
{
    Q_OBJECT

public:
    // No Qt parent; the engine is built from pEngineElement (not owned).
    explicit QTarvanelEngine(clXmlElement *pEngineElement);
    // Stops a running playback thread before any base is destroyed; no
    // signal is emitted from here on.
    ~QTarvanelEngine() override;

    // The engine's operation, then stopRequest(), in every state.
    void StopRequest() override;
    // The engine's operation, then positionUpdated().
    void SetStatus(const clEngineStatus &NewStatus, const char *cpText) override;

    // The output back-end in use; null until Initialize has made one.
    clAudioEngine *GetOutputEngine() const { return AEngine; }

Q_SIGNALS:
    void stopRequest();
    void positionUpdated();

private:
    std::atomic<bool> bSignalsSuppressed{false};
};
