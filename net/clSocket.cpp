/*
 * Wraps one socket handle in calls that throw on failure and adds a line reader with a read-ahead
 * buffer. RecvLine() receives whole blocks and keeps what follows the line; Read() and Recv() hand
 * out those kept bytes first, so the stream stays in order. cpRecvPtr and sizeRecvCount describe
 * the kept bytes and must change together, a null pointer standing for the start of the buffer.
 * PeekRecvLine() instead leaves the bytes after its line in the socket. Closing the handle also
 * drops the kept bytes.
 */
#include "net/clSocket.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <stdexcept>
#include <string>

namespace
{

// Also the most that one receive in RecvLine() or PeekLine() can bring.
constexpr int32_t kRecvBufSize = 65536;

// The DSCP value of each quality-of-service traffic type, from best effort
// (0) to control (5).
constexpr int kTrafficDscp[] = {0x00, 0x08, 0x28, 0x28, 0x38, 0x38};

// A wait that fails with EINTR counts as a time-out; any other failure
// throws cpMessage.
bool Wait(platform::SocketHandle hSocket, unsigned uWanted, unsigned uTimeoutMs, const char *cpMessage,
          unsigned &uReady)
{
    const int iErr = platform::WaitSocket(hSocket, uWanted, uTimeoutMs, uReady);
    if (iErr == EINTR)
    {
        uReady = 0;
        return false;
    }
    if (iErr != 0)
        throw clXSocket(cpMessage, iErr);
    // No ready bit without an error means the time ran out.
    return uReady != 0;
}

// A receive that the socket's receive time-out ended without a byte.
bool IsRecvTimeout(int iErr)
{
    return iErr == EAGAIN || iErr == EWOULDBLOCK;
}

}  // namespace

clSocket::clSocket() = default;

// An object that does not own its handle leaves it open but still frees its buffer.
clSocket::~clSocket()
{
    if (bOwner)
    {
        // An exception that left the destructor would end the program, so a failed close is
        // dropped here.
        try
        {
            CloseHandles();
        }
        catch (...)
        {
        }
    }
    RecvBuf.Free();
}

bool clSocket::IsOpen() const
{
    return hSocket != platform::InvalidSocket;
}

// The old handle and its kept bytes go first, even if no new socket can be made afterwards.
// Close() clears bQoS, which is set again only on success.
void clSocket::Create(int iFamily, int iType, int iProtocol)
{
    Close();
    const int iErr = platform::CreateSocket(iFamily, iType, iProtocol, hSocket);
    if (iErr != 0)
        throw clXSocket("clSocket::Create(): socket()", iErr);
    bQoS = true;
}

void clSocket::Bind(const clSocketAddr &Addr)
{
    const int iErr = platform::BindSocket(hSocket, Addr.GetSockAddr(), Addr.GetSockAddrLen());
    if (iErr != 0)
        throw clXSocket("clSocket::Bind(): bind()", iErr);
}

void clSocket::SetBlocking(bool bBlocking)
{
    const int iErr = platform::SetSocketBlocking(hSocket, bBlocking);
    if (iErr != 0)
        throw clXSocket("clSocket::SetBlocking(): ioctlsocket(FIONBIO)", iErr);
}

// Connects in non-blocking mode so that uTimeoutMs can bound the wait. False means the time ran
// out with the attempt still undecided, not that it was refused; a refusal throws.
bool clSocket::Connect(const clSocketAddr &Addr, unsigned int uTimeoutMs)
{
    SetBlocking(false);
    const int iErr = platform::ConnectSocket(hSocket, Addr.GetSockAddr(), Addr.GetSockAddrLen());
    // Blocking mode returns before the result is examined, so it also holds when the code below
    // throws or the wait times out.
    SetBlocking(true);
    if (iErr == 0)
        return true;
    if (iErr != platform::ConnectPending)
        throw clXSocket("clSocket::Connect(): connect()", iErr);
    return WaitReadWrite(uTimeoutMs);
}

