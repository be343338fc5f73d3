// Loopback HTTP throughput: our stream reader (reading on the caller's
// thread, and buffered through its receive thread) against Debian's curl
// writing to /dev/null, both fetching the same body from the same server.
#include "net/http/clStreamReaderHTTP.h"

#include "bench/clTimeReporter.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Two benchmarks each fetch the body from one shared in-process server, which starts on first use
// and lives until the process exits. Its accept thread hands each connection to a thread of its
// own, which answers one request and closes. The reader benchmark pulls the body through a fresh
// reader per iteration, while the curl one spawns a child process per iteration and waits for it.
// main runs them through a reporter that keeps the times, then prints the ratios, so the printing
// has to follow the run.
extern char **environ;

namespace
{

constexpr size_t kBodySize = size_t(128) << 20;

// Answers HEAD and GET on 127.0.0.1 with one body, a thread per connection.
class BenchServer
{
public:
    // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname then reads
    // back for URL(). The thread starts last because Run needs the listening socket, and the
    // finished body is then shared by the connection threads without a lock.
    BenchServer() : strBody(kBodySize, '\0')
    {
        std::mt19937 Random(1);
        for (auto &c : strBody)
            c = char(Random());
        iListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in Addr{};
        Addr.sin_family = AF_INET;
        Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t uLen = sizeof(Addr);
        if (iListen < 0 || ::bind(iListen, reinterpret_cast<sockaddr *>(&Addr), uLen) != 0 ||
            ::listen(iListen, 16) != 0 || ::getsockname(iListen, reinterpret_cast<sockaddr *>(&Addr), &uLen) != 0)
            std::abort();
        usPort = ntohs(Addr.sin_port);
        Acceptor = std::thread([this] { Run(); });
    }
    // The accept thread is joined first because it appends to Workers; after that the list can no
    // longer change while it is walked.
    ~BenchServer()
    {
        bStop = true;
        Acceptor.join();
        for (auto &Thread : Workers)
            Thread.join();
        ::close(iListen);
    }
    std::string URL() const { return "http://127.0.0.1:" + std::to_string(usPort) + "/body"; }

private:
    void Run()
    {
        while (!bStop)
        {
            // The 20 ms timeout bounds how long a stop request goes unnoticed; a plain blocking
            // accept would not wake for bStop.
            pollfd Poll{iListen, POLLIN, 0};
            if (::poll(&Poll, 1, 20) <= 0)
                continue;
            const int iFD = ::accept4(iListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (iFD >= 0)
                Workers.emplace_back([this, iFD] { Serve(iFD); });
        }
    }
    void Serve(int iFD)
    {
        std::string strHead;
        char cBuffer[4096];
        // The whole text is searched after each read, since the blank line ending the request may
        // be split between two reads.
        while (strHead.find("\r\n\r\n") == std::string::npos)
        {
            const ssize_t iGot = ::recv(iFD, cBuffer, sizeof(cBuffer), 0);
            if (iGot <= 0)
                break;
            strHead.append(cBuffer, size_t(iGot));
        }
        const std::string strAnswer = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                      std::to_string(strBody.size()) + "\r\nConnection: close\r\n\r\n";
        Send(iFD, strAnswer.data(), strAnswer.size());
        if (strHead.compare(0, 4, "GET ") == 0)
            Send(iFD, strBody.data(), strBody.size());
        ::shutdown(iFD, SHUT_WR);
        // Waits for the client to close: closing with unread input could reset the connection and
        // lose body bytes still in flight.
        while (::recv(iFD, cBuffer, sizeof(cBuffer), 0) > 0)
        {
        }
        ::close(iFD);
    }
    static void Send(int iFD, const char *cpData, size_t sizeData)
    {
        for (size_t sizeDone = 0; sizeDone < sizeData;)
        {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a departed
            // client into an error return instead of a SIGPIPE that would end the process.
            const ssize_t iSent = ::send(iFD, cpData + sizeDone, sizeData - sizeDone, MSG_NOSIGNAL);
            if (iSent <= 0)
                return;
            sizeDone += size_t(iSent);
        }
    }

    std::string strBody;
    int iListen = -1;
    uint16_t usPort = 0;
    std::atomic<bool> bStop{false};
    std::thread Acceptor;
    std::vector<std::thread> Workers;
};

BenchServer &Server()
{
    static BenchServer Instance;
    return Instance;
}

// Arg 0: reads on the caller's thread; 1: buffered as a player reads (a
// ring of 10 s of CD audio, blocks of 1/75 s).
void OurReader(benchmark::State &State)
{
    // Fetching the URL here builds the server and its body before timing starts.
    const std::string strURL = Server().URL();
    const bool bBuffered = State.range(0) == 1;
    // CD audio is 176400 bytes a second, so 1/75 s is 2352 bytes and the 1764000-byte ring holds
    // 10 s.
    std::vector<char> Block(bBuffered ? 2352 : 65536);
    for (auto _ : State)
    {
        clStreamReaderHTTP Reader(strURL.c_str(), false, false);
        if (bBuffered)
            Reader.SetBufferSize(1764000, 17640);
        uint64_t uTotal = 0;
        for (uint64_t uGot; (uGot = Reader.Read(Block.data(), Block.size())) > 0;)
            uTotal += uGot;
        if (uTotal != kBodySize)
            State.SkipWithError("short body");
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(kBodySize));
}

void Curl(benchmark::State &State)
{
    std::string strURL = Server().URL();
    std::vector<std::string> Args = {"curl", "-s", "-S", "-o", "/dev/null", strURL};
    std::vector<char *> Argv;
    // These pointers refer into the strings of Args, which must stay unchanged while Argv is used.
    for (auto &strArg : Args)
        Argv.push_back(strArg.data());
    Argv.push_back(nullptr);
    for (auto _ : State)
    {
        pid_t iPid;
        int iStatus = 0;
        // The order matters: waitpid needs the pid from a successful spawn, and the exit code is
        // meaningful only after a normal exit.
        if (posix_spawnp(&iPid, "curl", nullptr, nullptr, Argv.data(), environ) != 0 ||
            ::waitpid(iPid, &iStatus, 0) != iPid || !WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0)
        {
            State.SkipWithError("curl failed");
            break;
        }
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(kBodySize));
}

// The names must match the registered ones, including the argument and the "/real_time" suffix
// that UseRealTime adds. Curl's time comes first: 100 ms against our 50 ms means a speed of 2.
const clTimeReporter::RatioRow Rows[] = {
    {"on the caller's thread", "Curl/real_time", "OurReader/0/real_time"},
    {"buffered", "Curl/real_time", "OurReader/1/real_time"},
};

}  // namespace

// Wall time is needed because much of the work runs outside the benchmark's thread.
BENCHMARK(OurReader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Curl)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    clTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintRatios("128 MiB over loopback HTTP, our speed over curl's (above 1: we are faster):", Rows);
    benchmark::Shutdown();
    return 0;
}
