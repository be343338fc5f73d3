// The hand-over of a block: the back-end's push, free running, a refused
// push, and the file sink read back by sox and wvunpack.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/block/BlockTestSupport.h"

namespace
{
// An engine on a recording null back-end of two channels, no chain.
struct PushFixture
{
    // The fixture keeps the raw back-end pointer after passing it to the engine, so a test can set
    // bRefuse and read what arrived. It never deletes that pointer itself.
    PushFixture() : upElement(std::make_unique<clXmlElement>("engine"))
    {
        upEngine = std::make_unique<clBlockEngine>(upElement.get());
        pBackend = new clRecordingBackend();
        pBackend->Initialize(clString(), 2, 0, 0, nullptr);
        pBackend->SetChannels(2);
        upEngine->InitializeWith(pBackend, new clNullEngine());
    }
    std::unique_ptr<clXmlElement> upElement;
    // Members are destroyed in reverse order, so the engine goes before the settings element it
    // was built from.
    std::unique_ptr<clBlockEngine> upEngine;
    clRecordingBackend *pBackend;
};

// Both tests call SetFormat before this, and EndSplice before they read the file back.
void BeginSplice(clStreamWriterList &List, const std::string &strPath)
{
    clSplice Splice;
    Splice.path = strPath.c_str();
    List.AddSplice(Splice);
    List.Begin(0);
}

struct PushCase
{
    const char *cpName;
    bool bFreeRunning;
    bool bRefuse;
    bool bPushed;   // the back-end got the block
    bool bWritten;  // the file got it
    const char *cpError;
};

// A refusal matters only when the back-end is asked: the last row refuses as well, yet expects no
// error, since a free-running block goes to the file alone. In the refused row the file must not
// get the block either.
const PushCase PushCases[] = {
    {"playing", false, false, true, true, ""},
    {"free running", true, false, false, true, ""},
    {"refused", false, true, false, false, "push to FIFO failed"},
    {"free running, back-end refusing", true, true, false, true, ""},
};
}  // namespace

TEST(OutputPush, OneBitBlocksToTheBackendAndTheFileSink)
{
    clBlockTempDir Dir;
    PushFixture F;
    clBlockEngine &E = *F.upEngine;
    E.WriterList.SetFormat(clStreamWriterList::TYPE_DSF, 2822400, 1, 2, false, 0);
    BeginSplice(E.WriterList, Dir.Path("out.dsf"));

    // One splice stays open over all rows, so the file must hold the blocks of rows 0, 1 and 3
    // joined: 3 x 8192 = 24576 bytes.
    std::vector<uint8_t> vecWritten;
    for (size_t i = 0; i < std::size(PushCases); i++)
    {
        const PushCase &C = PushCases[i];
        SCOPED_TRACE(C.cpName);
        std::vector<uint8_t> vecBlock(2 * 4096);
        // The row shifts the pattern by 13, so the blocks start with 1, 14, 27 and 40 and a
        // swapped or repeated block shows.
        for (size_t b = 0; b < vecBlock.size(); b++)
            vecBlock[b] = uint8_t(b * 7 + i * 13 + 1);
        E.bFreeRunning = C.bFreeRunning;
        // Set anew for each row, so that a cleared flag can only come from this push.
        E.bStartPending = true;
        F.pBackend->bRefuse = C.bRefuse;
        F.pBackend->vecSDM.clear();
        EXPECT_EQ(EngineErrorText([&] { E.PushOutputSDM(vecBlock.data(), 4096); }), C.cpError);
        EXPECT_EQ(F.pBackend->vecSDM, C.bPushed ? vecBlock : std::vector<uint8_t>());
        if (C.bFreeRunning)
        {
            EXPECT_FALSE(E.bStartPending);
        }
        if (C.bWritten)
            vecWritten.insert(vecWritten.end(), vecBlock.begin(), vecBlock.end());
    }
    E.WriterList.EndSplice();
    EXPECT_EQ(WavpackBytes(Dir.Path("out.dsf")), vecWritten);
}

TEST(OutputPush, PcmBlocksToTheBackendAndTheFileSink)
{
    clBlockTempDir Dir;
    clFixedSource Source(44100, 2, 2, false);
    BlockFixture F(&Source, 44100, 2, 24, 0);
    clBlockEngine &E = *F.upEngine;
    E.bClip = true;  // no look-ahead: the output lines up with the input
    E.WriterList.SetFormat(clStreamWriterList::TYPE_WAV, 44100, 24, 2, false, 0);
    BeginSplice(E.WriterList, Dir.Path("out.wav"));

    std::vector<int32_t> vecWritten;
    for (size_t i = 0; i < std::size(PushCases); i++)
    {
        const PushCase &C = PushCases[i];
        SCOPED_TRACE(C.cpName);
        std::vector<int16_t> vecBlock(2 * 588);
        // The values stay within -10000 to 9999, so the cast to 16 bits loses nothing.
        for (size_t s = 0; s < vecBlock.size(); s++)
            vecBlock[s] = int16_t(int(s * 37 + i * 1001) % 20000 - 10000);
        E.bFreeRunning = C.bFreeRunning;
        E.bStartPending = true;
        F.pBackend->bRefuse = C.bRefuse;
        F.pBackend->vecPCM.clear();
        EXPECT_EQ(EngineErrorText([&] { F.RunBlock(vecBlock, 2, 16); }), C.cpError);
        // The lock of the matrix and gains is free again, also after the refusal.
        ASSERT_TRUE(E.GainMutex.TryLock());
        // TryLock took the lock, so it must be given back before the next row runs a block.
        E.GainMutex.Unlock();
        // 16-bit samples through the "none" filter and plain rounding: exact.
        std::vector<int32_t> vecWant(vecBlock.size());
        // The shift is done unsigned because samples may be negative: -10000 becomes -655360000,
        // which is -10000 x 65536.
        for (size_t s = 0; s < vecBlock.size(); s++)
            vecWant[s] = int32_t(uint32_t(int32_t(vecBlock[s])) << 16);
        EXPECT_EQ(F.pBackend->vecPCM, C.bPushed ? vecWant : std::vector<int32_t>());
        if (C.bFreeRunning)
        {
            EXPECT_FALSE(E.bStartPending);
        }
        if (C.bWritten)
            vecWritten.insert(vecWritten.end(), vecWant.begin(), vecWant.end());
    }
    E.WriterList.EndSplice();
    EXPECT_EQ(SoxSamples(Dir.Path("out.wav")), vecWritten);
}