bool clSocket::WaitReadWrite(unsigned int uTimeoutMs)
{
    unsigned uReady = 0;
    if (!Wait(hSocket, platform::ReadyRead | platform::ReadyWrite | platform::ReadyException, uTimeoutMs,
              "clSocket::WaitReadWrite(): select()", uReady))
        return false;
    // A finished attempt makes the socket ready whether it succeeded or
    // not; its pending error tells which.
    int iSocketError = 0;
    const int iErr = platform::PendingSocketError(hSocket, iSocketError);
    if (iErr != 0)
        throw clXSocket("clSocket::WaitReadWrite(): select()", iErr);
    if ((uReady & platform::ReadyException) || iSocketError != 0)
        throw clXSocketError("clSocket::WaitReadWrite(): socket error");
    return true;
}

bool clSocket::WaitRead(unsigned int uTimeoutMs)
{
    return WaitFor(platform::ReadyRead, uTimeoutMs, "clSocket::WaitRead(): ");
}

bool clSocket::WaitWrite(unsigned int uTimeoutMs)
{
    return WaitFor(platform::ReadyWrite, uTimeoutMs, "clSocket::WaitWrite(): ");
}

// The exception state is always waited for along with the wanted one, so a socket error ends the
// wait with a throw instead of passing for a time-out.
bool clSocket::WaitFor(unsigned uWanted, unsigned int uTimeoutMs, const char *cpPrefix)
{
    const std::string strPrefix(cpPrefix);
    if (hSocket == platform::InvalidSocket)
        throw clXSocket(strPrefix + "invalid handle");
    unsigned uReady = 0;
    if (!Wait(hSocket, uWanted | platform::ReadyException, uTimeoutMs, (strPrefix + "select()").c_str(), uReady))
        return false;
    if (uReady & platform::ReadyException)
        throw clXSocketError(strPrefix + "socket error");
    return true;
}

// Copies at most sizeBuffer of the kept bytes and returns the number copied. With 10 bytes kept
// and room for 4, it copies 4 and leaves the pointer at the remaining 6.
uint64_t clSocket::TakeReadAhead(void *vpBuffer, uint64_t sizeBuffer)
{
    const uint64_t sizeCopy = sizeRecvCount < sizeBuffer ? sizeRecvCount : sizeBuffer;
    if (sizeCopy == 0)
        return 0;
    if (cpRecvPtr == nullptr)
        cpRecvPtr = static_cast<uint8_t *>(RecvBuf.GetPtr());
    std::memcpy(vpBuffer, cpRecvPtr, sizeCopy);
    cpRecvPtr += sizeCopy;
    sizeRecvCount -= sizeCopy;
    if (sizeRecvCount == 0)
        cpRecvPtr = nullptr;
    return sizeCopy;
}

// Kept bytes that do not fill the buffer are followed by one receive, so the call can block
// although some bytes were at hand, and the result can be smaller than sizeBuffer. RecvLine() sets
// bBypass because its target is the read-ahead buffer itself.
int64_t clSocket::Read(void *vpBuffer, uint64_t sizeBuffer, bool bBypass)
{
    const uint64_t sizeCopied = bBypass ? 0 : TakeReadAhead(vpBuffer, sizeBuffer);
    // A request for 0 bytes also ends here, without touching the socket.
    if (!bBypass && sizeCopied == sizeBuffer)
        return int64_t(sizeCopied);
    int64_t iCount = 0;
    const int iErr = platform::ReceiveSocket(hSocket, static_cast<uint8_t *>(vpBuffer) + sizeCopied,
                                             sizeBuffer - sizeCopied, 0, iCount);
    if (IsRecvTimeout(iErr))
        throw clXSocketTimeout("clSocket::Read(): timeout");
    if (iErr != 0)
        throw clXSocket("clSocket::Read(): recv()", iErr);
    return int64_t(sizeCopied) + iCount;
}

// The count sent is returned as it is and may be less than sizeBuffer; the caller has to send the
// rest.
int64_t clSocket::Write(const void *vpBuffer, uint64_t sizeBuffer)
{
    int64_t iCount = 0;
    const int iErr = platform::SendSocket(hSocket, vpBuffer, sizeBuffer, 0, iCount);
    if (iErr != 0)
        throw clXSocket("clSocket::Write(): send()", iErr);
    return iCount;
}

