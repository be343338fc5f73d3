// Device sample-format kernels: the bit patterns of every format both ways,
// big-endian forms against their little-endian ones, saturation of float
// input, every processor level against rules written out here, and the
// channel moves against their index formulas.
#include "platform/ProcessorLevel.h"
#include "output/DeviceConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<unsigned char>;
using OutFn = void (*)(void *, const int32_t *, size_t);
using InFn = void (*)(int32_t *, const void *, size_t);

using namespace deviceconvert;

Bytes Out(OutFn fnOut, int32_t x, size_t sizeWidth)
{
    Bytes vecDev(sizeWidth + 1, 0xEE);
    fnOut(vecDev.data(), &x, 1);
    EXPECT_EQ(vecDev.back(), 0xEE) << "wrote past one sample";
    vecDev.pop_back();
    return vecDev;
}

int32_t In(InFn fnIn, const Bytes &vecDev)
{
    int32_t ip[2] = {0x5A5A5A5A, 0x5A5A5A5A};
    fnIn(ip, vecDev.data(), 1);
    EXPECT_EQ(ip[1], 0x5A5A5A5A) << "wrote past one sample";
    return ip[0];
}

// Byte patterns of one sample each way, written as the device stores them.
TEST(DeviceConvert, BitPatternsOfEveryFormat)
{
    struct Case
    {
        const char *cpName;
        OutFn fnOut;
        InFn fnIn;
        int32_t iSample;
        Bytes vecDevice;  // the output of iSample
        int32_t iBack;    // the input of vecDevice
    };
    const Case Cases[] = {
        {"16 LE top", ToInt16LE, FromInt16LE, 0x7FFFFFFF, {0xFF, 0x7F}, 0x7FFF0000},
        {"16 LE -1", ToInt16LE, FromInt16LE, -1, {0xFF, 0xFF}, int32_t(0xFFFF0000)},
        {"16 LE min", ToInt16LE, FromInt16LE, INT32_MIN, {0x00, 0x80}, INT32_MIN},
        {"16 BE", ToInt16BE, FromInt16BE, 0x12F0ABCD, {0x12, 0xF0}, 0x12F00000},
        {"16 BE -1", ToInt16BE, FromInt16BE, -1, {0xFF, 0xFF}, int32_t(0xFFFF0000)},
        {"24 LE", ToInt24LE, FromInt24LE, 0x12345678, {0x56, 0x34, 0x12}, 0x12345600},
        {"24 BE", ToInt24BE, FromInt24BE, 0x12345678, {0x12, 0x34, 0x56}, 0x12345600},
        {"24 LE negative", ToInt24LE, FromInt24LE, int32_t(0x87654321), {0x43, 0x65, 0x87}, int32_t(0x87654300)},
        {"32 LE", ToInt32LE, FromInt32LE, 0x12345678, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
        {"32 BE", ToInt32BE, FromInt32BE, 0x12345678, {0x12, 0x34, 0x56, 0x78}, 0x12345678},
        {"24in32 LE", ToInt24In32LE, FromInt24In32LE, 0x12345678, {0x56, 0x34, 0x12, 0x00}, 0x12345600},
        {"24in32 BE", ToInt24In32BE, FromInt24In32BE, 0x12345678, {0x00, 0x12, 0x34, 0x56}, 0x12345600},
        {"24in32 BE sign", ToInt24In32BE, FromInt24In32BE, int32_t(0x87654321), {0xFF, 0x87, 0x65, 0x43},
         int32_t(0x87654300)},
        {"24in32 LE sign", ToInt24In32LE, FromInt24In32LE, int32_t(0x87654321), {0x43, 0x65, 0x87, 0xFF},
         int32_t(0x87654300)},
        // -1.0, 0.5 and the top sample, which rounds to the float 1.0.
        {"float LE min", ToFloat32LE, FromFloat32LE, INT32_MIN, {0x00, 0x00, 0x80, 0xBF}, INT32_MIN},
        {"float LE half", ToFloat32LE, FromFloat32LE, 0x40000000, {0x00, 0x00, 0x00, 0x3F}, 0x40000000},
        {"float LE top", ToFloat32LE, FromFloat32LE, 0x7FFFFFFF, {0x00, 0x00, 0x80, 0x3F}, 0x7FFFFFFF},
        // 2^24 + 1 is a tie: to the even float 2^24, that is 2^-7.
        {"float LE tie", ToFloat32LE, FromFloat32LE, 0x01000001, {0x00, 0x00, 0x00, 0x3C}, 0x01000000},
        {"float BE half", ToFloat32BE, FromFloat32BE, 0x40000000, {0x3F, 0x00, 0x00, 0x00}, 0x40000000},
        {"double LE min", ToFloat64LE, FromFloat64LE, INT32_MIN, {0, 0, 0, 0, 0, 0, 0xF0, 0xBF}, INT32_MIN},
        {"double LE half", ToFloat64LE, FromFloat64LE, 0x40000000, {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}, 0x40000000},
        // -2^-31 exactly.
        {"double LE -1", ToFloat64LE, FromFloat64LE, -1, {0, 0, 0, 0, 0, 0, 0x00, 0xBE}, -1},
        // 0x7FFFFFFF / 2^31 exactly: 0x3FEFFFFFFFC00000.
        {"double LE top", ToFloat64LE, FromFloat64LE, 0x7FFFFFFF, {0, 0, 0xC0, 0xFF, 0xFF, 0xFF, 0xEF, 0x3F},
         0x7FFFFFFF},
        {"double BE half", ToFloat64BE, FromFloat64BE, 0x40000000, {0x3F, 0xE0, 0, 0, 0, 0, 0, 0}, 0x40000000},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        EXPECT_EQ(Out(c.fnOut, c.iSample, c.vecDevice.size()), c.vecDevice);
        EXPECT_EQ(In(c.fnIn, c.vecDevice), c.iBack);
    }
}

template <class T>
Bytes BytesOf(T v)
{
    Bytes vec(sizeof(T));
    std::memcpy(vec.data(), &v, sizeof(T));
    return vec;
}

// Float input is scaled by 2^31 and truncated toward zero; outside the
// 32-bit range it saturates, NaN gives 0.
TEST(DeviceConvert, FloatInputTruncatesAndSaturates)
{
    const double dInf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double dValue;
        int32_t iExpected;
    };
    const Case Cases[] = {
        {1.0, INT32_MAX},
        {1.0000001, INT32_MAX},
        {-1.0, INT32_MIN},
        {-1.0000001, INT32_MIN},
        {dInf, INT32_MAX},
        {-dInf, INT32_MIN},
        {std::nan(""), 0},
        {0.5, 0x40000000},
        {1.5 * 0x1p-31, 1},
        {-1.5 * 0x1p-31, -1},
        {-0.75 * 0x1p-31, 0},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.dValue);
        const float f = float(c.dValue);
        EXPECT_EQ(In(FromFloat32LE, BytesOf(f)), c.iExpected);
        EXPECT_EQ(In(FromFloat64LE, BytesOf(c.dValue)), c.iExpected);
    }
    // Just below full scale: the largest float below 1.0, and the double
    // whose product truncates to the top sample.
    EXPECT_EQ(In(FromFloat32LE, BytesOf(0x1.fffffep-1f)), 0x7FFFFF80);
    EXPECT_EQ(In(FromFloat64LE, BytesOf(2147483647.9 * 0x1p-31)), INT32_MAX);
    EXPECT_EQ(In(FromFloat64LE, BytesOf(-536870912.75 * 0x1p-31)), -536870912);
}

