// Helpers of the cipher, hash and generator tests: hex text, Botan's
// Whirlpool, and a heap seam that records what each freed block held.
#pragma once

#include "ondrel/crypto/CryptoHeap.h"

#include <botan/hash.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace cryptotest
{

using Bytes = std::vector<uint8_t>;

inline Bytes FromHex(const std::string &strHex)
{
    Bytes Out;
    for (size_t i = 0; i + 1 < strHex.size(); i += 2)
        Out.push_back(uint8_t(std::stoul(strHex.substr(i, 2), nullptr, 16)));
    return Out;
}

inline Bytes ReferenceWhirlpool(const Bytes &Data)
{
    auto pHash = Botan::HashFunction::create_or_throw("Whirlpool");
    pHash->update(Data.data(), Data.size());
    const auto Digest = pHash->final();
    return Bytes(Digest.begin(), Digest.end());
}

// Records every block given back; optionally refuses the n-th allocation.
class HeapSeam
{
public:
    HeapSeam()
    {
        Freed().clear();
        FailAt() = 0;
        Calls() = 0;
        SetCryptoHeapForTests(&Alloc, &Free);
    }
    ~HeapSeam() { SetCryptoHeapForTests(nullptr, nullptr); }

    // Allocation number iCall (from 1) returns null; 0 refuses none.
    void FailAllocation(int iCall)
    {
        FailAt() = iCall;
        Calls() = 0;
    }

    static std::vector<Bytes> &Freed()
    {
        static std::vector<Bytes> Blocks;
        return Blocks;
    }

private:
    static int &FailAt()
    {
        static int i = 0;
        return i;
    }
    static int &Calls()
    {
        static int i = 0;
        return i;
    }
    static void *Alloc(size_t uiSize)
    {
        if (++Calls() == FailAt())
            return nullptr;
        return malloc(uiSize);
    }
    static void Free(const void *vpRecord, size_t uiSize)
    {
        const auto *ucp = static_cast<const uint8_t *>(vpRecord);
        Freed().emplace_back(ucp, ucp + uiSize);
    }
};

inline bool AllZero(const Bytes &Block)
{
    for (uint8_t uc : Block)
    {
        if (uc != 0)
            return false;
    }
    return true;
}

}  // namespace cryptotest
