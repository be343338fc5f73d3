// A stand-in Ondrel adapter on a loopback address, for the tests. It listens
// on a free port; each accepted connection runs on a thread of its own: it
// sends the challenge, reads the client's 80-byte answer and checks the
// digest (Botan's Whirlpool over the random bytes and the challenge
// enciphered under the test key), sends no verdict, then records every
// request line and answers it with one scripted reply line. Faults come on
// cue from the script; tests wait on what it records with deadlines.
// Behind a "data" line it reads the samples the line announces. After a
// successful "start" with a "stream" attribute it reads stream frames (count
// in samples for "pcm", bytes otherwise) until the end-of-stream frame; for an
// input connection it answers each 4-byte count with a status word and a ramp
// (sample or byte i is i + 1), taking a line whenever one begins, until a
// count of 0. It can leave a reply line unended or stop reading.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fakeadapter
{

// The handshake key of the tests, as the "handshake_key" setting holds it.
inline constexpr const char *kTestKey = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";

enum class Challenge
{
    Good,      // 16 bytes in one write, the check byte right
    BadCheck,  // the check byte off by one
    Split,     // 8 bytes, a pause, the other 8
    None,      // nothing: the adapter stays silent
};

struct Script
{
    Challenge eChallenge = Challenge::Good;
    // Bytes 0 to 14 of the challenge; random when unset. The check byte is
    // computed (and spoiled for BadCheck).
    std::optional<std::array<uint8_t, 15>> Value;
    // The reply line (without line feed) by request type; a type mapped to
    // nullopt gets no reply. Unlisted types get the default replies.
    std::map<std::string, std::optional<std::string>> mapReplies;
    // The connection is reset once this many bytes came from the client.
    uint64_t uCloseAfter = UINT64_MAX;
    // Request types whose reply goes out without its line feed (the
    // connection stays open).
    std::set<std::string> setUnterminated;
    // Once it has answered a "start", the adapter reads no more, keeping the
    // connection open until it is dropped or destroyed.
    bool bStallAfterStart = false;
    // Status words of the input replies in turn, then 0.
    std::vector<uint32_t> StatusWords;
};

struct Connection
{
    std::array<uint8_t, 16> Challenge{};
    std::vector<uint8_t> Answer;     // what came in answer, up to 80 bytes
    bool bDigestOk = false;          // the answer's digest matches
    std::vector<std::string> Lines;  // request lines, without line feed
    bool bEnded = false;             // the connection is over
    uint16_t usPeerPort = 0;         // the client's port
    // Everything in order: a request line, "payload <bytes>" behind a "data"
    // line, "frame <bytes>" for a stream frame, "end" for the end-of-stream
    // frame, "input <count>" for an input request.
    std::vector<std::string> Sequence;
    std::vector<std::vector<uint8_t>> Payloads;  // the "data" payloads
    std::vector<std::vector<uint8_t>> Frames;    // whole stream frames, count first
    uint64_t uUnread = 0;  // bytes waiting while the adapter reads no more
};

// The reply line of a request type: the operation element with the given
// attributes after "type", and the given children.
std::string Reply(const std::string &strType, const std::string &strAttributes, const std::string &strChildren = "");

class FakeAdapter
{
public:
    // strHost "127.0.0.1" or "::1"; a free port.
    FakeAdapter(const std::string &strHost, Script NewScript);
    // Ends every connection (a reset) and joins the threads.
    ~FakeAdapter();
    FakeAdapter(const FakeAdapter &) = delete;
    FakeAdapter &operator=(const FakeAdapter &) = delete;

    uint16_t Port() const { return usPort; }
    // Applies to connections accepted from now on.
    void SetScript(Script NewScript);
    // Resets every connection open now, as an adapter that vanishes.
    void Drop();
    // Waits until the predicate over the connections holds; false when the
    // time passed first.
    bool WaitFor(const std::function<bool(const std::vector<Connection> &)> &Pred,
                 std::chrono::milliseconds Timeout = std::chrono::minutes(5));
    std::vector<Connection> Connections();

private:
    void Accept();
    void Serve(int iFd, size_t sizeIndex, Script Plan);
    // Receives up to sizeWanted bytes, polling for the stop flag and a drop
    // since uDropsBefore; 0 at the end.
    int64_t Receive(int iFd, uint8_t *ucpBuffer, size_t sizeWanted, uint64_t uDropsBefore);
    void Update(const std::function<void(Connection &)> &Change, size_t sizeIndex);

    int iListen = -1;
    uint16_t usPort = 0;
    std::atomic<bool> bStop{false};
    std::atomic<uint64_t> uDrops{0};
    std::mutex Lock;
    std::condition_variable Changed;
    Script CurrentScript;
    std::vector<Connection> vecConnections;
    std::vector<std::thread> vecThreads;
    std::thread Acceptor;
};

}  // namespace fakeadapter