// The vector forms saturate the same: the table repeated over a block long
// enough for the vector loop, at every level.
TEST(DeviceConvert, SaturationAtEveryLevel)
{
    const double dpValues[] = {1.0, 1.0000001, -1.0, -1.0000001, HUGE_VAL, -HUGE_VAL, std::nan(""), 0.5};
    const int32_t ipExpected[] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN, 0, 0x40000000};
    constexpr size_t sizeCount = 8 * 9;
    std::vector<float> vecF(sizeCount);
    std::vector<double> vecD(sizeCount);
    for (size_t i = 0; i < sizeCount; ++i)
    {
        vecF[i] = float(dpValues[i % 8]);
        vecD[i] = dpValues[i % 8];
    }
    for (clDSPLevel eLevel : DSPLevelAll)
    {
        if (!DSPLevelSupported(eLevel))
            continue;
        SCOPED_TRACE(DSPLevelName(eLevel));
        DSPForceLevel(eLevel);
        std::vector<int32_t> vecFromF(sizeCount), vecFromD(sizeCount);
        FromFloat32LE(vecFromF.data(), vecF.data(), sizeCount);
        FromFloat64LE(vecFromD.data(), vecD.data(), sizeCount);
        for (size_t i = 0; i < sizeCount; ++i)
        {
            EXPECT_EQ(vecFromF[i], ipExpected[i % 8]) << i;
            EXPECT_EQ(vecFromD[i], ipExpected[i % 8]) << i;
        }
    }
    DSPReleaseLevel();
}

