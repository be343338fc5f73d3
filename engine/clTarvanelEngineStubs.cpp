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

void clTarvanelEngine::SetAdaptiveVolume(bool)
{
    NotImplemented("SetAdaptiveVolume");
}

void clTarvanelEngine::Set20kFilter(bool)
{
    NotImplemented("Set20kFilter");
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

void clTarvanelEngine::ThreadPoolJob(int32_t, void *)
{
    NotImplemented("ThreadPoolJob");
}

void clTarvanelEngine::Init()
{
    NotImplemented("Init");
}
