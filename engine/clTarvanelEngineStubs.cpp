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

void clTarvanelEngine::ReInitConvolution()
{
    NotImplemented("ReInitConvolution");
}

void clTarvanelEngine::SetSampleRate(uint32_t)
{
    NotImplemented("SetSampleRate");
}

uint32_t clTarvanelEngine::GetSampleRate()
{
    NotImplemented("GetSampleRate");
}

uint32_t clTarvanelEngine::GetChannels()
{
    NotImplemented("GetChannels");
}

void clTarvanelEngine::SetBits(uint32_t)
{
    NotImplemented("SetBits");
}

uint32_t clTarvanelEngine::GetBits()
{
    NotImplemented("GetBits");
}

void clTarvanelEngine::SetFilter(PcmFilterId, PcmFilterId)
{
    NotImplemented("SetFilter");
}

void clTarvanelEngine::SetFilter(PcmFilterId)
{
    NotImplemented("SetFilter");
}

void clTarvanelEngine::SetOversampling(SdmFilterId, SdmFilterId)
{
    NotImplemented("SetOversampling");
}

void clTarvanelEngine::SetOversampling(SdmFilterId)
{
    NotImplemented("SetOversampling");
}

void clTarvanelEngine::SetDither(int32_t)
{
    NotImplemented("SetDither");
}

void clTarvanelEngine::SetModulator(int32_t)
{
    NotImplemented("SetModulator");
}

void clTarvanelEngine::SetConvolution(int32_t)
{
    NotImplemented("SetConvolution");
}

bool clTarvanelEngine::SetAutoSDM(bool)
{
    NotImplemented("SetAutoSDM");
}

bool clTarvanelEngine::SetMode(uint32_t)
{
    NotImplemented("SetMode");
}

uint32_t clTarvanelEngine::GetMode()
{
    NotImplemented("GetMode");
}

bool clTarvanelEngine::GetSDM()
{
    NotImplemented("GetSDM");
}

bool clTarvanelEngine::FullSDM()
{
    NotImplemented("FullSDM");
}

bool clTarvanelEngine::SetTransportLocked(uint32_t, const char *)
{
    NotImplemented("SetTransportLocked");
}

bool clTarvanelEngine::SetTransport(uint32_t, const char *)
{
    NotImplemented("SetTransport");
}

bool clTarvanelEngine::SetTransportAny(const char *)
{
    NotImplemented("SetTransportAny");
}

uint32_t clTarvanelEngine::GetTransportType()
{
    NotImplemented("GetTransportType");
}

clString clTarvanelEngine::GetTransportName()
{
    NotImplemented("GetTransportName");
}

void clTarvanelEngine::SetDisplayMode(int32_t)
{
    NotImplemented("SetDisplayMode");
}

void clTarvanelEngine::SetDisplayMode(uint32_t)
{
    NotImplemented("SetDisplayMode");
}

int32_t clTarvanelEngine::GetDisplayMode()
{
    NotImplemented("GetDisplayMode");
}

void clTarvanelEngine::SetRepeat(int32_t)
{
    NotImplemented("SetRepeat");
}

void clTarvanelEngine::SetRandom(bool)
{
    NotImplemented("SetRandom");
}

void clTarvanelEngine::SetFreeRunning(bool)
{
    NotImplemented("SetFreeRunning");
}

void clTarvanelEngine::SetAdaptiveVolume(bool)
{
    NotImplemented("SetAdaptiveVolume");
}

void clTarvanelEngine::Set20kFilter(bool)
{
    NotImplemented("Set20kFilter");
}

bool clTarvanelEngine::OpenAndGetTransportRate(uint32_t *)
{
    NotImplemented("OpenAndGetTransportRate");
}

uint32_t clTarvanelEngine::GetTransportRate()
{
    NotImplemented("GetTransportRate");
}

bool clTarvanelEngine::CanRateSDM(uint32_t, SdmFilterId, int32_t)
{
    NotImplemented("CanRateSDM");
}

bool clTarvanelEngine::CanRatePCM(uint32_t, PcmFilterId)
{
    NotImplemented("CanRatePCM");
}

bool clTarvanelEngine::CanRate(uint32_t)
{
    NotImplemented("CanRate");
}

bool clTarvanelEngine::IsConvolutionConfigured()
{
    NotImplemented("IsConvolutionConfigured");
}

void clTarvanelEngine::PlayLocked(int32_t, bool)
{
    NotImplemented("PlayLocked");
}