std::vector<int32_t> RandomSamples(size_t sizeCount, uint32_t uSeed)
{
    std::mt19937 Gen(uSeed);
    std::vector<int32_t> vec(sizeCount);
    for (int32_t &i : vec)
        i = int32_t(Gen());
    return vec;
}

Bytes RandomBytes(size_t sizeCount, uint32_t uSeed)
{
    std::mt19937 Gen(uSeed);
    Bytes vec(sizeCount);
    for (unsigned char &uc : vec)
        uc = (unsigned char)Gen();
    return vec;
}

// The conversions of each format in both byte orders.
struct Pair
{
    const char *cpName;
    size_t sizeWidth;
    OutFn fnOutLE, fnOutBE;
    InFn fnInLE, fnInBE;
};
const Pair Pairs[] = {
    {"16", 2, ToInt16LE, ToInt16BE, FromInt16LE, FromInt16BE},
    {"24", 3, ToInt24LE, ToInt24BE, FromInt24LE, FromInt24BE},
    {"32", 4, ToInt32LE, ToInt32BE, FromInt32LE, FromInt32BE},
    {"24in32", 4, ToInt24In32LE, ToInt24In32BE, FromInt24In32LE, FromInt24In32BE},
    {"float", 4, ToFloat32LE, ToFloat32BE, FromFloat32LE, FromFloat32BE},
    {"double", 8, ToFloat64LE, ToFloat64BE, FromFloat64LE, FromFloat64BE},
};