int64_t clSocket::Recv(void *vpBuffer, uint64_t sizeBuffer, int iFlags)
{
    // A peek neither copies nor uses up kept bytes and shows only what waits in the socket.
    // PeekLine() depends on this, as it peeks into the read-ahead buffer.
    const bool bPeek = (iFlags & platform::PeekFlag) != 0;
    const uint64_t sizeCopied = bPeek ? 0 : TakeReadAhead(vpBuffer, sizeBuffer);
    if (!bPeek && sizeCopied == sizeBuffer)
        return int64_t(sizeCopied);
    int64_t iCount = 0;
    const int iErr = platform::ReceiveSocket(hSocket, static_cast<uint8_t *>(vpBuffer) + sizeCopied,
                                             sizeBuffer - sizeCopied, iFlags, iCount);
    if (IsRecvTimeout(iErr))
        throw clXSocketTimeout("clSocket::Recv(): timeout");
    if (iErr != 0)
        throw clXSocket("clSocket::Recv(): recv()", iErr);
    return int64_t(sizeCopied) + iCount;
}

int64_t clSocket::Send(const void *vpBuffer, uint64_t sizeBuffer, int iFlags)
{
    int64_t iCount = 0;
    const int iErr = platform::SendSocket(hSocket, vpBuffer, sizeBuffer, iFlags, iCount);
    if (iErr != 0)
        throw clXSocket("clSocket::Send(): send()", iErr);
    return iCount;
}

// Moves kept bytes into Line up to a line end: a newline, a byte 4 or a byte 0. False means the
// bytes ran out first; the caller fetches more and calls again with the same Line. uTaken counts
// all bytes used, also those not stored: "ab\r\n" adds 2 characters but 4 to uTaken.
bool clSocket::GetLine(clString &Line, uint64_t &uTaken)
{
    // A larger count would let the loop read past the end of the buffer.
    if (sizeRecvCount > uint64_t(RecvBuf.GetSize()))
        throw std::runtime_error("clSocket::GetLine(): sizeRecvCount > RecvBuf.Size()");
    if (cpRecvPtr == nullptr)
        cpRecvPtr = static_cast<uint8_t *>(RecvBuf.GetPtr());
    while (sizeRecvCount > 0)
    {
        const uint8_t ucByte = *cpRecvPtr++;
        --sizeRecvCount;
        ++uTaken;
        // A carriage return is dropped wherever it stands, so "a\rb" gives "ab".
        if (ucByte == '\r')
            continue;
        if (ucByte == '\n' || ucByte == 4 || ucByte == 0)
            return true;
        // Tested before appending, so a line may hold exactly kMaxLine characters. The limit stops
        // a stream without line ends from growing the string endlessly.
        if (Line.GetLength() >= kMaxLine)
            throw clXSocket("clSocket::GetLine(): line too long");
        Line.AppendChar(char(ucByte));
    }
    cpRecvPtr = nullptr;
    return false;
}

// Discards all kept bytes. The size is set again because closing frees the buffer.
void clSocket::ResetRecvBuf()
{
    if (RecvBuf.GetSize() != kRecvBufSize)
        RecvBuf.SetSize(kRecvBufSize);
    RecvBuf.Clear();
    cpRecvPtr = nullptr;
    sizeRecvCount = 0;
}

// Returns the length without the line end, so 0 can mean an empty line or the end of the stream.
// Text cut off by the end of the stream is returned like a line.
int64_t clSocket::RecvLine(clString &Line)
{
    Line.Clear();
    uint64_t uTaken = 0;
    if (sizeRecvCount > 0)
    {
        // Without a line end in the kept bytes, Line holds the start and the loop below continues
        // it: "ab" kept and "c\nde" received give "abc", with "de" kept.
        if (GetLine(Line, uTaken))
            return int64_t(Line.GetLength());
    }
    else
    {
        ResetRecvBuf();
    }
    uint8_t *ucpBuf = static_cast<uint8_t *>(RecvBuf.GetPtr());
    for (;;)
    {
        const int64_t iCount = Read(ucpBuf, uint64_t(RecvBuf.GetSize()), true);
        if (iCount < 0)
            throw clXSocket("clSocket::RecvLine(): short Recv()");
        if (iCount == 0)
            break;
        // The count is 0 before this addition and the pointer null, because GetLine() returns
        // false only after using up all bytes; the new block is therefore read from the front.
        sizeRecvCount += uint64_t(iCount);
        if (GetLine(Line, uTaken))
            break;
    }
    if (sizeRecvCount > 0)
    {
        // The rest moves to the front, where a null cpRecvPtr says it is. The two areas can
        // overlap, hence memmove().
        std::memmove(ucpBuf, cpRecvPtr, sizeRecvCount);
        cpRecvPtr = nullptr;
    }
    return int64_t(Line.GetLength());
}

