#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "formats/clWaveIO.h"
#include "net/stream/clStreamReaderFile.h"
#include "tests/formats/WaveFixtures.h"
#include "tests/system/TempFolder.h"

namespace wave_io_write_test
{

using namespace wavefix;

namespace
{

struct WaveProbe : clWaveIO
{
    using clWaveIO::DataChunk;
    using clWaveIO::File;
};

// The first sizeCount bytes of a file (the sparse test files are gigabytes).
Bytes ReadHead(const std::string &strPath, size_t sizeCount)
{
    std::ifstream in(strPath, std::ios::binary);
    Bytes b(sizeCount, 0);
    in.read(reinterpret_cast<char *>(b.data()), std::streamsize(sizeCount));
    return b;
}

uint32_t LE32At(const Bytes &b, size_t i) { return uint32_t(b[i] | b[i + 1] << 8 | b[i + 2] << 16 | uint32_t(b[i + 3]) << 24); }
uint32_t BE32At(const Bytes &b, size_t i) { return uint32_t(uint32_t(b[i]) << 24 | b[i + 1] << 16 | b[i + 2] << 8 | b[i + 3]); }

}  // namespace

// Our files read by sox give back exactly the upper bits of what was written.
TEST(clWaveIOWrite, SoxReadsOurFiles)
{
    TempFolder Dir;
    const struct
    {
        uint32_t uBits, uChannels;
        bool bAiff;
    } Cases[] = {{16, 2, false}, {24, 2, false}, {32, 1, false}, {24, 8, false}, {16, 2, true}, {24, 2, true}, {32, 3, true}};
    std::mt19937 Gen(5);
    for (const auto &c : Cases)
    {
        const std::string strName = std::to_string(c.uBits) + "x" + std::to_string(c.uChannels) + (c.bAiff ? ".aiff" : ".wav");
        std::vector<int32_t> In(3000 * c.uChannels);
        for (int32_t &x : In)
            x = int32_t(Gen());
        {
            clWaveIO Wave;
            Wave.Create(Dir.Path(strName).c_str(), 96000, c.uBits, c.uChannels, c.bAiff, clTrackInfo());
            for (size_t i = 0; i < In.size(); i += 600 * c.uChannels)
                ASSERT_EQ(Wave.Write(In.data() + i, 600 * c.uChannels), 600u * c.uChannels);
            Wave.Close();
        }
        const std::string strRaw = Dir.Path(strName + ".raw");
        ASSERT_EQ(Shell("sox '" + Dir.Path(strName) + "' -t raw -e signed -b 32 '" + strRaw + "'"), 0) << strName;
        EXPECT_EQ(Shell("soxi -r '" + Dir.Path(strName) + "' | grep -qx 96000"), 0) << strName;
        const Bytes Raw = ReadFile(strRaw);
        ASSERT_EQ(Raw.size(), In.size() * 4) << strName;
        const uint32_t uMask = c.uBits == 32 ? 0xFFFFFFFFu : ~((1u << (32 - c.uBits)) - 1);
        for (size_t i = 0; i < In.size(); i++)
            ASSERT_EQ(LE32At(Raw, 4 * i), uint32_t(In[i]) & uMask) << strName << " " << i;
    }
}

// The header fields as written and as read back.
TEST(clWaveIOWrite, Headers)
{
    TempFolder Dir;
    const struct
    {
        uint32_t uChannels, uBits;
        uint32_t uMask, uContainer;
    } Masks[] = {{2, 16, 0x3, 16}, {3, 20, 0x7, 24}, {6, 24, 0x3F, 24}, {8, 32, 0xFF, 32}, {40, 16, 0xFFFFFFFF, 16}};
    for (const auto &m : Masks)
    {
        const std::string strPath = Dir.Path("m.wav");
        clWaveIO Wave;
        Wave.Create(strPath.c_str(), 44100, m.uBits, m.uChannels, false, clTrackInfo());
        Wave.Close();
        const Bytes File = ReadFile(strPath);
        ASSERT_GE(File.size(), 96u);
        EXPECT_EQ(std::string(File.begin() + 12, File.begin() + 16), "JUNK");
        EXPECT_EQ(LE32At(File, 56) & 0xFFFF, 0xFFFEu);
        EXPECT_EQ(File[70] | File[71] << 8, int(m.uContainer));
        EXPECT_EQ(File[74] | File[75] << 8, int(m.uBits));
        EXPECT_EQ(LE32At(File, 76), m.uMask) << m.uChannels;
        Wave.Open(new clStreamReaderFile(strPath.c_str(), true));
        EXPECT_EQ(Wave.GetFormatChunk().GetBits(), m.uBits);
        EXPECT_EQ(Wave.GetFormatChunk().GetBytesPerSample(), m.uContainer / 8);
    }
    // A record's raw metadata of odd size is the tag chunk as it stands.
    clTrackInfo Track;
    Bytes Raw(301, 0x42);
    Track.spMetadata = MakeSharedBytes(Raw.data(), Raw.size());
    Track.uiMetadataSize = Raw.size();
    Track.spTitle = MakeSharedText("ignored");
    const std::string strPath = Dir.Path("t.wav");
    clWaveIO Wave;
    Wave.Create(strPath.c_str(), 44100, 16, 2, false, Track);
    Wave.Close();
    const Bytes File = ReadFile(strPath);
    EXPECT_EQ(std::string(File.begin() + 96, File.begin() + 100), "id3 ");
    EXPECT_EQ(LE32At(File, 100), 301u);
    EXPECT_EQ(File[104 + 301], 0);
    EXPECT_EQ(std::string(File.begin() + 104 + 301 + 1, File.begin() + 104 + 301 + 5), "data");
    // A record's texts become an ID3v2 tag that reads back.
    clTrackInfo Tagged;
    Tagged.spTitle = MakeSharedText("Written");
    Wave.Create(strPath.c_str(), 44100, 16, 2, true, Tagged);
    const int32_t Zero[4] = {};
    Wave.Write(Zero, 4);
    Wave.Close();
    Wave.Open(new clStreamReaderFile(strPath.c_str(), false));
    ASSERT_NE(Wave.GetTagChunk(), nullptr);
    EXPECT_STREQ(Wave.GetTagChunk()->Tag.GetTitle().c_str(), "Written");
    EXPECT_EQ(Wave.GetFrameCount(), 2u);
}

TEST(clWaveIOWrite, AiffFramesBitsAndRates)
{
    TempFolder Dir;
    const std::string strPath = Dir.Path("a.aiff");
    clWaveIO Wave;
    Wave.Create(strPath.c_str(), 48000, 24, 2, true, clTrackInfo());
    std::vector<int32_t> Block(2000, 0x12345600);
    Wave.Write(Block.data(), Block.size());
    Wave.Close();
    const Bytes File = ReadFile(strPath);
    EXPECT_EQ(BE32At(File, 22), 1000u);  // COMM sample frames
    size_t sizeSsnd = 0;
    for (size_t i = 12; i + 8 <= File.size();)
    {
        if (std::string(File.begin() + std::ptrdiff_t(i), File.begin() + std::ptrdiff_t(i) + 4) == "SSND")
            sizeSsnd = BE32At(File, i + 4);
        i += 8 + ((BE32At(File, i + 4) + 1) & ~1u);
    }
    EXPECT_EQ(sizeSsnd, 6008u);
    EXPECT_EQ(BE32At(File, 4), File.size() - 8);
    // 20 bits: AIFF keeps the container width, WAVE the valid bits.
    Wave.Create(strPath.c_str(), 48000, 20, 2, true, clTrackInfo());
    Wave.Close();
    Wave.Open(new clStreamReaderFile(strPath.c_str(), true));
    EXPECT_EQ(Wave.GetFormatChunk().GetBits(), 24u);
    // Rate 0: AIFF refuses it and leaves an empty file, WAVE stores it (and
    // refuses to read it back).
    EXPECT_EQ(Failure([&] { Wave.Create(strPath.c_str(), 0, 16, 2, true, clTrackInfo()); }),
              "clWaveIO::Create(): clWaveFormatChunk::Int2Ext(): range error");
    Wave.Close();
    EXPECT_EQ(std::filesystem::file_size(strPath), 0u);
    Wave.Create(strPath.c_str(), 0, 16, 2, false, clTrackInfo());
    Wave.Close();
    const Bytes RateZero = ReadFile(strPath);
    EXPECT_EQ(Bytes(RateZero.begin() + 60, RateZero.begin() + 64), Bytes(4, 0));  // the "fmt " rate
    EXPECT_EQ(Failure([&] { Wave.Open(new clStreamReaderFile(strPath.c_str(), true)); }),
              "clWaveIO::Open(): clWaveFormatChunk::clWaveFormatChunk(): sample rate 0");
    // Open on a writing object finishes the written file first.
    const std::string strOther = Dir.Path("b.wav");
    Wave.Create(strOther.c_str(), 44100, 16, 1, false, clTrackInfo());
    Wave.Write(Block.data(), 10);
    // (the file opened is the refused one: the written file is finished all the same)
    EXPECT_NE(Failure([&] { Wave.Open(new clStreamReaderFile(strPath.c_str(), true)); }), "");
    clWaveIO Check;
    Check.Open(new clStreamReaderFile(strOther.c_str(), true));
    EXPECT_EQ(Check.GetSampleCount(), 10u);
    // Truncation of the low bits: 65536 + 32767 stores 1, -1 stores -1.
    Wave.Create(strOther.c_str(), 44100, 16, 1, false, clTrackInfo());
    const int32_t Two[2] = {65536 + 32767, -1};
    Wave.Write(Two, 2);
    Wave.Close();
    Check.Open(new clStreamReaderFile(strOther.c_str(), true));
    int32_t Got[2];
    ASSERT_EQ(Check.Read(Got, 2), 2u);
    EXPECT_EQ(Got[0], 1);
    EXPECT_EQ(Got[1], -1);
}

// The RF64 switch at the last header write, on a sparse file: 0x7FFFFFFF
// bytes stay RIFF, 0x80000000 become RF64 with the sizes in "ds64".
TEST(clWaveIOWrite, Rf64SwitchAndAiffLimit)
{
    TempFolder Dir;
    for (const uint64_t uiSize : {uint64_t(0x7FFFFFFF) - 1, uint64_t(0x80000000)})
    {
        const std::string strPath = Dir.Path("big.wav");
        WaveProbe Wave;
        Wave.Create(strPath.c_str(), 44100, 16, 1, false, clTrackInfo());
        clWaveDataChunk &Data = *Wave.DataChunk;
        const uint64_t uiStart = Data.DataStart;
        // Skip ahead sparsely as if samples had been written up to 2 bytes short.
        Wave.File.Seek(clFileIO::SEEKPOINT_BEGIN, int64_t(uiSize - 2));
        Data.DataEnd = Data.DataPos = uiSize - 2;
        Data.sizeChunk = uiSize - 2 - uiStart;
        const int32_t One = 0x7FFF0000;
        Wave.Write(&One, 1);
        Wave.Close();
        ASSERT_EQ(std::filesystem::file_size(strPath), uiSize);
        const Bytes Head = ReadHead(strPath, 64);
        const bool bRf64 = uiSize > 0x7FFFFFFF;
        EXPECT_EQ(std::string(Head.begin(), Head.begin() + 4), bRf64 ? "RF64" : "RIFF");
        EXPECT_EQ(LE32At(Head, 4), bRf64 ? 0xFFFFFFFFu : uint32_t(uiSize - 8));
        EXPECT_EQ(std::string(Head.begin() + 12, Head.begin() + 16), bRf64 ? "ds64" : "JUNK");
        if (bRf64)
        {
            EXPECT_EQ(LE32At(Head, 20) | uint64_t(LE32At(Head, 24)) << 32, uiSize - 8);
            EXPECT_EQ(LE32At(Head, 28) | uint64_t(LE32At(Head, 32)) << 32, uiSize - uiStart);
        }
        clWaveIO Back;
        Back.Open(new clStreamReaderFile(strPath.c_str(), true));
        EXPECT_EQ(Back.GetSampleCount(), (uiSize - uiStart) / 2);
        Back.Seek(Back.GetFrameCount() - 1);
        int32_t Last = 0;
        ASSERT_EQ(Back.Read(&Last, 1), 1u);
        EXPECT_EQ(Last, 0x7FFF);
    }
    // AIFF sizes are 32 bits: the write that would pass them is refused.
    const std::string strPath = Dir.Path("big.aiff");
    WaveProbe Aiff;
    Aiff.Create(strPath.c_str(), 44100, 16, 1, true, clTrackInfo());
    clWaveDataChunk &Data = *Aiff.DataChunk;
    const uint64_t uiEnd = 0xFFFFFFFFull + 8 - 4;  // four more bytes fill the FORM size
    Aiff.File.Seek(clFileIO::SEEKPOINT_BEGIN, int64_t(uiEnd));
    Data.sizeChunk = 8 + uiEnd - Data.DataStart;
    Data.DataEnd = Data.DataPos = uiEnd;
    const int32_t Three[3] = {};
    EXPECT_EQ(Failure([&] { Aiff.Write(Three, 3); }), "clWaveIO::Write(): AIFF file size limit reached");
    EXPECT_EQ(Aiff.Write(Three, 2), 2u);
    Aiff.Close();
    const Bytes Head = ReadHead(strPath, 64);
    EXPECT_EQ(BE32At(Head, 4), 0xFFFFFFFFu);
}

}  // namespace wave_io_write_test