// A count of 0 writes nothing, nor does a dual-wire move of a single sample
// (no whole device frame).
TEST(DeviceConvert, ZeroCountDoesNothing)
{
    const Bytes vecSource(64, 0x3C);
    const std::vector<int32_t> vecSamples(16, 0x12345678);
    const Bytes vecUntouched(64, 0xEE);
    const std::vector<int32_t> vecUntouchedSamples(16, 0x5A5A5A5A);
    for (const Pair &p : Pairs)
    {
        SCOPED_TRACE(p.cpName);
        for (const OutFn fnOut : {p.fnOutLE, p.fnOutBE})
        {
            Bytes vecDev = vecUntouched;
            fnOut(vecDev.data(), vecSamples.data(), 0);
            EXPECT_EQ(vecDev, vecUntouched);
        }
        for (const InFn fnIn : {p.fnInLE, p.fnInBE})
        {
            std::vector<int32_t> vecDst = vecUntouchedSamples;
            fnIn(vecDst.data(), vecSource.data(), 0);
            EXPECT_EQ(vecDst, vecUntouchedSamples);
        }
    }

    using MoveFn = void (*)(void *, const void *, size_t, size_t, size_t);
    struct Move
    {
        const char *cpName;
        MoveFn fnMove;
        size_t sizeCount;
    };
    const Move Moves[] = {
        {"PlaceChannel16", PlaceChannel16, 0}, {"PlaceChannel24", PlaceChannel24, 0},
        {"PlaceChannel32", PlaceChannel32, 0}, {"TakeChannel16", TakeChannel16, 0},
        {"TakeChannel24", TakeChannel24, 0},   {"TakeChannel32", TakeChannel32, 0},
        {"TakeChannel64", TakeChannel64, 0},   {"PlaceDualWire16", PlaceDualWire16, 1},
        {"PlaceDualWire24", PlaceDualWire24, 1}, {"PlaceDualWire32", PlaceDualWire32, 1},
        {"TakeDualWire16", TakeDualWire16, 1}, {"TakeDualWire24", TakeDualWire24, 1},
        {"TakeDualWire32", TakeDualWire32, 1}, {"TakeDualWire64", TakeDualWire64, 1},
    };
    for (const Move &m : Moves)
    {
        SCOPED_TRACE(m.cpName);
        Bytes vecDst = vecUntouched;
        m.fnMove(vecDst.data(), vecSource.data(), 3, 8, m.sizeCount);
        EXPECT_EQ(vecDst, vecUntouched);
    }

    std::vector<int32_t> vecWords = vecUntouchedSamples;
    ExtractChannel(vecWords.data(), vecSamples.data(), 3, 8, 0);
    InsertChannel(vecWords.data(), vecSamples.data(), 3, 8, 0);
    EXPECT_EQ(vecWords, vecUntouchedSamples);
    Bytes vecBytes = vecUntouched;
    ExtractChannel(vecBytes.data(), vecSource.data(), 3, 8, 0);
    InsertChannel(vecBytes.data(), vecSource.data(), 3, 8, 0);
    EXPECT_EQ(vecBytes, vecUntouched);
}

// Each big-endian form is its little-endian form with the bytes of every
// device sample reversed, on random samples and random device bytes (for
// float input NaNs and infinities among them).
TEST(DeviceConvert, BigEndianIsLittleEndianReversed)
{
    constexpr size_t sizeCount = 257;
    for (const Pair &p : Pairs)
    {
        SCOPED_TRACE(p.cpName);
        const std::vector<int32_t> vecSamples = RandomSamples(sizeCount, 11);
        Bytes vecLE(sizeCount * p.sizeWidth), vecBE(vecLE.size());
        p.fnOutLE(vecLE.data(), vecSamples.data(), sizeCount);
        p.fnOutBE(vecBE.data(), vecSamples.data(), sizeCount);
        for (size_t i = 0; i < sizeCount; ++i)
            std::reverse(vecBE.begin() + i * p.sizeWidth, vecBE.begin() + (i + 1) * p.sizeWidth);
        EXPECT_EQ(vecBE, vecLE);

        const Bytes vecDevice = RandomBytes(sizeCount * p.sizeWidth, 12);
        Bytes vecReversed = vecDevice;
        for (size_t i = 0; i < sizeCount; ++i)
            std::reverse(vecReversed.begin() + i * p.sizeWidth, vecReversed.begin() + (i + 1) * p.sizeWidth);
        std::vector<int32_t> vecFromLE(sizeCount), vecFromBE(sizeCount);
        p.fnInLE(vecFromLE.data(), vecDevice.data(), sizeCount);
        p.fnInBE(vecFromBE.data(), vecReversed.data(), sizeCount);
        EXPECT_EQ(vecFromBE, vecFromLE);
    }
}

// The rules of the vectorised forms, written out sample by sample on bytes
// (a forward loop, so also the result on overlapping ranges).
int32_t LoadEngine(const unsigned char *ucp)
{
    int32_t x;
    std::memcpy(&x, ucp, 4);
    return x;
}

