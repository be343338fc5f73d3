// The per-sample rules of the device conversions (DeviceConvert.h), shared by
// the scalar loops and the per-level bodies so that every form computes the
// same thing. Samples move through memcpy: any alignment, and well defined
// where a scalar loop runs over overlapping ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace deviceconvert::rules
{

inline int32_t LoadSample(const int32_t *ipSrc, size_t i)
{
    int32_t x;
    std::memcpy(&x, reinterpret_cast<const unsigned char *>(ipSrc) + 4 * i, 4);
    return x;
}

inline void StoreSample(int32_t *ipDst, size_t i, int32_t x)
{
    std::memcpy(reinterpret_cast<unsigned char *>(ipDst) + 4 * i, &x, 4);
}

template <class T>
T Load(const unsigned char *ucpSrc)
{
    T v;
    std::memcpy(&v, ucpSrc, sizeof(T));
    return v;
}

template <class T>
void Store(unsigned char *ucpDst, T v)
{
    std::memcpy(ucpDst, &v, sizeof(T));
}

// Each rule: Width bytes per device sample, Out writes the little-endian
// device sample of x, In reads one.
struct Int16
{
    static constexpr size_t Width = 2;
    static void Out(unsigned char *ucpDst, int32_t x) { Store(ucpDst, int16_t(x >> 16)); }
    static int32_t In(const unsigned char *ucpSrc) { return int32_t(uint32_t(Load<uint16_t>(ucpSrc)) << 16); }
};

struct Int24
{
    static constexpr size_t Width = 3;
    static void Out(unsigned char *ucpDst, int32_t x)
    {
        const uint32_t u = uint32_t(x);
        ucpDst[0] = (unsigned char)(u >> 8);
        ucpDst[1] = (unsigned char)(u >> 16);
        ucpDst[2] = (unsigned char)(u >> 24);
    }
    static int32_t In(const unsigned char *ucpSrc)
    {
        return int32_t(uint32_t(ucpSrc[0]) << 8 | uint32_t(ucpSrc[1]) << 16 | uint32_t(ucpSrc[2]) << 24);
    }
};

// Int24 with its bytes reversed, written out: three byte stores cost the
// packed form four times its time. (The host is little-endian.)
struct Int24BE
{
    static constexpr size_t Width = 3;
    static void Out(unsigned char *ucpDst, int32_t x)
    {
        const uint32_t u = __builtin_bswap32(uint32_t(x));
        std::memcpy(ucpDst, &u, 3);
    }
    static int32_t In(const unsigned char *ucpSrc)
    {
        return int32_t(uint32_t(ucpSrc[0]) << 24 | uint32_t(ucpSrc[1]) << 16 | uint32_t(ucpSrc[2]) << 8);
    }
};

struct Int32
{
    static constexpr size_t Width = 4;
    static void Out(unsigned char *ucpDst, int32_t x) { Store(ucpDst, x); }
    static int32_t In(const unsigned char *ucpSrc) { return Load<int32_t>(ucpSrc); }
};

struct Int24In32
{
    static constexpr size_t Width = 4;
    static void Out(unsigned char *ucpDst, int32_t x) { Store(ucpDst, int32_t(x >> 8)); }
    static int32_t In(const unsigned char *ucpSrc) { return int32_t(Load<uint32_t>(ucpSrc) << 8); }
};

// Float and double input saturate; the clamps are selects the vectoriser
// keeps branch-free.
struct Float32
{
    static constexpr size_t Width = 4;
    static void Out(unsigned char *ucpDst, int32_t x) { Store(ucpDst, float(x) * 0x1p-31f); }
    static int32_t In(const unsigned char *ucpSrc)
    {
        const float f = Load<float>(ucpSrc) * 0x1p31f;
        // The largest float below 2^31 truncates in range; at 2^31 and above
        // the result is replaced by the top value.
        float c = f == f ? f : 0.0f;
        c = c > -0x1p31f ? c : -0x1p31f;
        c = c < 0x1.fffffep30f ? c : 0x1.fffffep30f;
        const int32_t r = int32_t(c);
        return f >= 0x1p31f ? INT32_MAX : r;
    }
};

struct Float64
{
    static constexpr size_t Width = 8;
    static void Out(unsigned char *ucpDst, int32_t x) { Store(ucpDst, double(x) * 0x1p-31); }
    static int32_t In(const unsigned char *ucpSrc)
    {
        double d = Load<double>(ucpSrc) * 0x1p31;
        d = d == d ? d : 0.0;
        d = d > -0x1p31 ? d : -0x1p31;
        d = d < 2147483647.0 ? d : 2147483647.0;
        return int32_t(d);
    }
};

// The W bytes of one device sample in the other order.
template <size_t W>
void ReverseBytes(unsigned char *ucpDst, const unsigned char *ucpSrc)
{
    if constexpr (W == 2)
        Store(ucpDst, __builtin_bswap16(Load<uint16_t>(ucpSrc)));
    else if constexpr (W == 4)
        Store(ucpDst, __builtin_bswap32(Load<uint32_t>(ucpSrc)));
    else if constexpr (W == 8)
        Store(ucpDst, __builtin_bswap64(Load<uint64_t>(ucpSrc)));
    else
        static_assert(W == 2 || W == 4 || W == 8, "no byte swap of this width");
}

// The big-endian form of rule R: the bytes of each device sample reversed.
template <class R>
struct Reversed
{
    static constexpr size_t Width = R::Width;
    static void Out(unsigned char *ucpDst, int32_t x)
    {
        unsigned char ucpLE[Width];
        R::Out(ucpLE, x);
        ReverseBytes<Width>(ucpDst, ucpLE);
    }
    static int32_t In(const unsigned char *ucpSrc)
    {
        unsigned char ucpLE[Width];
        ReverseBytes<Width>(ucpLE, ucpSrc);
        return R::In(ucpLE);
    }
};

template <class R>
void OutLoop(unsigned char *ucpDst, const int32_t *ipSrc, size_t sizeCount)
{
    for (size_t i = 0; i < sizeCount; ++i)
        R::Out(ucpDst + R::Width * i, LoadSample(ipSrc, i));
}

template <class R>
void InLoop(int32_t *ipDst, const unsigned char *ucpSrc, size_t sizeCount)
{
    for (size_t i = 0; i < sizeCount; ++i)
        StoreSample(ipDst, i, R::In(ucpSrc + R::Width * i));
}

}  // namespace deviceconvert::rules