int64_t clSocket::PeekRecvLine(clString &Line)
{
    return PeekLine(Line, nullptr);
}

// The limit covers the whole line, not each receive. The steady clock keeps changes of the system
// time from moving it.
int64_t clSocket::PeekRecvLine(clString &Line, unsigned int uTimeoutMs)
{
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(uTimeoutMs);
    return PeekLine(Line, &End);
}

// Peeks at the waiting bytes, finds the line end and then takes only the bytes up to it, so the
// next reader of the socket finds what follows. It starts by discarding any bytes RecvLine() kept.
// A null pEnd means no time limit.
int64_t clSocket::PeekLine(clString &Line, const std::chrono::steady_clock::time_point *pEnd)
{
    Line.Clear();
    ResetRecvBuf();
    uint8_t *ucpBuf = static_cast<uint8_t *>(RecvBuf.GetPtr());
    for (;;)
    {
        if (pEnd != nullptr)
        {
            const auto Left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*pEnd - std::chrono::steady_clock::now());
            // With less than a millisecond left the wait is 0, which still accepts bytes that are
            // already there.
            if (Left.count() < 0 || !WaitRead(unsigned(Left.count())))
                throw clXSocket("clSocket::PeekRecvLine(): line not complete in time");
        }
        const int64_t iCount = Recv(ucpBuf, uint64_t(RecvBuf.GetSize()), platform::PeekFlag);
        // The peer has closed the connection: what was gathered so far is returned, possibly
        // nothing.
        if (iCount == 0)
            return int64_t(Line.GetLength());
        if (iCount < 0)
            throw clXSocket("clSocket::PeekRecvLine(): short Recv()");
        sizeRecvCount = uint64_t(iCount);
        uint64_t uTaken = 0;
        bool bFound = false;
        try
        {
            bFound = GetLine(Line, uTaken);
        }
        catch (...)
        {
            // The peeked bytes are still in the socket: none stays as read-ahead.
            sizeRecvCount = 0;
            cpRecvPtr = nullptr;
            throw;
        }
        // Must be cleared before the Recv() below, which would otherwise serve the peeked copies
        // as read-ahead and leave the same bytes in the socket to be read twice.
        sizeRecvCount = 0;
        cpRecvPtr = nullptr;
        // Removes just the bytes GetLine() used: of "ab\ncd" it takes 3 and leaves "cd". Without a
        // line end the whole piece is taken and Line grows in the next round.
        if (Recv(ucpBuf, uTaken, 0) != int64_t(uTaken))
            throw clXSocket("clSocket::PeekRecvLine(): final recv() failed");
        if (bFound)
            return int64_t(Line.GetLength());
    }
}

// A newline is added only when the text holds none at all, so "a\nb" goes out unchanged. A partly
// sent line throws, unlike in Send().
int64_t clSocket::SendLine(const char *cpText)
{
    clString Text(cpText);
    if (Text.RFind('\n') < 0)
        Text += "\n";
    const int64_t iCount = Send(Text.c_str(), Text.GetLength(), 0);
    if (iCount != int64_t(Text.GetLength()))
        throw clXSocket("clSocket::SendLine(): short Send()");
    return iCount;
}

int64_t clSocket::SendLine(const clString &Text)
{
    return SendLine(Text.c_str());
}

// Goes past the read-ahead, and reports a receive time-out as a plain clXSocket, not as
// clXSocketTimeout.
int64_t clSocket::RecvFrom(void *vpBuffer, uint64_t sizeBuffer, int iFlags, sockaddr *spFrom, int *ipFromLen)
{
    int64_t iCount = 0;
    const int iErr = platform::ReceiveSocketFrom(hSocket, vpBuffer, sizeBuffer, iFlags, spFrom, ipFromLen, iCount);
    if (iErr != 0)
        throw clXSocket("clSocket::RecvFrom(): recvfrom()", iErr);
    return iCount;
}

