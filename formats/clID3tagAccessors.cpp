#include "formats/clID3tag.h"

#include <cctype>
#include <cstring>
#include <string>

#include "system/clLogFile.h"

namespace
{

// Leading white space, an optional sign, digits up to the first other
// character; no digits give 0. Saturates far beyond any disc or track number.
int64_t LeadingNumber(const char *cp)
{
    while (std::isspace(static_cast<unsigned char>(*cp)))
        ++cp;
    bool bNegative = false;
    if (*cp == '+' || *cp == '-')
        bNegative = *cp++ == '-';
    int64_t lValue = 0;
    while (std::isdigit(static_cast<unsigned char>(*cp)) && lValue < 1000000000)
        lValue = lValue * 10 + (*cp++ - '0');
    return bNegative ? -lValue : lValue;
}

// The part of a "n/m" text before its "/".
int64_t NumberPart(const clString &strText)
{
    std::string str(strText.c_str());
    const size_t sizeSlash = str.find('/');
    if (sizeSlash != std::string::npos)
        str.resize(sizeSlash);
    return LeadingNumber(str.c_str());
}

bool FourDigits(const clString &str)
{
    if (str.GetLength() != 4)
        return false;
    for (int i = 0; i < 4; i++)
        if (!std::isdigit(static_cast<unsigned char>(str.c_str()[i])))
            return false;
    return true;
}

}  // namespace

const clID3frame *clID3tag::Find(const char *cpKey) const
{
    const auto it = Frames.find(clString(cpKey));
    return it == Frames.end() ? nullptr : it->second.get();
}

clString clID3tag::FirstText(std::initializer_list<const char *> Keys) const
{
    for (const char *cpKey : Keys)
        if (const clID3frame *pFrame = Find(cpKey))
            return pFrame->GetText();
    return clString();
}

clString clID3tag::GetTitle() const { return FirstText({"TIT2", "TT2"}); }
clString clID3tag::GetArtist() const { return FirstText({"TPE1", "TP1"}); }
clString clID3tag::GetComposer() const { return FirstText({"TCOM", "TEXT", "TOLY", "TCM", "TXT"}); }
clString clID3tag::GetPerformer() const { return FirstText({"TPE3", "TPE4", "TOPE", "TP3", "TP4"}); }
clString clID3tag::GetAlbumArtist() const { return FirstText({"TPE2", "TP2"}); }
clString clID3tag::GetAlbum() const { return FirstText({"TALB", "TAL"}); }
clString clID3tag::GetGenre() const { return FirstText({"TCON", "TCO"}); }

clString clID3tag::GetDate() const
{
    for (const char *cpKey : {"TDRC", "TDOR", "TDRL", "TYER", "TORY"})
        if (const clID3frame *pFrame = Find(cpKey))
            return pFrame->GetText();
    const clID3frame *pYear = Find("TYE");
    if (pYear == nullptr)
        return clString();
    // TDA holds DDMM and TIM HHMM: the parts join the year as a time stamp.
    clString strDate = pYear->GetText();
    const clString strDayMonth = FirstText({"TDA"});
    if (!FourDigits(strDayMonth))
        return strDate;
    strDate += "-";
    strDate += strDayMonth.SubString(2, 2) + "-" + strDayMonth.SubString(0, 2);
    const clString strTime = FirstText({"TIM"});
    if (FourDigits(strTime))
    {
        strDate += "T";
        strDate += strTime.SubString(0, 2) + ":" + strTime.SubString(2, 2);
    }
    return strDate;
}

int32_t clID3tag::GetTrackNumber() const
{
    try
    {
        const clID3frame *pTrack = Find("TRCK");
        if (pTrack == nullptr)
            pTrack = Find("TRK");
        if (pTrack == nullptr)
            return 0;
        int64_t lDisc = 0;
        const clID3frame *pDisc = Find("TPOS");
        if (pDisc == nullptr)
            pDisc = Find("TPA");
        if (pDisc != nullptr)
        {
            // Disc 0, like an absent or negative one, is the first disc.
            const int64_t n = NumberPart(pDisc->GetText());
            lDisc = n >= 1 ? n - 1 : 0;
        }
        int64_t lTrack = NumberPart(pTrack->GetText());
        if (lTrack < 0)
            lTrack = 0;
        const int64_t lResult = 100 * lDisc + lTrack;
        return lResult > INT32_MAX ? INT32_MAX : int32_t(lResult);
    }
    catch (const clException &)
    {
        return 0;
    }
}