void clTarvanelEngine::PlayLast()
{
    NotImplemented("PlayLast");
}

void clTarvanelEngine::PlayChannelTest(int32_t)
{
    NotImplemented("PlayChannelTest");
}

void clTarvanelEngine::Pause()
{
    NotImplemented("Pause");
}

void clTarvanelEngine::StopIdle()
{
    NotImplemented("StopIdle");
}

bool clTarvanelEngine::StopIfRequested()
{
    NotImplemented("StopIfRequested");
}

void clTarvanelEngine::Idle()
{
    NotImplemented("Idle");
}

bool clTarvanelEngine::Next()
{
    NotImplemented("Next");
}

bool clTarvanelEngine::Prev()
{
    NotImplemented("Prev");
}

void clTarvanelEngine::GoTo(uint32_t)
{
    NotImplemented("GoTo");
}

void clTarvanelEngine::Forw()
{
    NotImplemented("Forw");
}

void clTarvanelEngine::Back()
{
    NotImplemented("Back");
}

void clTarvanelEngine::Seek(int32_t)
{
    NotImplemented("Seek");
}

void clTarvanelEngine::Eject()
{
    NotImplemented("Eject");
}

bool clTarvanelEngine::Conv(bool)
{
    NotImplemented("Conv");
}

bool clTarvanelEngine::IsModeSDM()
{
    NotImplemented("IsModeSDM");
}

void clTarvanelEngine::SetMode()
{
    NotImplemented("SetMode");
}

double clTarvanelEngine::GetPlayTime()
{
    NotImplemented("GetPlayTime");
}

void clTarvanelEngine::SetMeterMode(uint8_t)
{
    NotImplemented("SetMeterMode");
}

bool clTarvanelEngine::IsPlaylistTransport()
{
    NotImplemented("IsPlaylistTransport");
}

bool clTarvanelEngine::PlaylistLoad(const clString &, const clAlloc &)
{
    NotImplemented("PlaylistLoad");
}

bool clTarvanelEngine::PlaylistLoad(const clXmlElement &)
{
    NotImplemented("PlaylistLoad");
}

bool clTarvanelEngine::PlaylistLoad(const char *)
{
    NotImplemented("PlaylistLoad");
}

bool clTarvanelEngine::PlaylistAddDirectory(const char *)
{
    NotImplemented("PlaylistAddDirectory");
}

bool clTarvanelEngine::PlaylistAddFile(const char *)
{
    NotImplemented("PlaylistAddFile");
}

bool clTarvanelEngine::PlaylistAddURI(const char *, uint32_t, uint32_t, const clXmlElement *, bool, bool)
{
    NotImplemented("PlaylistAddURI");
}

bool clTarvanelEngine::PlaylistRemove(int32_t)
{
    NotImplemented("PlaylistRemove");
}

bool clTarvanelEngine::PlaylistMoveUp(int32_t)
{
    NotImplemented("PlaylistMoveUp");
}

bool clTarvanelEngine::PlaylistMoveDown(int32_t)
{
    NotImplemented("PlaylistMoveDown");
}

void clTarvanelEngine::PlaylistClear()
{
    NotImplemented("PlaylistClear");
}

bool clTarvanelEngine::PlaylistIsEmpty()
{
    NotImplemented("PlaylistIsEmpty");
}

bool clTarvanelEngine::PlaylistSave(const char *)
{
    NotImplemented("PlaylistSave");
}

bool clTarvanelEngine::PlayNextURI(const char *, uint32_t, const clXmlElement *, bool)
{
    NotImplemented("PlayNextURI");
}

void clTarvanelEngine::ClearTransport()
{
    NotImplemented("ClearTransport");
}

bool clTarvanelEngine::LoadRemovable(const char *)
{
    NotImplemented("LoadRemovable");
}

clString clTarvanelEngine::GetMatrixProfile()
{
    NotImplemented("GetMatrixProfile");
}

bool clTarvanelEngine::MatrixSetProfile(const char *)
{
    NotImplemented("MatrixSetProfile");
}

void clTarvanelEngine::MatrixGetResponse(const clXmlElement *, uint32_t, std::vector<MatrixResponsePoint> &)
{
    NotImplemented("MatrixGetResponse");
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

void clTarvanelEngine::ResetBuffers()
{
    NotImplemented("ResetBuffers");
}


void clTarvanelEngine::ThreadPoolJob(int32_t, void *)
{
    NotImplemented("ThreadPoolJob");
}
