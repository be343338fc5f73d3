// The converter's output formats as the window lists them: the file formats
// of each output kind and the MP3 encoder settings. Plain data and functions;
// never throw but for allocation failures.
#pragma once

#include <QPoint>
#include <QString>
#include <cstdint>
#include <vector>

// The writer type code of MP3 files.
inline constexpr int iWriterMp3 = 7;
// The format text that asks for the MP3 writer's 15-bit input.
inline constexpr const char *cpFormatMp3dm = "MP3dm";

struct OutputFormatItem
{
    const char *cpText;
    int iWriterType;
};

// The file formats offered for PCM output, or for 1-bit output, "None" first.
const std::vector<OutputFormatItem> &outputFormats(bool bSdm);

// Whether the output kind (1-bit when bSdm) offers the writer type.
bool offersFormat(bool bSdm, int iWriterType);

// The first text of the writer type in either list; null for an unknown type.
const char *formatText(int iWriterType);

struct Mp3SettingItem
{
    QString strText;
    QPoint Setting;  // x: the VBR flag, y: the quality or the bit rate in kbit/s
};

// VBR qualities 0 to 9, then ABR and CBR at the MPEG-1 Layer III bit rates.
std::vector<Mp3SettingItem> mp3Settings();

// The rates MP3 files can hold: 32000, 44100 and 48000 Hz.
bool isMp3Rate(uint32_t uRate);