template <class T>
T LoadAs(const unsigned char *ucp)
{
    T v;
    std::memcpy(&v, ucp, sizeof(T));
    return v;
}

template <class T>
void StoreAs(unsigned char *ucp, T v)
{
    std::memcpy(ucp, &v, sizeof(T));
}

int32_t TruncSaturate(long double ldScaled)
{
    if (std::isnan(ldScaled))
        return 0;
    if (ldScaled >= 2147483648.0L)
        return INT32_MAX;
    if (ldScaled < -2147483648.0L)
        return INT32_MIN;
    return int32_t(std::trunc(ldScaled));
}

struct VectorForm
{
    const char *cpName;
    bool bOutput;
    size_t sizeWidth;
    OutFn fnOut;
    InFn fnIn;
    // The rule for one sample: output writes the device sample of the engine
    // sample at ucpSrc, input writes the engine sample of the device sample.
    void (*fnRule)(unsigned char *ucpDst, const unsigned char *ucpSrc);
};

const VectorForm VectorForms[] = {
    {"ToInt16LE", true, 2, ToInt16LE, nullptr,
     [](unsigned char *d, const unsigned char *s) { StoreAs(d, uint16_t(uint32_t(LoadEngine(s)) >> 16)); }},
    {"FromInt16LE", false, 2, nullptr, FromInt16LE,
     [](unsigned char *d, const unsigned char *s) { StoreAs(d, uint32_t(LoadAs<uint16_t>(s)) * 65536u); }},
    {"ToInt24In32LE", true, 4, ToInt24In32LE, nullptr,
     [](unsigned char *d, const unsigned char *s) { StoreAs(d, int32_t(std::floor(LoadEngine(s) / 256.0))); }},
    {"FromInt24In32LE", false, 4, nullptr, FromInt24In32LE,
     [](unsigned char *d, const unsigned char *s) { StoreAs(d, LoadAs<uint32_t>(s) * 256u); }},
    {"ToFloat32LE", true, 4, ToFloat32LE, nullptr,
     [](unsigned char *d, const unsigned char *s) { StoreAs(d, float(ldexpl(LoadEngine(s), -31))); }},
    {"FromFloat32LE", false, 4, nullptr, FromFloat32LE,
     [](unsigned char *d, const unsigned char *s) { StoreAs(d, TruncSaturate(ldexpl(LoadAs<float>(s), 31))); }},
    {"ToFloat64LE", true, 8, ToFloat64LE, nullptr,
     [](unsigned char *d, const unsigned char *s) { StoreAs(d, double(ldexpl(LoadEngine(s), -31))); }},
    {"FromFloat64LE", false, 8, nullptr, FromFloat64LE,
     [](unsigned char *d, const unsigned char *s) { StoreAs(d, TruncSaturate(ldexpl(LoadAs<double>(s), 31))); }},
};

// Source bytes a form takes in: engine samples, or device samples that are
// mostly in range (for float input some beyond full scale and some special).
Bytes SourceBytes(const VectorForm &Form, size_t sizeBytes, uint32_t uSeed)
{
    Bytes vec = RandomBytes(sizeBytes, uSeed);
    if (Form.bOutput || Form.sizeWidth == 2 || std::string(Form.cpName) == "FromInt24In32LE")
        return vec;
    std::mt19937 Gen(uSeed);
    std::uniform_real_distribution<double> Dist(-1.1, 1.1);
    const double dpSpecial[] = {HUGE_VAL, -HUGE_VAL, std::nan(""), 1.0, -1.0, 0.0, -0.0};
    for (size_t i = 0; i + Form.sizeWidth <= sizeBytes; i += Form.sizeWidth)
    {
        const double d = Gen() % 16 == 0 ? dpSpecial[Gen() % 7] : Dist(Gen);
        if (Form.sizeWidth == 4)
            StoreAs(vec.data() + i, float(d));
        else
            StoreAs(vec.data() + i, d);
    }
    return vec;
}

