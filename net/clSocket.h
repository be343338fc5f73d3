// clSocket: one TCP or UDP socket handle. Sockets stay blocking; only the
// connect call runs non-blocking, so its wait is bounded by a time-out in
// milliseconds. Line readers keep the bytes after a line as read-ahead that
// Read and Recv hand out first. Failures throw clXSocket (code and system
// text for a failed call, code 0 for the class's own checks) or, for a
// socket in error, clXSocketError; the waits report a time-out by their
// result. Sends never raise SIGPIPE.
//
// No lock: two receiving operations, or a receive and Close, must not run
// on one object at the same time.
#pragma once

#include "core/clAlloc.h"
#include "core/clException.h"
#include "core/clString.h"
#include "net/clSocketAddr.h"
#include "platform/Socket.h"

#include <chrono>
#include <cstdint>

class clSocket
{
public:
    using SOCKET = platform::SocketHandle;

    // A line longer than this many bytes (carriage returns and terminator
    // not counted) throws "clSocket::GetLine(): line too long".
    static constexpr uint64_t kMaxLine = 65536;

    // No handle, owner flag set, empty read-ahead.
    clSocket();
    // An owning socket is closed, every failure ignored.
    virtual ~clSocket();

    virtual bool IsOpen() const;
    // Up to sizeBuffer bytes: the read-ahead first unless bBypass, then at
    // most one receive when that did not fill the request. 0: the peer
    // closed. Throws "clSocket::Read(): recv()", and clXSocketTimeout
    // "clSocket::Read(): timeout" when a receive time-out passes without a
    // byte.
    virtual int64_t Read(void *vpBuffer, uint64_t sizeBuffer, bool bBypass = false);
    // One send; the count sent may be smaller. Throws "clSocket::Write(): send()".
    virtual int64_t Write(const void *vpBuffer, uint64_t sizeBuffer);
    // As Read with receive flags; MSG_PEEK never hands out read-ahead.
    // Throws "clSocket::Recv(): recv()" or clXSocketTimeout
    // "clSocket::Recv(): timeout". With MSG_WAITALL a time-out after some
    // bytes returns those.
    virtual int64_t Recv(void *vpBuffer, uint64_t sizeBuffer, int iFlags);
    // One send with flags. Throws "clSocket::Send(): send()".
    virtual int64_t Send(const void *vpBuffer, uint64_t sizeBuffer, int iFlags);
    // Closes the handle, drops the quality-of-service request and the
    // read-ahead. Throws "clSOcket::Close(): closesocket()"; the handle is
    // released all the same. Closing a closed socket does nothing.
    virtual void Close();
    // Adopts hNewSocket, closing an owned handle first.
    virtual clSocket &Attach(SOCKET hNewSocket);
    // Takes a duplicate of Other's handle (not its read-ahead) and its owner
    // flag, closing an owned handle first. Throws
    // "clSocket::operator=(): WSADuplicateSocket()".
    virtual clSocket &operator=(const clSocket &Other);
    clSocket(const clSocket &) = delete;

    // Close, then a new socket. Throws "clSocket::Create(): socket()".
    void Create(int iFamily, int iType, int iProtocol);
    // Throws "clSocket::Bind(): bind()".
    void Bind(const clSocketAddr &Addr);
    // Connects within uTimeoutMs; false on time-out, the attempt left
    // pending. Throws "clSocket::SetBlocking(): ioctlsocket(FIONBIO)",
    // "clSocket::Connect(): connect()", "clSocket::WaitReadWrite(): select()"
    // or, when the attempt failed (refused, unreachable), clXSocketError
    // "clSocket::WaitReadWrite(): socket error".
    bool Connect(const clSocketAddr &Addr, unsigned int uTimeoutMs);
    // Readability or writability within uTimeoutMs (0 polls); false on
    // time-out or interruption. Throw "clSocket::WaitRead(): invalid handle",
    // "...: select()" or clXSocketError "...: socket error" for urgent data.
    // WaitRead is virtual so that a socket with bytes of its own waiting
    // (decrypted, say) can report them.
    virtual bool WaitRead(unsigned int uTimeoutMs);
    bool WaitWrite(unsigned int uTimeoutMs);

