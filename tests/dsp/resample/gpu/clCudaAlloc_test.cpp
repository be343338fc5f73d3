#include "dsp/resample/gpu/clCudaAlloc.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "tests/dsp/primitives/DSPTestSupport.h"
#include "tests/dsp/resample/gpu/GpuTestSupport.h"

namespace
{

class CudaAllocTest : public GpuEnvironment
{
protected:
    // Writes bytes 1, 2, 3, ... into the block.
    void Fill(void *pDevice, int32_t lSize)
    {
        std::vector<unsigned char> Bytes(static_cast<size_t>(lSize));
        for (size_t i = 0; i < Bytes.size(); i++)
            Bytes[i] = static_cast<unsigned char>(i + 1);
        ASSERT_EQ(Fake.Memcpy(pDevice, Bytes.data(), Bytes.size(), eCudaCopy::HostToDevice), 0);
    }

    std::vector<unsigned char> Read(const void *pDevice, int32_t lSize)
    {
        std::vector<unsigned char> Bytes(static_cast<size_t>(lSize));
        EXPECT_EQ(Fake.Memcpy(Bytes.data(), pDevice, Bytes.size(), eCudaCopy::DeviceToHost), 0);
        return Bytes;
    }
};

}  // namespace

TEST_F(CudaAllocTest, SetSizeKeepsFreesAndReplaces)
{
    clCudaAlloc Block;
    EXPECT_EQ(Block.SetSize(0), nullptr);
    EXPECT_EQ(Fake.GetCalls(clCudaFake::CallMalloc), 0);
    void *pFirst = Block.SetSize(int32_t(64));
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(Block.GetSize(), 64);
    Fill(pFirst, 64);
    // The same size keeps the block and its contents.
    EXPECT_EQ(Block.SetSize(int64_t(64)), pFirst);
    EXPECT_EQ(Fake.GetCalls(clCudaFake::CallMalloc), 1);
    EXPECT_EQ(Read(pFirst, 64)[63], 64);
    // Another size frees the old block first.
    void *pSecond = Block.SetSize(int32_t(100));
    EXPECT_EQ(Fake.GetLiveBlocks(), 1u);
    EXPECT_EQ(Fake.GetLiveBytes(), 100u);
    EXPECT_EQ(Block.GetSize(), 100);
    ASSERT_NE(pSecond, nullptr);
    // 0 frees and answers null.
    EXPECT_EQ(Block.SetSize(int32_t(0)), nullptr);
    EXPECT_EQ(Block.GetSize(), 0);
    EXPECT_EQ(Fake.GetLiveBlocks(), 0u);
    // Every allocation and free waited for the device.
    EXPECT_EQ(Fake.GetCalls(clCudaFake::CallDeviceSynchronize), 4);
}

TEST_F(CudaAllocTest, SetSizeErrorsLeaveTheBlockEmpty)
{
    const struct
    {
        int64_t llSize;
        int32_t iMallocResult;
        const char *cpWant;
    } Cases[] = {
        {-1, 0, "clCudaAlloc::SetSize(): lAllocSize < 0"},
        {int64_t(INT32_MIN), 0, "clCudaAlloc::SetSize(): lAllocSize < 0"},
        {int64_t(INT32_MAX) + 1, 0, "clCudaAlloc::SetSize(): lAllocSize > INT32_MAX"},
        {int64_t(1) << 32, 0, "clCudaAlloc::SetSize(): lAllocSize > INT32_MAX"},
        {4096, 2, "clCudaAlloc::SetSize(): cudaMalloc() error 2"},
    };
    for (const auto &c : Cases)
    {
        clCudaAlloc Block;
        ASSERT_NE(Block.SetSize(int32_t(32)), nullptr);
        if (c.iMallocResult != 0)
            Fake.FailCall(clCudaFake::CallMalloc, c.iMallocResult);
        ExpectMessage<std::runtime_error>([&] { Block.SetSize(c.llSize); }, c.cpWant);
        EXPECT_EQ(Block.GetSize(), 0) << c.llSize;
        EXPECT_EQ(Fake.GetLiveBlocks(), 0u) << c.llSize;
    }
    // A failed wait after the allocation is a failure too.
    clCudaAlloc Block;
    Fake.FailCall(clCudaFake::CallDeviceSynchronize, 700);
    ExpectMessage<std::runtime_error>([&] { Block.SetSize(int32_t(16)); },
                                      "clCudaAlloc::SetSize(): cudaDeviceSynchronize() error 700");
    EXPECT_EQ(Fake.GetLiveBlocks(), 0u);
}

TEST_F(CudaAllocTest, SetSizeClearClearsOnlyANewBlock)
{
    clCudaAlloc Block;
    void *pDevice = Block.SetSizeClear(int32_t(48));
    EXPECT_EQ(Read(pDevice, 48), std::vector<unsigned char>(48, 0));  // the fake fills fresh memory
    Fill(pDevice, 48);
    EXPECT_EQ(Block.SetSizeClear(int64_t(48)), pDevice);
    EXPECT_EQ(Read(pDevice, 48)[0], 1);
    EXPECT_EQ(Fake.GetCalls(clCudaFake::CallMemset), 1);
    Fake.FailCall(clCudaFake::CallMemset, 1);
    ExpectMessage<std::runtime_error>([&] { Block.SetSizeClear(int32_t(8)); },
                                      "clCudaAlloc::Clear(): cudaMemset() error 1");
    Fake.FailCall(clCudaFake::CallDeviceSynchronize, 700);
    ExpectMessage<std::runtime_error>([&] { Block.Clear(); },
                                      "clCudaAlloc::Clear(): cudaDeviceSynchronize() error 700");
}

