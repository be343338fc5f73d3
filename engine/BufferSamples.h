// Samples<T>(buffer): a DSP buffer's memory as samples of type T.
#pragma once

#include "core/clAlignedAlloc.h"

template <class T>
T *Samples(clDSPAlloc &Buffer)
{
    return static_cast<T *>(Buffer.GetPtr());
}
