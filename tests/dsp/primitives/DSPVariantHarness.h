// Harness of the variant suite (clDSPOp_Variants_test.cpp): a call runs one
// operation (or one short scenario of a stateful family) on fresh objects of
// each variant with the same inputs; its outputs are kept as raw bits, so two
// variants compare bit for bit, and as long double values for the checks of
// the difference table. The case functions of the families (declared at the
// end) feed calls to a clRunner; the generic Run() turns a table of argument
// roles into calls over lengths, offsets and input kinds.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/dsp/primitives/DSPTestSupport.h"

namespace dsp_variants
{

// ---- Recorded outputs -------------------------------------------------------

enum class clElem
{
    Float,
    Double,
    Extended,
    Integer,
    Text
};

// One recorded array or value: bits for comparison, values for checks.
struct clBlock
{
    std::string strLabel;
    clElem eElem = clElem::Text;
    std::vector<uint64_t> Bits;       // per element (extended: two words)
    std::vector<long double> Values;  // per element
    std::string strText;              // clElem::Text only

    size_t Size() const { return Values.size(); }
    bool SameBits(const clBlock &Other) const
    {
        return eElem == Other.eElem && Bits == Other.Bits && strText == Other.strText;
    }
};

// How one element of T is recorded: its kind, its words of bits and its values.
template <class T>
struct clRecord
{
    static constexpr bool bFloat = std::is_same_v<T, float> || std::is_same_v<T, CplxF>;
    static constexpr bool bDouble = std::is_same_v<T, double> || std::is_same_v<T, CplxD>;
    static constexpr bool bCplx = std::is_same_v<T, CplxF> || std::is_same_v<T, CplxD>;
    static constexpr bool bPacked = std::is_same_v<T, clDSPOp::Packed24>;
    static constexpr bool bExtended = std::is_same_v<T, long double>;
    static constexpr clElem eElem =
        bFloat ? clElem::Float : bDouble ? clElem::Double : bExtended ? clElem::Extended : clElem::Integer;
    static constexpr size_t sizeValues = bPacked ? 3 : bCplx ? 2 : 1;
    static constexpr size_t sizeWords = bExtended ? 2 : sizeValues;
};

// Writes one element's record at the cursors and moves them on (the arrays
// are sized first: element-wise growth dominated the unoptimised tests).
inline void Append(uint64_t *&upBits, long double *&ldpValues, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    *upBits++ = u;
    *ldpValues++ = f;
}

inline void Append(uint64_t *&upBits, long double *&ldpValues, double d)
{
    uint64_t u;
    std::memcpy(&u, &d, 8);
    *upBits++ = u;
    *ldpValues++ = d;
}

inline void Append(uint64_t *&upBits, long double *&ldpValues, long double ld)
{
    // only the 10 bytes of the x87 value carry meaning
    uint64_t uMant = 0;
    uint16_t uExp = 0;
    std::memcpy(&uMant, &ld, 8);
    std::memcpy(&uExp, reinterpret_cast<const char *>(&ld) + 8, 2);
    *upBits++ = uMant;
    *upBits++ = uExp;
    *ldpValues++ = ld;
}

inline void Append(uint64_t *&upBits, long double *&ldpValues, CplxF s)
{
    Append(upBits, ldpValues, s.R);
    Append(upBits, ldpValues, s.I);
}

inline void Append(uint64_t *&upBits, long double *&ldpValues, CplxD s)
{
    Append(upBits, ldpValues, s.R);
    Append(upBits, ldpValues, s.I);
}

inline void Append(uint64_t *&upBits, long double *&ldpValues, clDSPOp::Packed24 s)
{
    for (uint8_t uc : s.ucBytes)
    {
        *upBits++ = uc;
        *ldpValues++ = uc;
    }
}

template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
void Append(uint64_t *&upBits, long double *&ldpValues, T t)
{
    *upBits++ = static_cast<uint64_t>(static_cast<int64_t>(t));
    *ldpValues++ = static_cast<long double>(t);
}

// What a call of one object gave, and the inputs it was given.
struct clCall
{
    std::vector<clBlock> In;
    std::vector<long double> Args;
    std::vector<clBlock> Out;