void RunForm(const VectorForm &Form, unsigned char *ucpDst, const unsigned char *ucpSrc, size_t sizeCount)
{
    if (Form.bOutput)
        Form.fnOut(ucpDst, reinterpret_cast<const int32_t *>(ucpSrc), sizeCount);
    else
        Form.fnIn(reinterpret_cast<int32_t *>(ucpDst), ucpSrc, sizeCount);
}

// vecStart in a 64-byte aligned buffer, the form run on it from sizeSrc to
// sizeDst (byte offsets), against the forward loop of its rule on a copy:
// the same bytes everywhere, inside the range and outside it.
bool FollowsRule(const VectorForm &Form, const Bytes &vecStart, size_t sizeDst, size_t sizeSrc, size_t sizeCount)
{
    const size_t sizeSrcWidth = Form.bOutput ? 4 : Form.sizeWidth;
    const size_t sizeDstWidth = Form.bOutput ? Form.sizeWidth : 4;
    constexpr size_t sizeBuffer = 2048;
    EXPECT_LE(vecStart.size(), sizeBuffer);
    alignas(64) unsigned char ucpOurs[sizeBuffer];
    alignas(64) unsigned char ucpExpected[sizeBuffer];
    std::memcpy(ucpOurs, vecStart.data(), vecStart.size());
    std::memcpy(ucpExpected, vecStart.data(), vecStart.size());
    for (size_t i = 0; i < sizeCount; ++i)
        Form.fnRule(ucpExpected + sizeDst + i * sizeDstWidth, ucpExpected + sizeSrc + i * sizeSrcWidth);
    RunForm(Form, ucpOurs + sizeDst, ucpOurs + sizeSrc, sizeCount);
    return std::memcmp(ucpOurs, ucpExpected, vecStart.size()) == 0;
}

// fn(eLevel, Form) for every vectorised form at every level present, forced.
template <class Fn>
void ForEachLevelAndForm(Fn fn)
{
    for (clDSPLevel eLevel : DSPLevelAll)
    {
        if (!DSPLevelSupported(eLevel))
            continue;
        DSPForceLevel(eLevel);
        for (const VectorForm &Form : VectorForms)
            fn(eLevel, Form);
    }
    DSPReleaseLevel();
}

// Every level gives the rule's result for counts 0 to 70 at destination and
// source offsets off any vector boundary (whole samples and odd bytes), and
// touches nothing past the count.
TEST(DeviceConvert, EveryLevelFollowsTheRuleOnUnalignedData)
{
    constexpr size_t sizeMaxCount = 70, sizeRegion = sizeMaxCount * 8 + 64;
    const size_t sizepOffsets[][2] = {{0, 0}, {4, 8}, {8, 4}, {12, 16}, {1, 3}, {2, 7}};
    ForEachLevelAndForm([&](clDSPLevel eLevel, const VectorForm &Form) {
        for (const auto &Offsets : sizepOffsets)
            for (size_t sizeCount = 0; sizeCount <= sizeMaxCount; ++sizeCount)
            {
                const Bytes vecStart = SourceBytes(Form, 2 * sizeRegion, uint32_t(sizeCount * 7 + Offsets[0]));
                ASSERT_TRUE(FollowsRule(Form, vecStart, sizeRegion + Offsets[0], Offsets[1], sizeCount))
                    << DSPLevelName(eLevel) << " " << Form.cpName << " n=" << sizeCount << " offsets " << Offsets[0]
                    << "," << Offsets[1];
            }
    });
}