TEST_F(CudaAllocTest, CopyCloneAndAssign)
{
    clCudaAlloc Source;
    Fill(Source.SetSize(int32_t(40)), 40);
    const std::vector<unsigned char> Want = Read(Source.SetSize(int32_t(40)), 40);

    clCudaAlloc Target;
    Target.SetSize(int32_t(8));
    Target.Copy(Source);
    EXPECT_EQ(Target.GetSize(), 40);
    void *pTarget = Target.SetSize(int32_t(40));
    EXPECT_NE(pTarget, Source.SetSize(int32_t(40)));
    EXPECT_EQ(Read(pTarget, 40), Want);

    clCudaAlloc Other;
    Source.CopyTo(Other);
    EXPECT_EQ(Read(Other.SetSize(int32_t(40)), 40), Want);
    clCudaAlloc Assigned;
    Assigned = Source;
    EXPECT_EQ(Read(Assigned.SetSize(int32_t(40)), 40), Want);

    // Onto itself: nothing changes.
    Target.Copy(Target);
    EXPECT_EQ(Read(Target.SetSize(int32_t(40)), 40), Want);

    alignas(clCudaAlloc) unsigned char Storage[sizeof(clCudaAlloc)];
    clCudaAlloc *pClone = Source.Clone(Storage);
    EXPECT_EQ(static_cast<void *>(pClone), static_cast<void *>(Storage));
    EXPECT_EQ(Read(pClone->SetSize(int32_t(40)), 40), Want);
    pClone->~clCudaAlloc();

    // A failed copy leaves an empty block; a failed clone nothing at all.
    const size_t uBlocks = Fake.GetLiveBlocks();
    Fake.FailCall(clCudaFake::CallMemcpy, 1);
    ExpectMessage<std::runtime_error>([&] { Target.Copy(Source); }, "clCudaAlloc::Copy(): cudaMemcpy() error 1");
    EXPECT_EQ(Target.GetSize(), 0);
    Fake.FailCall(clCudaFake::CallMemcpy, 1);
    ExpectMessage<std::runtime_error>([&] { Source.Clone(Storage); }, "clCudaAlloc::Copy(): cudaMemcpy() error 1");
    EXPECT_EQ(Fake.GetLiveBlocks(), uBlocks - 1);

    // An empty source copies to an empty block.
    clCudaAlloc Empty;
    Target.Copy(Empty);
    EXPECT_EQ(Target.GetSize(), 0);
}

TEST_F(CudaAllocTest, DestructorFrees)
{
    {
        clCudaAlloc Block;
        Block.SetSize(int32_t(1000));
        EXPECT_EQ(Fake.GetLiveBytes(), 1000u);
    }
    EXPECT_EQ(Fake.GetLiveBlocks(), 0u);
    EXPECT_EQ(Fake.GetCalls(clCudaFake::CallFree), 1);
}

TEST_F(CudaAllocTest, WeakBlockIsSharedByCount)
{
    clWeakCudaAlloc *pBank = new clWeakCudaAlloc();
    EXPECT_EQ(pBank->GetRefCount(), 1);
    Fill(pBank->SetSize(int32_t(256)), 256);
    EXPECT_EQ(pBank->AddRef(), 2);
    EXPECT_EQ(pBank->AddRef(), 3);
    EXPECT_EQ(pBank->Release(), 2);
    EXPECT_EQ(pBank->Release(), 1);
    EXPECT_EQ(Fake.GetLiveBlocks(), 1u);
    // The last user frees the block and the object, with no complaint.
    testing::internal::CaptureStderr();
    EXPECT_EQ(pBank->Release(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Fake.GetLiveBlocks(), 0u);
}

TEST_F(CudaAllocTest, WeakBlockCopyAndEarlyDestruction)
{
    clWeakCudaAlloc *pSource = new clWeakCudaAlloc();
    Fill(pSource->SetSize(int32_t(24)), 24);
    pSource->AddRef();
    clWeakCudaAlloc *pCopy = new clWeakCudaAlloc();
    pCopy->AddRef();
    pCopy->AddRef();
    *pCopy = *pSource;  // a new copy, held by one reference
    EXPECT_EQ(pCopy->GetRefCount(), 1);
    EXPECT_EQ(pSource->GetRefCount(), 2);
    EXPECT_EQ(Read(pCopy->SetSize(int32_t(24)), 24)[23], 24);
    EXPECT_EQ(pCopy->Release(), 0);
    EXPECT_EQ(Fake.GetLiveBlocks(), 1u);

    // Destroyed while still referenced: reported, and freed all the same.
    testing::internal::CaptureStderr();
    {
        clWeakCudaAlloc Shared;
        Shared.SetSize(int32_t(16));
        Shared.AddRef();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "clWeakCudaAlloc::~clWeakCudaAlloc(): lRefCount != 0\n");
    EXPECT_EQ(Fake.GetLiveBlocks(), 1u);
    pSource->Release();
    pSource->Release();
    EXPECT_EQ(Fake.GetLiveBlocks(), 0u);
}