    template <class T>
    static clBlock Make(const char *cpLabel, const T *tpData, int64_t llCount)
    {
        clBlock B;
        B.strLabel = cpLabel;
        B.eElem = llCount > 0 ? clRecord<T>::eElem : clElem::Double;
        const size_t sizeCount = llCount > 0 ? size_t(llCount) : 0;
        B.Bits.resize(sizeCount * clRecord<T>::sizeWords);
        B.Values.resize(sizeCount * clRecord<T>::sizeValues);
        uint64_t *upBits = B.Bits.data();
        long double *ldpValues = B.Values.data();
        for (size_t i = 0; i < sizeCount; i++)
            Append(upBits, ldpValues, tpData[i]);
        return B;
    }
    template <class T>
    void Input(const char *cpLabel, const T *tpData, int64_t llCount)
    {
        In.push_back(Make(cpLabel, tpData, llCount));
    }
    template <class T>
    void Output(const char *cpLabel, const T *tpData, int64_t llCount)
    {
        Out.push_back(Make(cpLabel, tpData, llCount));
    }
    template <class T>
    void Result(const char *cpLabel, T tValue)
    {
        Output(cpLabel, &tValue, 1);
    }
    void Text(const char *cpLabel, const std::string &strText)
    {
        clBlock B;
        B.strLabel = cpLabel;
        B.strText = strText;
        Out.push_back(std::move(B));
    }
    // Runs fn and records a text block: "" when it returned, "<type>: <what>"
    // when it threw.
    template <class Fn>
    void Guard(const char *cpLabel, Fn &&fn)
    {
        GuardCall(cpLabel, [](void *vpFn) { (*static_cast<std::remove_reference_t<Fn> *>(vpFn))(); },
                  const_cast<void *>(static_cast<const void *>(std::addressof(fn))));
    }
    // The same for a function and its argument: one body for every caller.
    void GuardCall(const char *cpLabel, void (*fnCall)(void *), void *vpArg)
    {
        try
        {
            fnCall(vpArg);
            Text(cpLabel, "");
        }
        catch (const std::range_error &e)
        {
            Text(cpLabel, std::string("std::range_error: ") + e.what());
        }
        catch (const std::runtime_error &e)
        {
            Text(cpLabel, std::string("std::runtime_error: ") + e.what());
        }
        catch (const std::exception &e)
        {
            Text(cpLabel, std::string("std::exception: ") + e.what());
        }
    }
    // The first output block with this label, or null.
    const clBlock *Find(const std::string &strLabel) const
    {
        for (const clBlock &B : Out)
            if (B.strLabel == strLabel)
                return &B;
        return nullptr;
    }
    const clBlock *FindIn(const std::string &strLabel) const
    {
        for (const clBlock &B : In)
            if (B.strLabel == strLabel)
                return &B;
        return nullptr;
    }
};

// One call of the case table: runs its operation on the object, recording
// into the call. It must give the same inputs on every run.
using clCallFn = std::function<void(clDSPOp &, clCall &)>;

// ---- Inputs -------------------------------------------------------------------

enum class clContent
{
    Random,  // uniform in -1 .. 1
    Edge,    // NaN, signed zeros, subnormals, infinities, extremes, halves
    Sparse,  // random with signed zeros and subnormals between
    Halves   // (k + 1/2) / s for the scales of the sample conversions
};

inline const char *ContentName(clContent eContent)
{
    switch (eContent)
    {
        case clContent::Edge: return "edge";
        case clContent::Sparse: return "sparse";
        case clContent::Halves: return "halves";
        default: return "random";
    }
}

// Deterministic input values; the same seed gives the same blocks.
class clGen
{
public:
    explicit clGen(uint32_t uSeed) : Gen(uSeed) {}