// Overlapping ranges (in place, and shifted either way) give what the
// forward loop of the rule gives, at every level.
TEST(DeviceConvert, EveryLevelOnOverlappingRanges)
{
    constexpr size_t sizeCount = 64, sizeSrc = 128, sizeBuffer = 2 * sizeSrc + sizeCount * 8;
    const ptrdiff_t pdShifts[] = {0, 4, -4, 8, -8, 32, -32, 100};
    ForEachLevelAndForm([&](clDSPLevel eLevel, const VectorForm &Form) {
        for (ptrdiff_t pdShift : pdShifts)
        {
            const Bytes vecStart = SourceBytes(Form, sizeBuffer, uint32_t(pdShift + 1000));
            EXPECT_TRUE(FollowsRule(Form, vecStart, size_t(ptrdiff_t(sizeSrc) + pdShift), sizeSrc, sizeCount))
                << DSPLevelName(eLevel) << " " << Form.cpName << " shift " << pdShift;
        }
    });
}

using MoveFn = void (*)(void *, const void *, size_t, size_t, size_t);

void ExtractInt32(void *pSingle, const void *pInter, size_t i, size_t s, size_t n)
{
    ExtractChannel(static_cast<int32_t *>(pSingle), static_cast<const int32_t *>(pInter), i, s, n);
}
void ExtractByte(void *pSingle, const void *pInter, size_t i, size_t s, size_t n)
{
    ExtractChannel(static_cast<unsigned char *>(pSingle), static_cast<const unsigned char *>(pInter), i, s, n);
}
void InsertInt32(void *pInter, const void *pSingle, size_t i, size_t s, size_t n)
{
    InsertChannel(static_cast<int32_t *>(pInter), static_cast<const int32_t *>(pSingle), i, s, n);
}
void InsertByte(void *pInter, const void *pSingle, size_t i, size_t s, size_t n)
{
    InsertChannel(static_cast<unsigned char *>(pInter), static_cast<const unsigned char *>(pSingle), i, s, n);
}

// Gathering moves (extract, take) and scattering moves (insert, place) follow
// single[k] = interleaved[i + k s] over a table of index and stride, touching
// no other sample; a gather then a scatter with the same index and stride
// leaves the interleaved block unchanged.
TEST(DeviceConvert, ChannelMovesFollowIndexAndStride)
{
    struct Move
    {
        const char *cpName;
        size_t sizeWidth;
        MoveFn fnGather;  // (single, interleaved, ...)
        MoveFn fnScatter; // (interleaved, single, ...), or none
    };
    const Move Moves[] = {
        {"32-bit", 4, ExtractInt32, InsertInt32},   {"byte", 1, ExtractByte, InsertByte},
        {"16", 2, TakeChannel16, PlaceChannel16},   {"24", 3, TakeChannel24, PlaceChannel24},
        {"32", 4, TakeChannel32, PlaceChannel32},   {"64", 8, TakeChannel64, nullptr},
    };
    const size_t sizepIndexStride[][2] = {{0, 1}, {0, 2}, {1, 2}, {3, 8}, {7, 8}, {2, 5}, {0, 32}};
    for (const Move &m : Moves)
        for (const auto &is : sizepIndexStride)
            for (size_t n : {size_t(0), size_t(1), size_t(5), size_t(33)})
            {
                const size_t i = is[0], s = is[1], w = m.sizeWidth;
                SCOPED_TRACE(std::string(m.cpName) + " i=" + std::to_string(i) + " s=" + std::to_string(s) +
                             " n=" + std::to_string(n));
                const Bytes vecInter = RandomBytes((n * s + s) * w, uint32_t(n + 100 * s + i));
                Bytes vecSingle((n + 1) * w, 0xEE);
                m.fnGather(vecSingle.data(), vecInter.data(), i, s, n);
                for (size_t k = 0; k < n; ++k)
                    ASSERT_EQ(0, std::memcmp(&vecSingle[k * w], &vecInter[(i + k * s) * w], w)) << k;
                EXPECT_EQ(Bytes(vecSingle.end() - w, vecSingle.end()), Bytes(w, 0xEE));
                if (m.fnScatter == nullptr)
                    continue;
                Bytes vecBack = vecInter;
                m.fnScatter(vecBack.data(), vecSingle.data(), i, s, n);
                EXPECT_EQ(vecBack, vecInter);

                const Bytes vecNew = RandomBytes(n * w, 7);
                Bytes vecPlaced = vecInter, vecExpected = vecInter;
                m.fnScatter(vecPlaced.data(), vecNew.data(), i, s, n);
                for (size_t k = 0; k < n; ++k)
                    std::memcpy(&vecExpected[(i + k * s) * w], &vecNew[k * w], w);
                EXPECT_EQ(vecPlaced, vecExpected);
            }
}

