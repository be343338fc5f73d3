#include "EngineTestSupport.h"

#include "engine/QTarvanelEngine.h"

#include <QSignalSpy>

using clTestWrapper = clTestEngineT<QTarvanelEngine>;

TEST(QTarvanelEngineSignals, OneSignalPerPublicationAndPerStopRequest)
{
    clTestWrapper W;
    QSignalSpy Position(&W, &QTarvanelEngine::positionUpdated);
    QSignalSpy Stop(&W, &QTarvanelEngine::stopRequest);
    W.SetStatus(clEngineStatus{}, "a");
    W.SetStatus(clEngineStatus{}, nullptr);
    W.SetStatus(clEngineStatus{}, "a");
    EXPECT_EQ(Position.count(), 3);
    EXPECT_EQ(Stop.count(), 0);

    // Also where the request changes nothing.
    int iCalls = 0;
    for (EngineState eState : {ENGINE_STOPPED, ENGINE_PAUSED, ENGINE_PLAYING, ENGINE_STOP_REQUESTED, ENGINE_IDLE,
                               ENGINE_FAILED})
    {
        W.SetState(eState);
        W.StopRequest();
        EXPECT_EQ(Stop.count(), ++iCalls) << eState;
    }
    // The last pass set ENGINE_FAILED, so the request replaces even that state.
    EXPECT_EQ(W.GetState(), ENGINE_STOP_REQUESTED);
    EXPECT_EQ(Position.count(), 3);
    W.SetState(ENGINE_STOPPED);
}

TEST(QTarvanelEngineSignals, MetaCastAndSignalOrder)
{
    clTestWrapper W;
    EXPECT_EQ(W.qt_metacast("clTarvanelEngine"), static_cast<void *>(static_cast<clTarvanelEngine *>(&W)));
    // The two bases lie at different addresses, so a cast by name must adjust the pointer to the
    // base asked for.
    EXPECT_NE(W.qt_metacast("clTarvanelEngine"), static_cast<void *>(static_cast<QObject *>(&W)));
    EXPECT_EQ(W.qt_metacast("QTarvanelEngine"), static_cast<void *>(static_cast<QTarvanelEngine *>(&W)));
    EXPECT_EQ(W.qt_metacast("QObject"), static_cast<void *>(static_cast<QObject *>(&W)));
    EXPECT_EQ(W.qt_metacast("clThread"), nullptr);
    EXPECT_EQ(W.parent(), nullptr);

    const QMetaObject &Meta = QTarvanelEngine::staticMetaObject;
    // Counted from the class's own first method, since the plain index includes the methods
    // inherited from QObject.
    EXPECT_EQ(Meta.indexOfSignal("stopRequest()") - Meta.methodOffset(), 0);
    EXPECT_EQ(Meta.indexOfSignal("positionUpdated()") - Meta.methodOffset(), 1);
}

// The stand-in thread's end steps publish and request a stop after Stop has
// cleared the run flag: while the wrapper is being destroyed they must stay
// silent. Built with ThreadSanitizer this also checks that the thread never
// meets the object half destroyed.
TEST(QTarvanelEngineDestruction, PublishingWrapperStopsWithoutSignals)
{
    PublishCounters Counters;
    std::atomic<int> iSignals{0}, iEndSignals{0};
    auto *pWrapper = new clTestWrapper();
    pWrapper->InitializeWith(new clNullEngine(), new clNullEngine());
    auto fCount = [&] {
        // Runs on the playback thread too, hence the atomics.
        iSignals++;
        if (Counters.bEndSteps)
            iEndSignals++;
    };
    // Direct, because a queued call from the playback thread would wait for an event loop that
    // this test never runs.
    QObject::connect(pWrapper, &QTarvanelEngine::positionUpdated, pWrapper, fCount, Qt::DirectConnection);
    QObject::connect(pWrapper, &QTarvanelEngine::stopRequest, pWrapper, fCount, Qt::DirectConnection);
    pWrapper->StartPublishing(&Counters, 20);
    delete pWrapper;
    // Already true when delete returns, so the destructor has waited for the thread's last step.
    EXPECT_TRUE(Counters.bEnded);
    EXPECT_GE(iSignals, 20);
    EXPECT_EQ(iEndSignals, 0);
}