    template <class T>
    T Real(clContent eContent, size_t i)
    {
        using L = std::numeric_limits<T>;
        switch (eContent)
        {
            case clContent::Edge:
            {
                const T Edge[] = {L::quiet_NaN(), T(-0.0), T(0.0), L::denorm_min(), -L::denorm_min(),
                                  L::min() / T(2), L::min(), L::infinity(), -L::infinity(), L::max(),
                                  -L::max(), T(1), T(-1), T(0.5), T(-0.5), T(2.5), T(-1.5), T(1e-20),
                                  T(3), T(-7.25), L::epsilon(), -L::quiet_NaN(), T(0.75)};
                const size_t n = sizeof(Edge) / sizeof(Edge[0]);
                return Edge[(i + uEdgeShift) % n];
            }
            case clContent::Sparse:
            {
                const T Small[] = {T(0.0), T(-0.0), L::denorm_min(), -L::min() / T(4)};
                if (i % 3 == 1)
                    return Small[(i / 3) % 4];
                return Uniform<T>();
            }
            case clContent::Halves:
            {
                const double Scales[] = {32767.0, 2047.0, 8388607.0, 2147483647.0, 2147483648.0,
                                         32768.0, 2048.0, 1.0, 3.0, 7.0, 127.5};
                const double dScale = Scales[i % (sizeof(Scales) / sizeof(Scales[0]))];
                const int iK = static_cast<int>(Pick(0, 40)) - 20;
                return static_cast<T>((static_cast<long double>(iK) + 0.5L) / dScale);
            }
            default: return Uniform<T>();
        }
    }

    template <class T>
    T Integer(clContent eContent, size_t i)
    {
        using L = std::numeric_limits<T>;
        if (eContent == clContent::Edge)
        {
            const T Edge[] = {L::min(), L::max(), T(0), T(1), static_cast<T>(-1), static_cast<T>(L::min() + 1),
                              static_cast<T>(L::max() - 1), T(2), static_cast<T>(L::max() / 2)};
            return Edge[(i + uEdgeShift) % (sizeof(Edge) / sizeof(Edge[0]))];
        }
        return static_cast<T>(Pick(static_cast<int64_t>(L::min()), static_cast<int64_t>(L::max())));
    }