const clID3frame *clID3tag::Picture() const
{
    for (const char *cpKey : {"APIC", "PIC"})
    {
        const auto Range = Frames.equal_range(clString(cpKey));
        for (auto it = Range.first; it != Range.second; ++it)
            if (it->second->GetPictureType() == 0 || it->second->GetPictureType() == 3)
                return it->second.get();
    }
    return nullptr;
}

const char *clID3tag::GetPictureMimeType() const
{
    const clID3frame *pFrame = Picture();
    return pFrame ? pFrame->GetMimeType().c_str() : nullptr;
}

int64_t clID3tag::GetPictureSize() const
{
    const clID3frame *pFrame = Picture();
    return pFrame ? int64_t(pFrame->GetData().GetSize()) : 0;
}

const uint8_t *clID3tag::GetPictureData() const
{
    const clID3frame *pFrame = Picture();
    return pFrame ? static_cast<const uint8_t *>(pFrame->GetData().GetPtr()) : nullptr;
}

double clID3tag::Gain(const char *cpKey, const char *cpPrefix, bool bSkipEmpty) const
{
    for (const auto &Entry : Frames)
    {
        if (Entry.first.CaseCompare(cpKey) != 0)
            continue;
        clString strValue = Entry.second->GetValue();
        strValue.TruncateAtString(" dB");
        if (bSkipEmpty && strValue.IsEmpty())
            continue;
        try
        {
            return strValue.ToDouble();
        }
        catch (const clXString &e)
        {
            const std::string strLine = std::string(cpPrefix) + "invalid gain data: \"" + strValue.c_str() + "\": " + e.what();
            Log.Add('#', strLine.c_str());
        }
    }
    return 0.0;
}

double clID3tag::GetTrackGain() const
{
    return Gain("REPLAYGAIN_TRACK_GAIN", "clID3tag::GetTrackGain(): ", true);
}

double clID3tag::GetAlbumGain() const
{
    return Gain("REPLAYGAIN_ALBUM_GAIN", "clID3tag::GetAlbumGain(): ", false);
}

void clID3tag::AddText(const char *cpId, const clString &strText)
{
    auto pFrame = std::make_unique<clID3frame>();
    std::memcpy(pFrame->Id, cpId, 4);
    pFrame->uiSize = uint32_t(strText.GetLength() + 1);
    pFrame->ucEncoding = 3;
    pFrame->strText = strText;
    Frames.emplace(clString(cpId), std::move(pFrame));
}

void clID3tag::SetTitle(const clString &strText) { AddText("TIT2", strText); }
void clID3tag::SetArtist(const clString &strText) { AddText("TPE1", strText); }
void clID3tag::SetComposer(const clString &strText) { AddText("TCOM", strText); }
void clID3tag::SetAlbumArtist(const clString &strText) { AddText("TPE2", strText); }
void clID3tag::SetAlbum(const clString &strText) { AddText("TALB", strText); }
void clID3tag::SetGenre(const clString &strText) { AddText("TCON", strText); }
void clID3tag::SetDate(const clString &strText) { AddText("TDRL", strText); }

void clID3tag::SetTrackNumber(int32_t iTrack)
{
    clString strNumber;
    strNumber.SetInt64(iTrack);
    AddText("TRCK", strNumber);
}

void clID3tag::SetPicture(const char *cpMimeType, const void *vpData, uint32_t uiSize)
{
    auto pFrame = std::make_unique<clID3frame>();
    std::memcpy(pFrame->Id, "APIC", 4);
    pFrame->uiSize = uiSize;
    pFrame->strMimeType = cpMimeType;
    pFrame->ucPictureType = 3;
    pFrame->Data.SetSize(int64_t(uiSize));
    if (uiSize != 0)
        std::memcpy(pFrame->Data.GetPtr(), vpData, uiSize);
    Frames.emplace(clString("APIC"), std::move(pFrame));
}
