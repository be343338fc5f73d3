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

