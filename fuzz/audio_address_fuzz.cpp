// Parses arbitrary text as an "audio:" capture address. Text without the
// prefix must leave the fields alone; a parsed field never holds a "/", and
// the device is never the word "default".
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "sources/clReadAudio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData > 4096)
        return 0;
    // The text ends at its first NUL, as a C string does.
    const std::string strText(reinterpret_cast<const char *>(pData), strnlen(reinterpret_cast<const char *>(pData), sizeData));
    clReadAudio::clCaptureFields Fields{"dev", "44100", "2", "auto", "0"};
    const bool bParsed = clReadAudio::ParseAddress(strText.c_str(), Fields);
    if (bParsed != (strText.rfind("audio:", 0) == 0))
        __builtin_trap();
    for (const clString *pField :
         {&Fields.strDevice, &Fields.strSampleRate, &Fields.strChannels, &Fields.strFormat, &Fields.strBuffer})
        if (pField->IsEmpty() || std::strchr(pField->c_str(), '/') != nullptr)
            __builtin_trap();
    if (Fields.strDevice.Equals("default") || (!bParsed && !Fields.strDevice.Equals("dev")))
        __builtin_trap();
    return 0;
}