// Dual wire: for device frame f < n / 2 the pair single[2f], single[2f + 1]
// is device[2i + f s], device[2i + 1 + f s]; an odd last sample stays out.
TEST(DeviceConvert, DualWireMoves)
{
    struct Move
    {
        const char *cpName;
        size_t sizeWidth;
        MoveFn fnPlace;  // (device, single, ...), or none
        MoveFn fnTake;   // (single, device, ...)
    };
    const Move Moves[] = {
        {"16", 2, PlaceDualWire16, TakeDualWire16},
        {"24", 3, PlaceDualWire24, TakeDualWire24},
        {"32", 4, PlaceDualWire32, TakeDualWire32},
        {"64", 8, nullptr, TakeDualWire64},
    };
    // i is the stream channel, s the device channels (twice the stream's).
    const size_t sizepIndexStride[][2] = {{0, 2}, {0, 4}, {1, 4}, {3, 8}};
    for (const Move &m : Moves)
        for (const auto &is : sizepIndexStride)
            for (size_t n : {size_t(0), size_t(1), size_t(5), size_t(8), size_t(31)})
            {
                const size_t i = is[0], s = is[1], w = m.sizeWidth, sizeFrames = n / 2;
                SCOPED_TRACE(std::string(m.cpName) + " i=" + std::to_string(i) + " s=" + std::to_string(s) +
                             " n=" + std::to_string(n));
                const Bytes vecSingle = RandomBytes(n * w, uint32_t(n + 10 * s + i));
                const Bytes vecDevice = RandomBytes((sizeFrames + 1) * s * w, uint32_t(n * 3 + s));
                if (m.fnPlace != nullptr)
                {
                    Bytes vecPlaced = vecDevice, vecExpected = vecDevice;
                    m.fnPlace(vecPlaced.data(), vecSingle.data(), i, s, n);
                    for (size_t f = 0; f < sizeFrames; ++f)
                    {
                        std::memcpy(&vecExpected[(2 * i + f * s) * w], &vecSingle[2 * f * w], w);
                        std::memcpy(&vecExpected[(2 * i + 1 + f * s) * w], &vecSingle[(2 * f + 1) * w], w);
                    }
                    EXPECT_EQ(vecPlaced, vecExpected);
                }
                Bytes vecTaken(n * w, 0xEE), vecExpected(n * w, 0xEE);
                m.fnTake(vecTaken.data(), vecDevice.data(), i, s, n);
                for (size_t f = 0; f < sizeFrames; ++f)
                {
                    std::memcpy(&vecExpected[2 * f * w], &vecDevice[(2 * i + f * s) * w], w);
                    std::memcpy(&vecExpected[(2 * f + 1) * w], &vecDevice[(2 * i + 1 + f * s) * w], w);
                }
                EXPECT_EQ(vecTaken, vecExpected);
            }

    // Five 16-bit samples of stream channel 1 on 4 device channels: two
    // device frames written, the fifth sample left out.
    const int16_t ipSingle[5] = {1, 2, 3, 4, 5};
    int16_t ipDevice[12];
    std::fill(std::begin(ipDevice), std::end(ipDevice), int16_t(-7));
    PlaceDualWire16(ipDevice, ipSingle, 1, 4, 5);
    const int16_t ipExpected[12] = {-7, -7, 1, 2, -7, -7, 3, 4, -7, -7, -7, -7};
    EXPECT_TRUE(std::equal(std::begin(ipDevice), std::end(ipDevice), ipExpected));
}

}  // namespace