    template <class T>
    T Uniform(double dLow = -1.0, double dHigh = 1.0)
    {
        return static_cast<T>(TestUniform(Gen, dLow, dHigh));
    }
    int64_t Pick(int64_t llLow, int64_t llHigh)
    {
        return std::uniform_int_distribution<int64_t>(llLow, llHigh)(Gen);
    }
    // A new rotation of the edge list for the next block.
    void Rotate() { uEdgeShift = static_cast<size_t>(Pick(0, 1000)); }

private:
    std::mt19937 Gen;
    size_t uEdgeShift = 0;
};

template <class T>
void Fill(clGen &G, clContent eContent, T *tpDst, size_t uCount)
{
    G.Rotate();
    for (size_t i = 0; i < uCount; i++)
    {
        if constexpr (std::is_same_v<T, CplxF>)
            tpDst[i] = CplxF {G.Real<float>(eContent, 2 * i), G.Real<float>(eContent, 2 * i + 1)};
        else if constexpr (std::is_same_v<T, CplxD>)
            tpDst[i] = CplxD {G.Real<double>(eContent, 2 * i), G.Real<double>(eContent, 2 * i + 1)};
        else if constexpr (std::is_same_v<T, clDSPOp::Packed24>)
            for (uint8_t &uc : tpDst[i].ucBytes)
                uc = static_cast<uint8_t>(G.Pick(0, 255));
        else if constexpr (std::is_integral_v<T>)
            tpDst[i] = G.Integer<T>(eContent, i);
        else
            tpDst[i] = G.Real<T>(eContent, i);
    }
}

template <class T>
std::vector<T> Block(clGen &G, clContent eContent, size_t uCount)
{
    std::vector<T> v(uCount);
    Fill(G, eContent, v.data(), uCount);
    return v;
}

// A 64-byte aligned working copy of a block, optionally starting iOffset
// elements past the aligned start (the head is part of the copy).
template <class T>
class clAligned
{
public:
    explicit clAligned(const std::vector<T> &Src)
        : uBytes(std::max<size_t>(Src.size() * sizeof(T), 1)),
          Mem(static_cast<unsigned char *>(::operator new(uBytes + 64)), Release)
    {
        const uintptr_t uBase = reinterpret_cast<uintptr_t>(Mem.get());
        tpData = reinterpret_cast<T *>((uBase + 63) & ~uintptr_t(63));
        if (!Src.empty())
            std::memcpy(static_cast<void *>(tpData), Src.data(), Src.size() * sizeof(T));
    }
    T *Get() { return tpData; }

private:
    static void Release(unsigned char *p) { ::operator delete(p); }
    size_t uBytes;
    std::unique_ptr<unsigned char, void (*)(unsigned char *)> Mem;
    T *tpData;
};

// ---- The runner -------------------------------------------------------------

// Receives the calls of one family and compares the variants (the test file
// implements it with the difference table).
class clRunner
{
public:
    virtual ~clRunner() = default;
    // strOp names the overload ("Add(d, a, b) CplxD"); the operation's name
    // is what stands before the first '(' or ' '.
    virtual void Call(const std::string &strOp, const std::string &strCase, const clCallFn &Fn) = 0;
    clGen Gen {20240611u};
};

// ---- Argument roles of Run() ------------------------------------------------

// Lengths of the generic calls: empty, negative, short, odd and longer.
inline const std::vector<int32_t> &CaseLengths()
{
    static const std::vector<int32_t> Lengths = {-2, 0, 1, 3, 8, 17, 67};
    return Lengths;
}

inline constexpr int32_t iGuard = 3;  // elements recorded past every array

template <class T>
struct Src  // read-only array of n * iMul elements
{
    using Param = const T *;
    int32_t iMul = 1;
};

template <class T>
struct Dst  // written array of n * iMul elements, filled with random values before
{
    using Param = T *;
    int32_t iMul = 1;
};

template <class T>
struct Vec  // array read and written in place
{
    using Param = T *;
    int32_t iMul = 1;
};

template <class T>
struct Val  // scalar argument taken from a list
{
    using Param = T;
    std::vector<T> Values;
};

namespace detail
{

inline size_t ArraySize(int32_t iMul, int32_t lCount, int32_t iOffset)
{
    return static_cast<size_t>(iOffset) + static_cast<size_t>(std::max(lCount, 0)) * iMul + iGuard;
}

// The working copy of one argument for one run: what the call is given, and
// what it wrote.
class clWork
{
public:
    virtual ~clWork() = default;
    // Where the argument's value sits (a pointer for the arrays).
    virtual void *Value() = 0;
    virtual void RecordOut(clCall &) const {}
};

// One argument of a case, its type erased: made once from the generator, it
// records itself as an input and gives each run a fresh working copy.
class clArg
{
public:
    virtual ~clArg() = default;
    virtual void RecordIn(clCall &C) const = 0;
    virtual std::unique_ptr<clWork> Start(int32_t iOffset) const = 0;
};

template <class T>
class clArrayWork : public clWork
{
public:
    clArrayWork(const std::vector<T> &Master, int32_t iOffset, const char *cpOut)
        : Data(Master), tpArg(Data.Get() + iOffset), uSize(Master.size()), cpLabel(cpOut)
    {
    }
    void *Value() override { return &tpArg; }
    void RecordOut(clCall &C) const override
    {
        if (cpLabel != nullptr)
            C.Output(cpLabel, Data.Get(), static_cast<int64_t>(uSize));
    }

private:
    mutable clAligned<T> Data;
    T *tpArg;
    size_t uSize;
    const char *cpLabel;  // null for a read-only array
};

// An array role: a block of the case's content (destinations random), its
// output recorded under cpOut unless null.
template <class T>
class clArrayArg : public clArg
{
public:
    clArrayArg(std::vector<T> MasterIn, const char *cpOut) : Master(std::move(MasterIn)), cpLabel(cpOut) {}
    void RecordIn(clCall &C) const override { C.Input("in", Master.data(), static_cast<int64_t>(Master.size())); }
    std::unique_ptr<clWork> Start(int32_t iOffset) const override
    {
        return std::make_unique<clArrayWork<T>>(Master, iOffset, cpLabel);
    }

private:
    std::vector<T> Master;
    const char *cpLabel;
};

template <class T>
class clValueWork : public clWork
{
public:
    explicit clValueWork(T tIn) : tValue(tIn) {}
    void *Value() override { return &tValue; }

private:
    T tValue;
};

template <class T>
class clValueArg : public clArg
{
public:
    explicit clValueArg(T tIn) : tValue(tIn) {}
    void RecordIn(clCall &C) const override
    {
        if constexpr (std::is_same_v<T, CplxF> || std::is_same_v<T, CplxD>)
        {
            C.Args.push_back(tValue.R);
            C.Args.push_back(tValue.I);
        }
        else
            C.Args.push_back(static_cast<long double>(tValue));
    }
    std::unique_ptr<clWork> Start(int32_t) const override { return std::make_unique<clValueWork<T>>(tValue); }

private:
    T tValue;
};

// The argument of a role for one case: an array or a value of the list,
// chosen by the rest of the combination index.
template <class T>
std::shared_ptr<const clArg> MakeArg(clGen &G, const Src<T> &Role, clContent eContent, int32_t lCount,
                                     int32_t iOffset, size_t &, std::string &)
{
    return std::make_shared<clArrayArg<T>>(Block<T>(G, eContent, ArraySize(Role.iMul, lCount, iOffset)), nullptr);
}
template <class T>
std::shared_ptr<const clArg> MakeArg(clGen &G, const Vec<T> &Role, clContent eContent, int32_t lCount,
                                     int32_t iOffset, size_t &, std::string &)
{
    return std::make_shared<clArrayArg<T>>(Block<T>(G, eContent, ArraySize(Role.iMul, lCount, iOffset)), "vect");
}
template <class T>
std::shared_ptr<const clArg> MakeArg(clGen &G, const Dst<T> &Role, clContent, int32_t lCount, int32_t iOffset,
                                     size_t &, std::string &)
{
    return std::make_shared<clArrayArg<T>>(Block<T>(G, clContent::Random, ArraySize(Role.iMul, lCount, iOffset)),
                                           "dst");
}
template <class T>
std::shared_ptr<const clArg> MakeArg(clGen &, const Val<T> &Role, clContent, int32_t, int32_t, size_t &uRest,
                                     std::string &strCase)
{
    const T tValue = Role.Values[uRest % Role.Values.size()];
    uRest /= Role.Values.size();
    if constexpr (std::is_same_v<T, CplxF> || std::is_same_v<T, CplxD>)
        strCase += " (" + std::to_string(tValue.R) + ", " + std::to_string(tValue.I) + ")";
    else
        strCase += " " + std::to_string(static_cast<long double>(tValue));
    return std::make_shared<clValueArg<T>>(tValue);
}

template <class R>
size_t ValCount(const R &)
{
    return 1;
}
template <class T>
size_t ValCount(const Val<T> &Role)
{
    return Role.Values.size();
}

template <class R, class... Roles>
using clOpFn = std::function<R(clDSPOp &, typename Roles::Param..., int32_t)>;

// Calls the operation on the working values and records its result, if any.
using clInvokeFn = std::function<void(clDSPOp &, clCall &, void *const *, int32_t)>;

template <class R, class... Roles, class Fn, size_t... I>
clInvokeFn MakeInvoke(Fn fn, std::index_sequence<I...>)
{
    return [fn](clDSPOp &Op, clCall &C, void *const *vpArgs, int32_t lCount) {
        if constexpr (std::is_void_v<R>)
            fn(Op, *static_cast<typename Roles::Param *>(vpArgs[I])..., lCount);
        else
            C.Result("result", fn(Op, *static_cast<typename Roles::Param *>(vpArgs[I])..., lCount));
    };
}

// A role with its type erased: the number of scalar values it takes and how
// it makes its argument for one case.
struct clRole
{
    size_t uValues;
    std::function<std::shared_ptr<const clArg>(clGen &, clContent, int32_t, int32_t, size_t &, std::string &)> Make;
};

template <class Role>
clRole EraseRole(const Role &role)
{
    return {ValCount(role), [role](clGen &G, clContent eContent, int32_t lCount, int32_t iOffset, size_t &uRest,
                                   std::string &strCase) {
                return MakeArg(G, role, eContent, lCount, iOffset, uRest, strCase);
            }};
}

// One case: records the inputs, runs the call on fresh copies of the
// arguments and records every written array in full and the result.
inline void RunCase(clRunner &Runner, const std::string &strOp, const std::string &strCase,
                    const clInvokeFn &Invoke, std::vector<std::shared_ptr<const clArg>> Args, int32_t lCount,
                    int32_t iOffset)
{
    Runner.Call(strOp, strCase, [=](clDSPOp &Op, clCall &C) {
        std::vector<std::unique_ptr<clWork>> Work;
        std::vector<void *> vpValues;
        for (const auto &Arg : Args)
        {
            Arg->RecordIn(C);
            Work.push_back(Arg->Start(iOffset));
            vpValues.push_back(Work.back()->Value());
        }
        C.Args.push_back(lCount);
        C.Args.push_back(iOffset);
        C.Guard("thrown", [&] { Invoke(Op, C, vpValues.data(), lCount); });
        for (const auto &W : Work)
            W->RecordOut(C);
    });
}

// The loops of RunFn() over lengths, offsets, contents and value combinations.
inline void RunRoles(clRunner &Runner, const std::string &strOp, const clInvokeFn &Invoke,
                     const std::vector<clContent> &Contents, const std::vector<clRole> &Roles)
{
    size_t uCombos = 1;
    for (const clRole &Role : Roles)
        uCombos *= Role.uValues;
    for (int32_t lCount : CaseLengths())
        for (int32_t iOffset : {0, 1})
            for (clContent eContent : Contents)
                for (size_t uCombo = 0; uCombo < uCombos; uCombo++)
                {
                    if (lCount <= 0 && iOffset != 0)
                        continue;
                    std::string strCase = std::string(ContentName(eContent)) + " n=" + std::to_string(lCount) +
                                          (iOffset ? " unaligned" : "");
                    size_t uRest = uCombo;
                    // the generator is called in argument order
                    std::vector<std::shared_ptr<const clArg>> Args;
                    for (const clRole &Role : Roles)
                        Args.push_back(Role.Make(Runner.Gen, eContent, lCount, iOffset, uRest, strCase));
                    RunCase(Runner, strOp, strCase, Invoke, std::move(Args), lCount, iOffset);
                }
}

}  // namespace detail

// Runs Fn(object, arguments of the roles..., count) over CaseLengths(),
// offsets 0 and 1, the contents listed and every combination of the scalar
// values. Records the inputs, every written array in full (head, the n
// elements and a guard) and the result.
template <class R, class... Roles>
void RunFn(clRunner &Runner, const std::string &strOp, const detail::clOpFn<R, Roles...> &Fn,
           const std::vector<clContent> &Contents, Roles... roles)
{
    detail::RunRoles(Runner, strOp, detail::MakeInvoke<R, Roles...>(Fn, std::index_sequence_for<Roles...>()),
                     Contents, {detail::EraseRole(roles)...});
}
// The same for the member pOp whose parameters are the roles' and the count.
template <class R, class... Roles>
void Run(clRunner &Runner, const std::string &strOp, R (clDSPOp::*pOp)(typename Roles::Param..., int32_t),
         const std::vector<clContent> &Contents, Roles... roles)
{
    const auto fn = [pOp](clDSPOp &Op, typename Roles::Param... Args, int32_t lCount) {
        return (Op.*pOp)(Args..., lCount);
    };
    detail::RunRoles(Runner, strOp, detail::MakeInvoke<R, Roles...>(fn, std::index_sequence_for<Roles...>()),
                     Contents, {detail::EraseRole(roles)...});
}

// The contents most operations run on.
inline const std::vector<clContent> &AllContents()
{
    static const std::vector<clContent> Contents = {clContent::Random, clContent::Edge, clContent::Sparse};
    return Contents;
}

// ---- The families -------------------------------------------------------------

void ArithCases(clRunner &Runner);
void MemoryCases(clRunner &Runner);
void ClipCases(clRunner &Runner);
void StatsCases(clRunner &Runner);
void ConvertCases(clRunner &Runner);
void PolarCases(clRunner &Runner);
void RateCases(clRunner &Runner);
void WindowCases(clRunner &Runner);
void ToneCases(clRunner &Runner);
void FIRCases(clRunner &Runner);
void IIRCases(clRunner &Runner);
void FFTCases(clRunner &Runner);

}  // namespace dsp_variants
