#include "FakeAdapter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <botan/hash.h>

#include <cstring>
#include <random>
#include <stdexcept>

#include "ondrel/crypto/Anubis.h"

namespace fakeadapter
{

namespace
{

constexpr int kPollSliceMs = 20;

std::vector<uint8_t> KeyBytes()
{
    std::vector<uint8_t> Key;
    const std::string strKey(kTestKey);
    for (size_t i = 0; i + 1 < strKey.size(); i += 2)
        Key.push_back(uint8_t(std::stoul(strKey.substr(i, 2), nullptr, 16)));
    return Key;
}

bool SendAll(int iFd, const void *vpData, size_t sizeData)
{
    const uint8_t *ucp = static_cast<const uint8_t *>(vpData);
    while (sizeData > 0)
    {
        const ssize_t iSent = ::send(iFd, ucp, sizeData, MSG_NOSIGNAL);
        if (iSent <= 0)
            return false;
        ucp += iSent;
        sizeData -= size_t(iSent);
    }
    return true;
}

std::string DefaultReply(const std::string &strType)
{
    if (strType == "getformats")
        return Reply(strType, "result=\"1\"",
                     "<format rate=\"44100\" bits=\"16\" channels=\"2\" pcm=\"1\"/>"
                     "<format rate=\"96000\" bits=\"24\" channels=\"2\"/>");
    return Reply(strType, "result=\"1\"");
}

// The value of the request's attribute strName; empty when it has none.
std::string Attribute(const std::string &strLine, const std::string &strName)
{
    const std::string strMark = " " + strName + "=\"";
    const size_t sizeStart = strLine.find(strMark);
    if (sizeStart == std::string::npos)
        return "";
    const size_t sizeValue = sizeStart + strMark.size();
    const size_t sizeEnd = strLine.find('"', sizeValue);
    return sizeEnd == std::string::npos ? "" : strLine.substr(sizeValue, sizeEnd - sizeValue);
}

}  // namespace

std::string Reply(const std::string &strType, const std::string &strAttributes, const std::string &strChildren)
{
    std::string strLine = "<?xml version=\"1.0\" encoding=\"utf-8\"?><ondrelwire><operation type=\"" + strType + "\" " +
                          strAttributes;
    return strLine + (strChildren.empty() ? "/>" : ">" + strChildren + "</operation>") + "</ondrelwire>";
}

FakeAdapter::FakeAdapter(const std::string &strHost, Script NewScript) : CurrentScript(std::move(NewScript))
{
    const bool bV6 = strHost.find(':') != std::string::npos;
    iListen = ::socket(bV6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (iListen < 0)
        throw std::runtime_error("FakeAdapter: socket()");
    sockaddr_storage Addr{};
    socklen_t uLength = 0;
    if (bV6)
    {
        auto *pV6 = reinterpret_cast<sockaddr_in6 *>(&Addr);
        pV6->sin6_family = AF_INET6;
        inet_pton(AF_INET6, strHost.c_str(), &pV6->sin6_addr);
        uLength = sizeof(sockaddr_in6);
    }
    else
    {
        auto *pV4 = reinterpret_cast<sockaddr_in *>(&Addr);
        pV4->sin_family = AF_INET;
        inet_pton(AF_INET, strHost.c_str(), &pV4->sin_addr);
        uLength = sizeof(sockaddr_in);
    }
    if (::bind(iListen, reinterpret_cast<sockaddr *>(&Addr), uLength) != 0 || ::listen(iListen, 8) != 0 ||
        ::getsockname(iListen, reinterpret_cast<sockaddr *>(&Addr), &uLength) != 0)
    {
        ::close(iListen);
        throw std::runtime_error("FakeAdapter: bind() " + strHost);
    }
    usPort = ntohs(bV6 ? reinterpret_cast<sockaddr_in6 *>(&Addr)->sin6_port
                       : reinterpret_cast<sockaddr_in *>(&Addr)->sin_port);
    Acceptor = std::thread([this] { Accept(); });
}

FakeAdapter::~FakeAdapter()
{
    bStop = true;
    Acceptor.join();
    for (std::thread &t : vecThreads)
        t.join();
    ::close(iListen);
}

void FakeAdapter::SetScript(Script NewScript)
{
    std::lock_guard<std::mutex> Guard(Lock);
    CurrentScript = std::move(NewScript);
}

bool FakeAdapter::WaitFor(const std::function<bool(const std::vector<Connection> &)> &Pred,
                          std::chrono::milliseconds Timeout)
{
    std::unique_lock<std::mutex> Guard(Lock);
    return Changed.wait_for(Guard, Timeout, [&] { return Pred(vecConnections); });
}

std::vector<Connection> FakeAdapter::Connections()
{
    std::lock_guard<std::mutex> Guard(Lock);
    return vecConnections;
}

void FakeAdapter::Update(const std::function<void(Connection &)> &Change, size_t sizeIndex)
{
    {
        std::lock_guard<std::mutex> Guard(Lock);
        Change(vecConnections[sizeIndex]);
    }
    Changed.notify_all();
}

void FakeAdapter::Accept()
{
    while (!bStop)
    {
        pollfd Poll{iListen, POLLIN, 0};
        if (::poll(&Poll, 1, kPollSliceMs) <= 0)
            continue;
        sockaddr_storage Peer{};
        socklen_t uLength = sizeof(Peer);
        const int iFd = ::accept(iListen, reinterpret_cast<sockaddr *>(&Peer), &uLength);
        if (iFd < 0)
            continue;
        std::lock_guard<std::mutex> Guard(Lock);
        vecConnections.emplace_back();
        vecConnections.back().usPeerPort = ntohs(Peer.ss_family == AF_INET6
                                                     ? reinterpret_cast<sockaddr_in6 *>(&Peer)->sin6_port
                                                     : reinterpret_cast<sockaddr_in *>(&Peer)->sin_port);
        vecThreads.emplace_back([this, iFd, sizeIndex = vecConnections.size() - 1, Plan = CurrentScript] {
            Serve(iFd, sizeIndex, Plan);
        });
    }
}

void FakeAdapter::Drop()
{
    uDrops++;
}

int64_t FakeAdapter::Receive(int iFd, uint8_t *ucpBuffer, size_t sizeWanted, uint64_t uDropsBefore)
{
    while (!bStop && uDrops == uDropsBefore)
    {
        pollfd Poll{iFd, POLLIN, 0};
        if (::poll(&Poll, 1, kPollSliceMs) <= 0)
            continue;
        const ssize_t iGot = ::recv(iFd, ucpBuffer, sizeWanted, 0);
        return iGot < 0 ? 0 : iGot;
    }
    return 0;
}

void FakeAdapter::Serve(int iFd, size_t sizeIndex, Script Plan)
{
    const uint64_t uDropsBefore = uDrops;
    std::array<uint8_t, 16> Challenge{};
    if (Plan.Value)
        std::copy(Plan.Value->begin(), Plan.Value->end(), Challenge.begin());
    else
    {
        std::random_device Device;
        for (int i = 0; i < 15; i++)
            Challenge[i] = uint8_t(Device());
    }
    uint32_t uSum = 0;
    for (int i = 0; i < 15; i++)
        uSum += Challenge[i];
    Challenge[15] = uint8_t(uSum + (Plan.eChallenge == Challenge::BadCheck ? 1 : 0));
    Update([&](Connection &c) { c.Challenge = Challenge; }, sizeIndex);

    if (Plan.eChallenge == Challenge::Split)
    {
        SendAll(iFd, Challenge.data(), 8);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        SendAll(iFd, Challenge.data() + 8, 8);
    }
    else if (Plan.eChallenge != Challenge::None)
        SendAll(iFd, Challenge.data(), 16);

    uint64_t uRead = 0;
    // Reads up to sizeWanted bytes, no further than the cue to close.
    auto Read = [&](uint8_t *ucp, size_t sizeWanted) -> int64_t {
        if (uRead >= Plan.uCloseAfter)
            return 0;
        const int64_t iGot = Receive(iFd, ucp, size_t(std::min<uint64_t>(sizeWanted, Plan.uCloseAfter - uRead)), uDropsBefore);
        uRead += uint64_t(iGot);
        return iGot;
    };

    std::vector<uint8_t> Answer;
    uint8_t ucaBuffer[4096];
    while (Answer.size() < 80)
    {
        const int64_t iGot = Read(ucaBuffer, 80 - Answer.size());
        if (iGot <= 0)
            break;
        Answer.insert(Answer.end(), ucaBuffer, ucaBuffer + iGot);
    }
    bool bOk = false;
    if (Answer.size() == 80)
    {
        AnubisContext *pCipher = AnubisCreate(256);
        AnubisKeySetup(pCipher, KeyBytes().data());
        uint8_t ucaEnciphered[16];
        AnubisEncrypt(pCipher, ucaEnciphered, Challenge.data());
        AnubisDestroy(pCipher);
        auto pHash = Botan::HashFunction::create_or_throw("Whirlpool");
        pHash->update(Answer.data(), 16);
        pHash->update(ucaEnciphered, 16);
        const auto Digest = pHash->final();
        bOk = std::equal(Digest.begin(), Digest.end(), Answer.begin() + 16);
    }
    Update([&](Connection &c) { c.Answer = Answer; c.bDigestOk = bOk; }, sizeIndex);

    std::string strPending;
    // Waits until strPending holds sizeWanted bytes; false at the end.
    auto Need = [&](size_t sizeWanted) {
        while (strPending.size() < sizeWanted)
        {
            const int64_t iGot = Read(ucaBuffer, sizeof(ucaBuffer));
            if (iGot <= 0)
                return false;
            strPending.append(reinterpret_cast<const char *>(ucaBuffer), size_t(iGot));
        }
        return true;
    };
    auto Word = [&] {
        uint32_t u = 0;
        std::memcpy(&u, strPending.data(), 4);
        return u;
    };
    enum class Mode { Lines, Frames, Input } eMode = Mode::Lines;
    bool bInput = false;
    size_t sizeUnit = 4;
    size_t sizeStatus = 0;
    while (Answer.size() == 80)
    {
        if (eMode == Mode::Frames || (eMode == Mode::Input && !strPending.empty() && strPending[0] != '<'))
        {
            if (!Need(4))
                break;
            const uint32_t uCount = Word();
            if (eMode == Mode::Input && uCount == 0)
            {
                strPending.erase(0, 4);
                eMode = Mode::Lines;
                Update([&](Connection &c) { c.Sequence.push_back("end"); c.Frames.push_back({0, 0, 0, 0}); }, sizeIndex);
                continue;
            }
            if (eMode == Mode::Input)
            {
                strPending.erase(0, 4);
                Update([&](Connection &c) { c.Sequence.push_back("input " + std::to_string(uCount)); }, sizeIndex);
                std::vector<uint8_t> Out(4 + size_t(uCount) * sizeUnit);
                const uint32_t uStatus = sizeStatus < Plan.StatusWords.size() ? Plan.StatusWords[sizeStatus++] : 0;
                std::memcpy(Out.data(), &uStatus, 4);
                for (uint32_t i = 0; i < uCount; i++)
                {
                    const uint32_t uValue = i + 1;
                    if (sizeUnit == 4)
                        std::memcpy(&Out[4 + 4 * size_t(i)], &uValue, 4);
                    else
                        Out[4 + i] = uint8_t(uValue);
                }
                SendAll(iFd, Out.data(), Out.size());
                continue;
            }
            const size_t sizeFrame = 4 + size_t(uCount) * sizeUnit;
            if (!Need(sizeFrame))
                break;
            std::vector<uint8_t> Frame(strPending.begin(), strPending.begin() + ptrdiff_t(sizeFrame));
            strPending.erase(0, sizeFrame);
            if (uCount == 0)
                eMode = Mode::Lines;
            Update([&](Connection &c) {
                c.Sequence.push_back(uCount == 0 ? "end" : "frame " + std::to_string(sizeFrame));
                c.Frames.push_back(Frame);
            }, sizeIndex);
            continue;
        }
        // An end-of-stream frame of a stream the adapter was not told of.
        if (strPending.size() >= 4 && strPending.compare(0, 4, std::string(4, '\0')) == 0)
        {
            strPending.erase(0, 4);
            Update([&](Connection &c) { c.Sequence.push_back("end"); c.Frames.push_back({0, 0, 0, 0}); }, sizeIndex);
            continue;
        }
        const size_t sizeEnd = strPending.find('\n');
        if (sizeEnd == std::string::npos)
        {
            if (!Need(strPending.size() + 1))
                break;
            continue;
        }
        const std::string strLine = strPending.substr(0, sizeEnd);
        strPending.erase(0, sizeEnd + 1);
        Update([&](Connection &c) { c.Lines.push_back(strLine); c.Sequence.push_back(strLine); }, sizeIndex);
        const std::string strType = Attribute(strLine, "type");
        const auto it = Plan.mapReplies.find(strType);
        const std::optional<std::string> Line = it != Plan.mapReplies.end() ? it->second : DefaultReply(strType);
        if (strType == "initialize")
            bInput = Attribute(strLine, "direction") == "input";
        else if (strType == "data")
        {
            const size_t sizePayload = size_t(std::stoul("0" + Attribute(strLine, "samples"))) * 4;
            if (!Need(sizePayload))
                break;
            std::vector<uint8_t> Payload(strPending.begin(), strPending.begin() + ptrdiff_t(sizePayload));
            strPending.erase(0, sizePayload);
            Update([&](Connection &c) {
                c.Sequence.push_back("payload " + std::to_string(sizePayload));
                c.Payloads.push_back(Payload);
            }, sizeIndex);
        }
        else if (strType == "start" && Line && Line->find("result=\"1\"") != std::string::npos)
        {
            const std::string strStream = Attribute(strLine, "stream");
            sizeUnit = bInput ? (Attribute(strLine, "bits") == "1" ? 1 : 4) : (strStream == "pcm" ? 4 : 1);
            eMode = bInput ? Mode::Input : (strStream.empty() ? Mode::Lines : Mode::Frames);
        }
        else if (strType == "stop")
            eMode = Mode::Lines;
        if (Line)
            SendAll(iFd, (*Line + "\n").data(), Line->size() + (Plan.setUnterminated.count(strType) != 0 ? 0 : 1));
        if (Plan.bStallAfterStart && strType == "start")
        {
            while (!bStop && uDrops == uDropsBefore)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(kPollSliceMs));
                int iUnread = 0;
                if (::ioctl(iFd, FIONREAD, &iUnread) == 0)
                    Update([&](Connection &c) { c.uUnread = uint64_t(strPending.size()) + uint64_t(iUnread); }, sizeIndex);
            }
            break;
        }
    }
    // A reset, so that the client's next send fails at once.
    const linger Reset{1, 0};
    ::setsockopt(iFd, SOL_SOCKET, SO_LINGER, &Reset, sizeof(Reset));
    ::close(iFd);
    Update([&](Connection &c) { c.bEnded = true; }, sizeIndex);
}

}  // namespace fakeadapter
