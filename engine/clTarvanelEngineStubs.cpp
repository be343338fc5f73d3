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