int64_t clSocket::SendTo(const void *vpBuffer, uint64_t sizeBuffer, int iFlags, const sockaddr *spTo, int iToLen)
{
    int64_t iCount = 0;
    const int iErr = platform::SendSocketTo(hSocket, vpBuffer, sizeBuffer, iFlags, spTo, iToLen, iCount);
    if (iErr != 0)
        throw clXSocket("clSocket::SendTo(): sendto()", iErr);
    return iCount;
}

void clSocket::SetOption(int iLevel, int iName, const void *vpValue, int iLength)
{
    const int iErr = platform::SetSocketOption(hSocket, iLevel, iName, vpValue, iLength);
    if (iErr != 0)
        throw clXSocket("clSocket::SetOption(): setsockopt(..., " + std::to_string(iLevel) + "," +
                        std::to_string(iName) + ", ...)", iErr);
}

void clSocket::SetNagle(bool bNagle)
{
    // The system option switches the delay off, so its value is the reverse of bNagle.
    const int32_t iNoDelay = bNagle ? 0 : 1;
    try
    {
        SetOption(IPPROTO_TCP, TCP_NODELAY, &iNoDelay, sizeof(iNoDelay));
    }
    catch (const clXSocket &e)
    {
        clRethrow<clXSocket>("clSocket::SetNagle(): ", e);
    }
}

void clSocket::SetRecvTimeout(unsigned int uTimeoutMs)
{
    // Split into seconds and microseconds: 1500 ms gives 1 s and 500000 µs. A value of 0 turns the
    // time-out off, and a receive then waits without limit.
    const timeval tvTimeout{time_t(uTimeoutMs / 1000u), suseconds_t(uTimeoutMs % 1000u) * 1000};
    try
    {
        SetOption(SOL_SOCKET, SO_RCVTIMEO, &tvTimeout, sizeof(tvTimeout));
    }
    catch (const clXSocket &e)
    {
        clRethrow<clXSocket>("clSocket::SetRecvTimeout(): ", e);
    }
}

// Reports problems by returning false instead of throwing: a closed socket, a type outside 0 to 5,
// or a refusal by the system.
bool clSocket::AddToQoSFlow(int iTrafficType)
{
    if (!bQoS || hSocket == platform::InvalidSocket || iTrafficType < 0 ||
        iTrafficType >= int(sizeof(kTrafficDscp) / sizeof(kTrafficDscp[0])))
        return false;
    return platform::SetTrafficClass(hSocket, kTrafficDscp[iTrafficType]) == 0;
}

void clSocket::CloseHandles()
{
    // All state is reset before the close can throw, so a second call finds no handle and returns.
    bQoS = false;
    cpRecvPtr = nullptr;
    sizeRecvCount = 0;
    RecvBuf.Free();
    if (hSocket == platform::InvalidSocket)
        return;
    // The system releases the descriptor even when close reports an error,
    // so it is never closed twice (the number may already be reused).
    const SOCKET hOld = hSocket;
    hSocket = platform::InvalidSocket;
    const int iErr = platform::CloseSocket(hOld);
    if (iErr != 0)
        throw clXSocket("clSOcket::Close(): closesocket()", iErr);
}

void clSocket::Close()
{
    CloseHandles();
}

// Ownership is not changed: bOwner decides whether the old handle is closed now and whether the
// destructor closes the new one.
clSocket &clSocket::Attach(SOCKET hNewSocket)
{
    if (bOwner)
        Close();
    hSocket = hNewSocket;
    bQoS = true;
    return *this;
}

// Gives this object a duplicate handle to the same connection. Bytes the other object has read
// ahead are not copied and remain with it.
clSocket &clSocket::operator=(const clSocket &Other)
{
    // Without this test an owner would close the very handle it is about to duplicate.
    if (&Other == this)
        return *this;
    if (bOwner)
        Close();
    bOwner = Other.bOwner;
    bQoS = false;
    SOCKET hDuplicate = platform::InvalidSocket;
    const int iErr = platform::DuplicateSocket(Other.hSocket, hDuplicate);
    if (iErr != 0)
        throw clXSocket("clSocket::operator=(): WSADuplicateSocket()", iErr);
    hSocket = hDuplicate;
    bQoS = true;
    return *this;
}
