// Builders of DSDIFF bytes for the container tests.
#pragma once

#include <string>
#include <vector>

#include "tests/formats/DSDTestUtil.h"

namespace dsdtest
{

// A chunk: id, big-endian 64-bit size (the body's unless given), body, and a
// zero pad byte after an odd body.
inline Bytes Chunk(const std::string &strId, const Bytes &Body, int64_t iSize = -1)
{
    Bytes out = Cat({Str(strId), BE64(iSize < 0 ? Body.size() : uint64_t(iSize)), Body});
    if (Body.size() % 2 != 0)
        out.push_back(0);
    return out;
}

inline Bytes Fs(uint32_t uRate)
{
    return Chunk("FS  ", BigEndian(uRate, 4));
}

inline Bytes Chnl(const std::vector<std::string> &Ids)
{
    Bytes Body = BigEndian(uint32_t(Ids.size()), 2);
    for (const std::string &strId : Ids)
        Body = Cat({Body, Str(strId)});
    return Chunk("CHNL", Body);
}

inline Bytes Cmpr(const std::string &strType, const std::string &strName, int64_t iSize = -1)
{
    return Chunk("CMPR", Cat({Str(strType), {uint8_t(strName.size())}, Str(strName)}), iSize);
}

inline Bytes Lsco(uint16_t usConfig)
{
    return Chunk("LSCO", BigEndian(usConfig, 2));
}

inline Bytes Prop(const Bytes &SubChunks)
{
    return Chunk("PROP", Cat({Str("SND "), SubChunks}));
}

inline Bytes Form(const Bytes &Chunks)
{
    return Chunk("FRM8", Cat({Str("DSD "), Chunks}));
}

inline Bytes Fver()
{
    return Chunk("FVER", {1, 5, 0, 0});
}

// A plain DSD file of those channel ids and sound bytes; Extra follows the
// sound data inside the form.
inline Bytes DFF(const std::vector<std::string> &Ids, const Bytes &Sound, uint16_t usConfig = 65535,
                 const Bytes &Extra = {}, const std::string &strCompression = "DSD ", uint32_t uRate = 2822400)
{
    return Form(Cat({Fver(),
                     Prop(Cat({Fs(uRate), Chnl(Ids), Cmpr(strCompression, "not compressed"), Lsco(usConfig)})),
                     Chunk(strCompression, Sound), Extra}));
}

}  // namespace dsdtest
