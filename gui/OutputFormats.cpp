/*
 * Holds the converter's format lists and the lookups over them. offersFormat and formatText walk
 * the lists from outputFormats, so a format added there is known to both. mp3Settings builds its
 * list anew on each call.
 */
#include "gui/OutputFormats.h"

const std::vector<OutputFormatItem> &outputFormats(bool bSdm)
{
    // Built on first use and kept for the process, so callers may hold the returned reference.
    static const std::vector<OutputFormatItem> Pcm = {{"None", 0},   {"FLAC", 1},          {"WAV", 2},
                                                      {"AIFF", 3},   {"WavPack", 6},       {"MP3", iWriterMp3},
                                                      {cpFormatMp3dm, iWriterMp3}};
    static const std::vector<OutputFormatItem> Sdm = {{"None", 0}, {"DSDIFF", 4}, {"DSF", 5}, {"WavPack", 6}};
    return bSdm ? Sdm : Pcm;
}

bool offersFormat(bool bSdm, int iWriterType)
{
    for (const OutputFormatItem &Item : outputFormats(bSdm))
        if (Item.iWriterType == iWriterType)
            return true;
    return false;
}

const char *formatText(int iWriterType)
{
    // PCM comes first: type 7 gives "MP3", whose row stands before "MP3dm", while 4 is found only
    // in the 1-bit list, as "DSDIFF".
    for (const bool bSdm : {false, true})
        for (const OutputFormatItem &Item : outputFormats(bSdm))
            if (Item.iWriterType == iWriterType)
                return Item.cpText;
    return nullptr;
}

std::vector<Mp3SettingItem> mp3Settings()
{
    static const int BitRates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    std::vector<Mp3SettingItem> vecItems;
    for (int iQuality = 0; iQuality <= 9; iQuality++)
    {
        QString strText = QStringLiteral("VBR Q") + QString::number(iQuality);
        if (iQuality == 0)
            strText += QStringLiteral(" (best)");
        else if (iQuality == 9)
            strText += QStringLiteral(" (worst)");
        vecItems.push_back({strText, QPoint(1, iQuality)});
    }
    // VBR and ABR share flag 1 and differ in y: 0 to 9 is a quality, 32 or more a bit rate.
    for (const int iRate : BitRates)
        vecItems.push_back({QStringLiteral("ABR ") + QString::number(iRate) + QStringLiteral("kbps"), QPoint(1, iRate)});
    for (const int iRate : BitRates)
        vecItems.push_back({QStringLiteral("CBR") + QString::number(iRate) + QStringLiteral("kbps"), QPoint(0, iRate)});
    return vecItems;
}

bool isMp3Rate(uint32_t uRate)
{
    return uRate == 32000 || uRate == 44100 || uRate == 48000;
}
