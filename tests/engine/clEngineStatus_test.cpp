/*
 * Checks that a status record and its text come back from the engine as they were published, also
 * while another thread keeps publishing. The records carry one number in all fields, so a copy
 * mixing two publications has fields that disagree. A writer thread sends 20000 such records while
 * the test thread reads and counts the mixed ones.
 */
#include "EngineTestSupport.h"

#include <cstring>

namespace
{
// A record whose every field carries n.
clEngineStatus UniformRecord(int32_t n)
{
    clEngineStatus Record;
    Record.state = Record.track = Record.lastTrack = Record.trackChanges = n;
    // One byte wide, so the number wraps: 300 is stored as 44.
    Record.transient = static_cast<uint8_t>(n);
    Record.latencyUs = Record.heardMinutes = Record.heardSeconds = n;
    Record.positionMinutes = Record.positionSeconds = Record.remainingMinutes = n;
    Record.remainingSeconds = Record.lengthMinutes = Record.lengthSeconds = n;
    Record.clips = Record.overloads = n;
    Record.displayTime = Record.position = Record.length = n;
    for (auto &Meter : Record.meters)
        Meter[0] = Meter[1] = Meter[2] = n;
    return Record;
}

bool IsUniform(const clEngineStatus &Record)
{
    // Rebuilt from state, so the record needs to agree only with itself, whatever number was
    // current.
    const clEngineStatus Expected = UniformRecord(Record.state);
    return std::memcmp(&Record.meters, &Expected.meters, sizeof(Record.meters)) == 0 &&
           Record.track == Record.state && Record.overloads == Record.state &&
           Record.transient == static_cast<uint8_t>(Record.state) && Record.length == Record.state;
}
}  // namespace

TEST(EngineStatus, PublishedRecordAndTextReadBack)
{
    clTestEngine E;
    const clEngineStatus Record = UniformRecord(4);
    E.SetStatus(Record, "Artist - Album - Title");
    clEngineStatus Copy{};
    E.GetStatus(&Copy);
    EXPECT_EQ(std::memcmp(&Copy, &Record, sizeof(Copy)), 0);
    EXPECT_STREQ(E.GetStatusText().c_str(), "Artist - Album - Title");
    E.SetStatus(UniformRecord(0), nullptr);
    EXPECT_STREQ(E.GetStatusText().c_str(), "");
}

// The playback thread's last publication runs without EngineMutex: the
// status lock alone keeps a reader from a half-copied record.
TEST(EngineStatus, ReaderNeverSeesATornRecord)
{
    clTestEngine E;
    std::atomic<bool> bDone{false};
    std::thread Writer([&] {
        for (int32_t n = 1; n <= 20000; n++)
            E.SetStatus(UniformRecord(n), (n & 1) ? "odd" : "even");
        bDone = true;
    });
    int iTorn = 0, iReads = 0;
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!bDone && std::chrono::steady_clock::now() < tEnd)
    {
        clEngineStatus Copy;
        E.GetStatus(&Copy);
        iTorn += !IsUniform(Copy);
        const clString strText = E.GetStatusText();
        // The text is not matched to the record, since a publication may fall between the two
        // getters. Empty is what a read before the first publication may find.
        iTorn += !strText.Equals("odd") && !strText.Equals("even") && !strText.IsEmpty();
        iReads++;
    }
    Writer.join();
    EXPECT_EQ(iTorn, 0) << "of " << iReads << " reads";
}
