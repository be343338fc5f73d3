// Operations still to be built: each refuses with clXTarvanelEngine
// "clTarvanelEngine::<Method>(): not implemented".
#include "engine/clTarvanelEngine.h"

namespace
{
[[noreturn]] void NotImplemented(const char *cpMethod)
{
    throw clXTarvanelEngine(std::string("clTarvanelEngine::") + cpMethod + "(): not implemented");
}
}  // namespace

uint32_t clTarvanelEngine::Execute(void *)
{
    NotImplemented("Execute");
}

// Until they are built: the status publication of the states that carry
// nothing but the state and the track-change count, and no track change.
void clTarvanelEngine::UpdateStatus(EngineState eState)
{
    if (eState != ENGINE_STOPPED && eState != ENGINE_STOP_REQUESTED && eState != ENGINE_IDLE)
        return;
    clEngineStatus Record{};
    Record.state = eState;
    Record.trackChanges = iTrackChanges;
    SetStatus(Record, nullptr);
    iLastStatusState = eState;
    iLastStatusSeconds = 0;
}

bool clTarvanelEngine::NextNL(bool)
{
    NotImplemented("NextNL");
}

void clTarvanelEngine::WriterSetFormat(int32_t, bool, int32_t)
{
    NotImplemented("WriterSetFormat");
}

bool clTarvanelEngine::WriterAddSplice(const clSplice &)
{
    NotImplemented("WriterAddSplice");
}

void clTarvanelEngine::WriterCreateSplices(const clString &)
{
    NotImplemented("WriterCreateSplices");
}

std::deque<clSplice> &clTarvanelEngine::WriterGetSplices(std::deque<clSplice> &)
{
    NotImplemented("WriterGetSplices");
}

void clTarvanelEngine::WriterClearSplices()
{
    NotImplemented("WriterClearSplices");
}

uint64_t clTarvanelEngine::GetBufferFrames()
{
    NotImplemented("GetBufferFrames");
}

void clTarvanelEngine::IdleRequest()
{
    NotImplemented("IdleRequest");
}

void clTarvanelEngine::InitSDM()
{
    NotImplemented("InitSDM");
}

// Until it is built: no speaker gains or delays.
void clTarvanelEngine::InitSpeakers(bool) {}
