/*
 * Exercises clWaveIO on real files produced by sox and on WAVE and AIFF images assembled in
 * memory. The in-memory tests build nested chunks as byte strings, pass them through OpenBytes,
 * and compare the resulting error text, sample counts and sample values with expectations. The sox
 * test starts from full-scale 32-bit samples: RawOf turns them into the bytes sox converts, and
 * Justified turns the same samples into the integers a read must return. Error strings are
 * compared verbatim, so rewording a message in the library fails tests here. Counts passed to Read
 * are samples over all channels, whereas Seek takes frames.
 */
#include "formats/clWaveIO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "net/stream/clStreamReaderFile.h"
#include "system/clLogFile.h"
#include "tests/formats/MemoryStreamReader.h"
#include "tests/formats/WaveFixtures.h"
#include "tests/system/TempFolder.h"

namespace wave_io_test
{

using namespace wavefix;

namespace
{

// Open on a copy of the bytes; the error text, empty on success.
std::string OpenBytes(clWaveIO &Wave, const Bytes &File, bool bRemote = false)
{
    // The lambda lets Failure catch what Open throws, so callers can compare the message as a
    // plain string. The reader is handed over as a raw pointer and is not deleted here.
    return Failure([&] { Wave.Open(new MemoryStreamReader(File.data(), File.size(), bRemote)); });
}

// Random full-scale samples whose low bits are zero below uBits.
std::vector<int32_t> RandomSamples(size_t n, uint32_t uBits, uint32_t uSeed)
{
    // mt19937 yields the same sequence for the same seed on every platform, so a failing sample
    // index can be reproduced.
    std::mt19937 Gen(uSeed);
    std::vector<int32_t> v(n);
    // The mask clears the bits below the sample width: for 16 bits it is 0xFFFF0000, for 24 bits
    // 0xFFFFFF00. uBits must lie in 1 to 32, because 0 would shift by the full width of the type.
    for (int32_t &x : v)
        x = int32_t(Gen() & (uBits == 32 ? 0xFFFFFFFFu : ~((1u << (32 - uBits)) - 1)));
    // Both extremes are forced in, since random data would rarely hit them. INT32_MIN already has
    // its low bits clear at any width, while the maximum needs the mask: 0x7FFF0000 for 16 bits.
    // Writing two fixed slots requires n to be at least 2.
    v[0] = INT32_MIN;
    v[1] = int32_t(0x7FFFFFFF & (uBits == 32 ? 0xFFFFFFFFu : ~((1u << (32 - uBits)) - 1)));
    return v;
}

// The right-justified form of full-scale samples of uBits.
std::vector<int32_t> Justified(const std::vector<int32_t> &v, uint32_t uBits)
{
    // The shift is on signed values and keeps the sign: at 16 bits 0x7FFF0000 becomes 32767 and
    // INT32_MIN becomes -32768.
    std::vector<int32_t> out(v.size());
    for (size_t i = 0; i < v.size(); i++)
        out[i] = v[i] >> (32 - uBits);
    return out;
}

// Samples as raw bytes of uBytes each, little-endian, upper bits kept.
Bytes RawOf(const std::vector<int32_t> &v, uint32_t uBytes)
{
    // Output starts at the lowest byte that is kept. With uBytes 2 the shifts are 16 and 24, so
    // 0x7FFF0000 is written as FF 7F; with uBytes 3 they are 8, 16 and 24.
    Bytes out;
    for (int32_t x : v)
        for (uint32_t b = 0; b < uBytes; b++)
            out.push_back(uint8_t(uint32_t(x) >> (8 * (4 - uBytes + b))));
    return out;
}

struct WaveProbe : clWaveIO
{
    using clWaveIO::DataChunk;
    using clWaveIO::File;
};

}  // namespace

// Files made by sox from known samples read back exactly, as integers and
// normalised, at their format.
TEST(clWaveIO, ReadsSoxFiles)
{
    TempFolder Dir;
    const struct
    {
        const char *cpName;
        uint32_t uBits, uChannels;
        bool bFloat, bAiff;
    } Cases[] = {{"s16.wav", 16, 2, false, false}, {"s24.wav", 24, 2, false, false}, {"s32.wav", 32, 2, false, false},
                 {"s16c6.wav", 16, 6, false, false}, {"f32.wav", 32, 2, true, false}, {"f64.wav", 64, 1, true, false},
                 {"s16.aiff", 16, 2, false, true}, {"s24.aiff", 24, 3, false, true}};
    for (const auto &c : Cases)
    {
        // Counts samples over all channels, so each case holds 4800 frames: 9600 samples in
        // stereo, 28800 with six channels.
        const size_t n = 4800 * c.uChannels;
        const std::string strRaw = Dir.Path(std::string(c.cpName) + ".raw"), strFile = Dir.Path(c.cpName);
        std::vector<int32_t> Ints;
        std::vector<double> Reals(n);
        if (c.bFloat)
        {
            std::mt19937 Gen(7);
            Bytes Raw;
            for (double &d : Reals)
            {
                // Scales a 32-bit integer by 2^-31, which puts the value in the range from -1 up
                // to just below 1.
                d = std::ldexp(double(int32_t(Gen())), -31);
                // The reference is rounded to float too, so it equals the value stored in the raw
                // file and the later comparison does not include that rounding.
                if (c.uBits == 32)
                    d = double(float(d));
                Raw = Cat({Raw, c.uBits == 32 ? LE(std::bit_cast<uint32_t>(float(d)), 4) : LE(std::bit_cast<uint64_t>(d), 8)});
            }
            WriteFile(strRaw, Raw);
        }
        else
        {
            Ints = RandomSamples(n, c.uBits, 3);
            WriteFile(strRaw, RawOf(Ints, c.uBits / 8));
        }
        // Raw input has no header, so rate, channels, width and encoding must all be given to sox.
        // The output format follows from the extension in cpName.
        const std::string strIn = "-t raw -r 48000 -c " + std::to_string(c.uChannels) + " -b " + std::to_string(c.uBits) +
                                  (c.bFloat ? " -e floating-point " : " -e signed ");
        ASSERT_EQ(Shell("sox " + strIn + "'" + strRaw + "' '" + strFile + "'"), 0) << c.cpName;
        // The same file is read with both settings of the reader's second argument, and the
        // expectations are identical for the two.
        for (bool bDirect : {false, true})
        {
            clWaveIO Wave;
            Wave.Open(new clStreamReaderFile(strFile.c_str(), bDirect));
            const clWaveFormatChunk &Format = Wave.GetFormatChunk();
            EXPECT_EQ(Format.GetSampleRate(), 48000u) << c.cpName;
            EXPECT_EQ(Format.GetChannels(), c.uChannels) << c.cpName;
            EXPECT_EQ(Format.GetBits(), c.uBits) << c.cpName;
            EXPECT_EQ(Format.IsFloat(), c.bFloat) << c.cpName;
            EXPECT_EQ(Wave.GetSampleCount(), n) << c.cpName;
            EXPECT_EQ(Wave.GetFrameCount(), 4800u) << c.cpName;
            if (c.bFloat)
            {
                // sox carries floats through 32-bit integers: within a float
                // step, or 2^-31 for doubles.
                std::vector<double> Got(n);
                ASSERT_EQ(Wave.Read(Got.data(), n), n);
                // The bounds are absolute: 2^-23 for 32-bit files and 2^-30 for 64-bit files, the
                // latter being twice the 2^-31 step of a 32-bit integer.
                const double dTolerance = c.uBits == 32 ? 0x1p-23 : 0x1p-30;
                for (size_t i = 0; i < n; i++)
                    ASSERT_NEAR(Got[i], Reals[i], dTolerance) << c.cpName << " " << i;
                // The argument is a frame number, so in the stereo file the next sample read is
                // number 200 of the interleaved data, hence the index 100 * uChannels below.
                Wave.Seek(100);
                std::vector<float> GotF(10);
                ASSERT_EQ(Wave.Read(GotF.data(), 10), 10u);
                EXPECT_NEAR(GotF[0], Reals[100 * c.uChannels], 0x1p-23) << c.cpName;
                int32_t i;
                EXPECT_EQ(Failure([&] { Wave.Read(&i, 1); }), "clWaveIO::Read(): unsupported sample format");
                // Ints is filled only for integer cases, so the exact comparisons below do not
                // apply to float files.
                continue;
            }
            std::vector<int32_t> Got(n + 8);
            // In pieces that do not divide the file, to its end.
            uint64_t uiTotal = 0, uiGot;
            // With 9600 samples this makes nine reads of 1001, one of 591, and a last one that
            // returns 0 and ends the loop. 1001 is not a multiple of 2, 3 or 6, so pieces also end
            // in the middle of a frame.
            while ((uiGot = Wave.Read(Got.data() + uiTotal, 1001)) != 0)
                uiTotal += uiGot;
            ASSERT_EQ(uiTotal, n) << c.cpName;
            // Drops the spare elements; vectors of different length would never compare equal.
            Got.resize(n);
            EXPECT_EQ(Got, Justified(Ints, c.uBits)) << c.cpName;
            Wave.Seek(0);
            std::vector<double> GotD(n);
            ASSERT_EQ(Wave.Read(GotD.data(), n), n);
            // The largest positive value maps to 1.0: at 16 bits the factor is 1 / 32767. The
            // comparison below is exact, so the reader has to multiply by this same double;
            // dividing by 32767 instead could differ in the last bit.
            const double dScale = 1.0 / (std::ldexp(1.0, int(c.uBits) - 1) - 1.0);
            // 97 shares no factor with the channel counts used, so the sparse check still visits
            // every channel.
            for (size_t i = 0; i < n; i += 97)
                ASSERT_EQ(GotD[i], double(Ints[i] >> (32 - c.uBits)) * dScale) << c.cpName << " " << i;
        }
    }
}

TEST(clWaveIO, ScalingEdges)
{
    // 16-bit -32768 and 32767, 24-bit -8388608 in a 4-byte container of 24 valid bits.
    const Bytes Fmt16 = Fmt(1, 1, 44100, 16);
    clWaveIO Wave;
    ASSERT_EQ(OpenBytes(Wave, Riff(Cat({Chunk("fmt ", Fmt16), Chunk("data", Cat({LE(0x8000, 2), LE(0x7FFF, 2)}))}))), "");
    double d[2];
    ASSERT_EQ(Wave.Read(d, 2), 2u);
    // The negative extreme goes slightly below -1 and must not be clamped, because the scale is
    // set by the positive one.
    EXPECT_EQ(d[0], -32768.0 / 32767.0);
    EXPECT_EQ(d[1], 1.0);
    // An extensible format record of 40 bytes: tag 0xFFFE, a 32-bit container, a 22-byte
    // extension, 24 valid bits, a speaker mask, and the 16-byte sub-format id whose leading 1
    // means PCM.
    const Bytes Ext = Cat({LE(0xFFFE, 2), LE(1, 2), LE(44100, 4), LE(44100 * 4, 4), LE(4, 2), LE(32, 2), LE(22, 2),
                           LE(24, 2), LE(4, 4), LE(1, 4), LE(0x00100000, 4), LE(0xAA000080, 4), LE(0x719B3800, 4)});
    // Opens a second file on the object that still has the first one open, so Open must replace
    // the earlier state.
    ASSERT_EQ(OpenBytes(Wave, Riff(Cat({Chunk("fmt ", Ext), Chunk("data", Cat({LE(0x80000000, 4), LE(0x7FFFFF00, 4)}))}))), "");
    int32_t i[2];
    ASSERT_EQ(Wave.Read(i, 2), 2u);
    // Integers are justified to the 24 valid bits and not to the container: 0x80000000 loses its
    // low 8 bits and gives -8388608. The normalised read below is scaled by the same width.
    EXPECT_EQ(i[0], -8388608);
    EXPECT_EQ(i[1], 8388607);
    Wave.Seek(0);
    ASSERT_EQ(Wave.Read(d, 2), 2u);
    EXPECT_EQ(d[0], -8388608.0 / 8388607.0);
}

// Chunk layouts the walk must handle, and the ones it refuses.
TEST(clWaveIO, ChunkWalk)
{
    const Bytes Fmt16 = Chunk("fmt ", Fmt(1, 2, 44100, 16));
    const Bytes Data = Chunk("data", Bytes(40, 0x11));
    // A 28-byte record: RIFF size, data size 40, 10 frames, and an empty table. The RIFF size adds
    // 4 for the form type and 36 for the ds64 chunk itself, 8 of header plus 28 of record.
    const Bytes Ds64Record = Cat({LE(4 + 36 + Fmt16.size() + Data.size(), 8), LE(40, 8), LE(10, 8), LE(0, 4)});
    // In the "ds64 table" row the record keeps its 28 bytes, so it passes the size check and
    // reaches the table check. The "ds64 of 36" row fails the size check first.
    const struct
    {
        const char *cpName;
        Bytes File;
        const char *cpError;  // "" when it opens
        // Samples over both channels: 40 data bytes at 2 bytes each give 20, which is 10 frames.
        uint64_t uiSamples;
    } Cases[] = {
        {"plain", Riff(Cat({Fmt16, Data})), "", 20},
        {"lower case", Riff(Cat({Fmt16, Data}), -1, "riff", "wave"), "", 20},
        {"list and junk first, odd chunk", Riff(Cat({Chunk("LIST", Bytes(5, 1)), Chunk("JUNK", Bytes(28, 0)), Fmt16, Data})), "", 20},
        {"fmt of 17 bytes", Riff(Cat({Chunk("fmt ", Cat({Fmt(1, 2, 44100, 16), Bytes(1, 0)})), Data})), "", 20},
        {"rf64", Riff(Cat({Chunk("ds64", Ds64Record), Fmt16, Chunk("data", Bytes(40, 0x11), false, 0xFFFFFFFF)}), 0xFFFFFFFF, "RF64"), "", 20},
        {"bw64", Riff(Cat({Chunk("ds64", Ds64Record), Fmt16, Chunk("data", Bytes(40, 0x11), false, 0xFFFFFFFF)}), 0xFFFFFFFF, "BW64"), "", 20},
        {"ds64 of 36", Riff(Cat({Chunk("ds64", Cat({Ds64Record, Bytes(8, 0)})), Fmt16, Data})),
         "clWaveIO::Open(): clWaveMainChunk::clWaveMainChunk(): 'ds64' chunk size mismatch", 0},
        {"ds64 table", Riff(Cat({Chunk("ds64", Cat({LE(0, 24), LE(1, 4)})), Fmt16, Data})),
         "clWaveIO::Open(): clWaveMainChunk::clWaveMainChunk(): 'ds64' unsupported table size", 0},
        // Sizes that cannot be true: the sample data runs to the file's end.
        {"never finalised", Riff(Cat({Fmt16, Chunk("data", Bytes(40, 0x11), false, 0)}), 0xFFFFFFFF), "", 20},
        {"streamed", Riff(Cat({Fmt16, Chunk("data", Bytes(40, 0x11), false, 0xFFFFFFFF)}), 0xFFFFFFFF), "", 20},
        {"streamed, 0xFFFFFFFE", Riff(Cat({Fmt16, Chunk("data", Bytes(40, 0x11), false, 0xFFFFFFFE)}), 0xFFFFFFFE), "", 20},
        {"data size 0, RIFF size right", Riff(Cat({Fmt16, Chunk("data", Bytes(40, 0x11), false, 0)})), "", 20},
        {"wave64", Cat({Str("riff"), Bytes{0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0, 0}, Bytes(40, 0)}),
         "clWaveIO::Open(): clWaveMainChunk::clWaveMainChunk(): not a WAVE file", 0},
        {"neither", Str("OggS0000000000000000"), "clWaveIO::Open(): clWaveMainChunk::clWaveMainChunk(): mandatory chunks missing", 0},
        {"no data", Riff(Fmt16), "clWaveIO::Open(): clWaveMainChunk::clWaveMainChunk(): mandatory chunks missing", 0},
        {"fmt of 12", Riff(Cat({Chunk("fmt ", Bytes(12, 0)), Data})),
         "clWaveIO::Open(): clWaveFormatChunk::clWaveFormatChunk(): data size error", 0},
        {"fmt of 42", Riff(Cat({Chunk("fmt ", Bytes(42, 0)), Data})),
         "clWaveIO::Open(): clWaveFormatChunk::clWaveFormatChunk(): data size error", 0},
        {"tag 2", Riff(Cat({Chunk("fmt ", Fmt(2, 2, 44100, 16)), Data})),
         "clWaveIO::Open(): clWaveFormatChunk::clWaveFormatChunk(): unsupported format 2", 0},
        {"no channels", Riff(Cat({Chunk("fmt ", Fmt(1, 0, 44100, 16)), Data})),
         "clWaveIO::Open(): clWaveFormatChunk::clWaveFormatChunk(): no channels", 0},
        {"4-bit samples", Riff(Cat({Chunk("fmt ", Fmt(1, 2, 44100, 4)), Data})),
         "clWaveIO::Open(): clWaveFormatChunk::clWaveFormatChunk(): sample size below 8 bits", 0},
        {"valid bits past the container",
         Riff(Cat({Chunk("fmt ", Cat({LE(0xFFFE, 2), LE(2, 2), LE(44100, 4), LE(44100 * 4, 4), LE(4, 2), LE(16, 2), LE(22, 2),
                                      LE(20, 2), LE(3, 4), LE(1, 4), LE(0x00100000, 4), LE(0xAA000080, 4), LE(0x719B3800, 4)})),
                   Data})),
         "clWaveIO::Open(): clWaveFormatChunk::clWaveFormatChunk(): valid bits exceed the sample size", 0},
    };
    for (const auto &c : Cases)
    {
        clWaveIO Wave;
        ASSERT_EQ(OpenBytes(Wave, c.File), c.cpError) << c.cpName;
        if (*c.cpError != 0)
        {
            // After a refused Open the object has no main chunk, so accessors fail with this
            // message instead of reporting values from a half-read header.
            EXPECT_EQ(Failure([&] { Wave.GetFrameCount(); }), "clWaveIO::GetMainChunk(): MainChunk == NULL") << c.cpName;
            continue;
        }
        EXPECT_EQ(Wave.GetSampleCount(), c.uiSamples) << c.cpName;
        std::vector<int16_t> Out(64);
        std::vector<int32_t> Ints(64);
        // 64 samples are requested but only 20 exist, so a short count is the normal way to meet
        // the end of the data. The following read returns 0 and raises no error.
        EXPECT_EQ(Wave.Read(Ints.data(), 64), 20u) << c.cpName;  // also when unbounded: to the end
        EXPECT_EQ(Ints[0], 0x1111) << c.cpName;
        EXPECT_EQ(Wave.Read(Ints.data(), 64), 0u) << c.cpName;
    }
}

// Chunks after the sample data are found; the reader goes back to the first
// sample byte; a WAVE with both tag ids uses "id3 ".
TEST(clWaveIO, TrailingTagAndOrder)
{
    clID3tag Tag;
    Tag.SetTitle("Trailing");
    // The tag's buffer is copied out below, so the title has to be set and serialised first.
    Tag.Serialize();
    const Bytes TagBytes(Tag.GetBuffer(), Tag.GetBuffer() + Tag.GetBufferSize());
    clID3tag Other;
    Other.SetTitle("Upper");
    Other.Serialize();
    const Bytes OtherBytes(Other.GetBuffer(), Other.GetBuffer() + Other.GetBufferSize());
    // The LIST and data payloads have odd sizes, 3 and 5 bytes. RIFF aligns chunks to even
    // offsets, so the walk finds the next header only if it steps over the pad byte.
    const Bytes File = Riff(Cat({Chunk("LIST", Bytes(3, 1)), Chunk("ID3 ", OtherBytes), Chunk("fmt ", Fmt(1, 1, 8000, 16)),
                                 Chunk("data", Cat({LE(7, 2), LE(9, 2), LE(11, 1)})), Chunk("id3 ", TagBytes)}));
    clWaveIO Wave;
    ASSERT_EQ(OpenBytes(Wave, File), "");
    std::string strIds;
    // SubChunks keeps file order and includes chunks the reader has no use for, such as LIST.
    for (const auto &p : Wave.GetMainChunk().SubChunks)
        strIds += std::string(p->Id.c_str()) + ",";
    EXPECT_EQ(strIds, "LIST,ID3 ,fmt ,data,id3 ,");
    ASSERT_NE(Wave.GetTagChunk(), nullptr);
    // The "ID3 " chunk comes first in the file and still loses, so the choice depends on the id
    // and not on position.
    EXPECT_STREQ(Wave.GetTagChunk()->Tag.GetTitle().c_str(), "Trailing");
    int32_t i[4];
    // An odd data size: the trailing half sample is consumed, not counted.
    EXPECT_EQ(Wave.Read(i, 4), 2u);
    EXPECT_EQ(i[0], 7);
    EXPECT_EQ(i[1], 9);
    EXPECT_EQ(Wave.GetDataChunk().DataPos, Wave.GetDataChunk().DataEnd);
}

// A tag chunk that holds no tag, or a broken one, is dropped with a log line;
// the audio stays readable.
TEST(clWaveIO, BrokenTagsAreDropped)
{
    std::vector<std::string> vecLog;
    // The lambda captures nothing and gets the vector through pContext. Each entry is the level
    // character followed by the text, which is why the expected line below begins with '#'.
    clLogFile::pHookFunc = [](void *pContext, char cLevel, const char *cpText, const char *) {
        static_cast<std::vector<std::string> *>(pContext)->push_back(std::string(1, cLevel) + cpText);
    };
    Log.pHookContext = &vecLog;
    // An ID3v2.4 header whose size bytes 0x7F 0x7F, at 7 bits each, announce 127 * 128 + 127 =
    // 16383 bytes, while only the four bytes of a frame id follow.
    const Bytes Broken = Cat({Str("ID3"), Bytes{4, 0, 0, 0, 0, 0x7F, 0x7F}, Str("TIT2")});
    for (const Bytes &Payload : {Str("not a tag at all"), Broken})
    {
        // Cleared per payload, so the size check below means one log line for each dropped tag.
        vecLog.clear();
        clWaveIO Wave;
        ASSERT_EQ(OpenBytes(Wave, Riff(Cat({Chunk("fmt ", Fmt(1, 1, 8000, 16)), Chunk("id3 ", Payload),
                                           Chunk("data", LE(0x1234, 2))}))), "");
        EXPECT_EQ(Wave.GetTagChunk(), nullptr);
        ASSERT_EQ(vecLog.size(), 1u);
        // rfind with position 0 matches only at the start, so this is a prefix test and the reason
        // that follows may vary.
        EXPECT_EQ(vecLog[0].rfind("#clWaveMainChunk::clWaveMainChunk(): tag dropped: ", 0), 0u) << vecLog[0];
        // The tag chunk lies before the data chunk here, so reading the sample also shows that the
        // walk continued past the dropped tag.
        int32_t i = 0;
        EXPECT_EQ(Wave.Read(&i, 1), 1u);
        EXPECT_EQ(i, 0x1234);
    }
    // The hook and its context outlive this test but vecLog does not; left in place, a later log
    // call would reach a destroyed vector.
    clLogFile::pHookFunc = nullptr;
    Log.pHookContext = nullptr;
}

TEST(clWaveIO, StreamsAndAiffForms)
{
    // A remote stream stops after the data chunk's header.
    clWaveIO Wave;
    const Bytes Stream = Riff(Cat({Chunk("fmt ", Fmt(1, 1, 8000, 16)), Chunk("data", LE(5, 2)), Chunk("LIST", Bytes(4, 0))}));
    ASSERT_EQ(OpenBytes(Wave, Stream, true), "");
    // Only fmt and data are listed. The LIST chunk lies behind the sample data, and reaching it
    // would mean passing over that data on the stream.
    EXPECT_EQ(Wave.GetMainChunk().SubChunks.size(), 2u);
    // Its sample data must not come before the format.
    EXPECT_EQ(OpenBytes(Wave, Riff(Cat({Chunk("data", LE(5, 2)), Chunk("fmt ", Fmt(1, 1, 8000, 16))}), 0xFFFFFFFF)),
              "clWaveIO::Open(): clWaveMainChunk::clWaveMainChunk(): sample data before the format");
    // AIFF: the rate as an 80-bit value, "SSND" with its two words.
    const auto Comm = [](const Bytes &Rate) { return Chunk("COMM", Cat({BE(2, 2), BE(1000, 4), BE(16, 2), Rate}), true); };
    // The FORM size covers the 4-byte type as well as the chunks, but not the 8 bytes of id and
    // size before it.
    const auto Aiff = [](const Bytes &Chunks, const std::string &strType = "AIFF") {
        return Cat({Str("FORM"), BE(Chunks.size() + 4, 4), Str(strType), Chunks});
    };
    // The exponent is 0x400E - 16383 = 15, so the integer part is the top 16 bits of the mantissa:
    // 0xAC44 = 44100.
    const Bytes Rate44k = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    // The payload starts with offset and block size, 4 bytes each, which are not audio. The
    // remaining 4000 bytes are 1000 frames of two 16-bit channels.
    const Bytes Ssnd = Chunk("SSND", Cat({BE(0, 8), Bytes(4000, 0)}), true);
    ASSERT_EQ(OpenBytes(Wave, Aiff(Cat({Comm(Rate44k), Ssnd}))), "");
    EXPECT_EQ(Wave.GetFormatChunk().GetSampleRate(), 44100u);
    EXPECT_EQ(Wave.GetFrameCount(), 1000u);
    // Valid frame numbers run from 0 to 999; the position just past the last frame is refused.
    EXPECT_EQ(Failure([&] { Wave.Seek(1000); }), "clWaveDataChunk::Seek(): sizeNewPos >= sizeChunk");
    EXPECT_EQ(Failure([&] { Wave.Seek(999); }), "");
    ASSERT_EQ(OpenBytes(Wave, Aiff(Cat({Comm(Rate44k), Chunk("SSND", BE(0, 8), true)}))), "");
    // Without sample bytes DataEnd stays 0, and Seek then applies no upper limit, so frame 5
    // raises no error.
    EXPECT_EQ(Wave.GetDataChunk().DataEnd, 0u);
    EXPECT_EQ(Failure([&] { Wave.Seek(5); }), "");
    EXPECT_EQ(OpenBytes(Wave, Aiff(Cat({Comm(Rate44k), Ssnd}), "AIFC")),
              "clWaveIO::Open(): clWaveMainChunk::clWaveMainChunk(): not an AIFF file");
    // 80-bit rates both ways.
    const struct
    {
        // 0x4016 means exponent 23, so the integer part is the top 24 mantissa bits. 0xC35000 is
        // 12800000 and accepted, while 0xC35001, one more, is out of range. The last row encodes
        // 0.5, which is truncated to 0 without an error.
        Bytes Ext;
        uint32_t uRate;
        const char *cpError;
    } Rates[] = {{Rate44k, 44100, ""},
                 {{0x40, 0x16, 0xC3, 0x50, 0, 0, 0, 0, 0, 0}, 12800000, ""},
                 {{0x40, 0x16, 0xC3, 0x50, 0x01, 0, 0, 0, 0, 0}, 0, "clWaveFormatChunk::Ext2Int(): range error"},
                 {{0x3F, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0}, 0, ""}};
    for (const auto &r : Rates)
    {
        // Preset to 0 because a throwing conversion assigns nothing, and the failing row expects
        // 0.
        uint32_t uGot = 0;
        EXPECT_EQ(Failure([&] { uGot = clWaveFormatChunk::Ext2Int(r.Ext.data()); }), r.cpError);
        EXPECT_EQ(uGot, r.uRate);
    }
    uint8_t Ext[10];
    clWaveFormatChunk::Int2Ext(Ext, 44100);
    // Ext starts uninitialised, so equality holds only if Int2Ext writes all ten bytes, including
    // the zero tail of the mantissa.
    EXPECT_EQ(Bytes(Ext, Ext + 10), Rate44k);
    // Zero is refused in this direction, although Ext2Int may return it.
    EXPECT_EQ(Failure([&] { clWaveFormatChunk::Int2Ext(Ext, 0); }), "clWaveFormatChunk::Int2Ext(): range error");
}

TEST(clWaveIO, UnsupportedSamplesAndClosedObject)
{
    clWaveIO Wave;
    int32_t i = 0;
    double d = 0;
    // None of these calls follows an Open. They share one message because each fails at the lookup
    // of the main chunk, before sample format or position matter.
    for (const auto &fn : std::vector<std::function<void()>>{[&] { Wave.Read(&i, 1); }, [&] { Wave.Read(&d, 1); },
                                                              [&] { Wave.Write(&i, 1); }, [&] { Wave.Seek(0); },
                                                              [&] { Wave.GetSampleCount(); }})
        EXPECT_EQ(Failure(fn), "clWaveIO::GetMainChunk(): MainChunk == NULL");
    // 8-bit files open normally, since the format check refuses only sizes below 8. The refusal
    // comes later, from Read and Write.
    ASSERT_EQ(OpenBytes(Wave, Riff(Cat({Chunk("fmt ", Fmt(1, 1, 8000, 8)), Chunk("data", Bytes(10, 0x80))}))), "");
    float f;
    EXPECT_EQ(Failure([&] { Wave.Read(&i, 1); }), "clWaveIO::Read(): unsupported sample format");
    EXPECT_EQ(Failure([&] { Wave.Read(&d, 1); }), "clWaveIO::Read(): unsupported sample format");
    EXPECT_EQ(Failure([&] { Wave.Read(&f, 1); }), "clWaveIO::Read(): unsupported sample format");
    EXPECT_EQ(Failure([&] { Wave.Write(&i, 1); }), "clWaveIO::Write(): unsupported sample format");
    // Float files refuse integer reads and every write.
    ASSERT_EQ(OpenBytes(Wave, Riff(Cat({Chunk("fmt ", Fmt(3, 1, 8000, 32)), Chunk("data", Bytes(8, 0))}))), "");
    EXPECT_EQ(Failure([&] { Wave.Read(&i, 1); }), "clWaveIO::Read(): unsupported sample format");
    EXPECT_EQ(Failure([&] { Wave.Write(&i, 1); }), "clWaveIO::Write(): unsupported sample format");
    // A request for zero samples in a supported type is no error and returns 0.
    EXPECT_EQ(Wave.Read(&f, 0), 0u);
}

}  // namespace wave_io_test