    // One text line into Line, without its terminator (LF, EOT or NUL);
    // carriage returns are dropped. Bytes after the line stay as read-ahead.
    // At the end of the stream the unterminated rest, possibly empty.
    // Returns the line length. Throws "clSocket::RecvLine(): short Recv()",
    // the errors of Read and "clSocket::GetLine(): line too long".
    int64_t RecvLine(clString &Line);
    // As RecvLine, but takes exactly the bytes of the line from the socket
    // (a peek, then a receive of the scanned bytes) and drops any
    // read-ahead. Throws "clSocket::PeekRecvLine(): short Recv()",
    // "clSocket::PeekRecvLine(): final recv() failed", the errors of Recv and
    // the line limit.
    int64_t PeekRecvLine(clString &Line);
    // As PeekRecvLine, the whole line within uTimeoutMs: a line not ended by
    // then throws "clSocket::PeekRecvLine(): line not complete in time"
    // (what came of it is taken from the socket).
    int64_t PeekRecvLine(clString &Line, unsigned int uTimeoutMs);
    // Sends the text, with a line feed appended when it holds none. Throws
    // "clSocket::SendLine(): short Send()".
    int64_t SendLine(const char *cpText);
    int64_t SendLine(const clString &Text);

    // Datagrams. Throw "clSocket::RecvFrom(): recvfrom()",
    // "clSocket::SendTo(): sendto()".
    int64_t RecvFrom(void *vpBuffer, uint64_t sizeBuffer, int iFlags, sockaddr *spFrom, int *ipFromLen);
    int64_t SendTo(const void *vpBuffer, uint64_t sizeBuffer, int iFlags, const sockaddr *spTo, int iToLen);

    // setsockopt; throws "clSocket::SetOption(): setsockopt(..., <level>,<name>, ...)".
    void SetOption(int iLevel, int iName, const void *vpValue, int iLength);
    // Bounds every receive of the open handle: one that waits uTimeoutMs
    // without a byte gives up (0: wait without a bound, the default of a
    // new handle). Throws "clSocket::SetRecvTimeout(): " and the SetOption
    // message, code 0.
    void SetRecvTimeout(unsigned int uTimeoutMs);
    // TCP_NODELAY set to !bNagle; throws "clSocket::SetNagle(): " and the
    // SetOption message, code 0.
    void SetNagle(bool bNagle);
    // Marks what the connected socket sends with the DSCP value of a
    // quality-of-service traffic type (0 best effort to 5 control). False,
    // never an exception, when the socket is closed or not connected, the
    // type is unknown or the system refuses.
    bool AddToQoSFlow(int iTrafficType);

protected:
    uint8_t *cpRecvPtr = nullptr;
    uint64_t sizeRecvCount = 0;
    clAlloc RecvBuf;
    bool bOwner = true;
    SOCKET hSocket = platform::InvalidSocket;
    // A quality-of-service request may be made (the socket's own marking
    // stands in for a flow handle).
    bool bQoS = false;

    // Copies read-ahead into the buffer; the count copied.
    uint64_t TakeReadAhead(void *vpBuffer, uint64_t sizeBuffer);

private:
    void SetBlocking(bool bBlocking);
    bool WaitReadWrite(unsigned int uTimeoutMs);
    // The wait of WaitRead and WaitWrite; cpPrefix names the operation.
    bool WaitFor(unsigned uWanted, unsigned int uTimeoutMs, const char *cpPrefix);
    // Takes read-ahead bytes into Line up to a terminator; true when one
    // was found. uTaken counts every byte taken.
    bool GetLine(clString &Line, uint64_t &uTaken);
    // PeekRecvLine's loop; with pEnd, each receive waits for data up to it.
    int64_t PeekLine(clString &Line, const std::chrono::steady_clock::time_point *pEnd);
    void ResetRecvBuf();
    void CloseHandles();
};
