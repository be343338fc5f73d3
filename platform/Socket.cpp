/*
 * Thin layer over the Linux socket calls that returns 0 or an errno value and hands results back
 * through reference parameters. Transfers go through one retry helper, while most other calls turn
 * their result into an error code with Result. A non-blocking connect continues across functions:
 * ConnectSocket returns ConnectPending, WaitSocket waits for writability, and PendingSocketError
 * tells the outcome.
 */
#include "platform/Socket.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform
{

const int ConnectPending = EINPROGRESS;
const int PeekFlag = MSG_PEEK;

namespace
{

int Result(long lResult)
{
    return lResult < 0 ? errno : 0;
}

// Runs one transfer; a signal that ends it before it moved a byte (EINTR,
// also with SA_RESTART once the socket has a time-out) starts it again, as
// Winsock's transfers are never interrupted.
template <class Call>
int Transfer(Call fnCall, int64_t &iCount)
{
    ssize_t iResult;
    do
        iResult = fnCall();
    while (iResult < 0 && errno == EINTR);
    if (iResult < 0)
    {
        // Distinguishes failure from a count of 0, which a stream receive gives when the peer has
        // closed.
        iCount = -1;
        return errno;
    }
    iCount = iResult;
    return 0;
}

}  // namespace

int CreateSocket(int iFamily, int iType, int iProtocol, SocketHandle &hSocket)
{
    // Setting close-on-exec at creation leaves no gap in which another thread's fork and exec
    // could inherit the socket.
    hSocket = ::socket(iFamily, iType | SOCK_CLOEXEC, iProtocol);
    // errno is still the one from socket, as the assignment before it does not touch errno.
    return hSocket < 0 ? (hSocket = InvalidSocket, errno) : 0;
}

int CloseSocket(SocketHandle hSocket)
{
    // Not repeated on EINTR: Linux has already released the descriptor, and a second close could
    // hit one just opened by another thread.
    return Result(::close(hSocket));
}

int SetSocketBlocking(SocketHandle hSocket, bool bBlocking)
{
    int iNonBlocking = bBlocking ? 0 : 1;
    return Result(::ioctl(hSocket, FIONBIO, &iNonBlocking));
}

int BindSocket(SocketHandle hSocket, const sockaddr *spAddr, int iAddrLen)
{
    return Result(::bind(hSocket, spAddr, socklen_t(iAddrLen)));
}

int ConnectSocket(SocketHandle hSocket, const sockaddr *spAddr, int iAddrLen)
{
    return Result(::connect(hSocket, spAddr, socklen_t(iAddrLen)));
}

// Returns 0 with uReady 0 on a time-out. A signal ends the wait early with EINTR, which is passed
// on.
int WaitSocket(SocketHandle hSocket, unsigned uWanted, unsigned uTimeoutMs, unsigned &uReady)
{
    uReady = 0;
    pollfd pfd{};
    pfd.fd = hSocket;
    if (uWanted & ReadyRead)
        pfd.events |= POLLIN;
    if (uWanted & ReadyWrite)
        pfd.events |= POLLOUT;
    if (uWanted & ReadyException)
        pfd.events |= POLLPRI;
    // 2500 ms becomes 2 s and 500000000 ns. A timespec covers the full unsigned range, whereas
    // poll takes an int and treats negative values as no limit.
    const timespec tsTimeout{time_t(uTimeoutMs / 1000u), long(uTimeoutMs % 1000u) * 1000000L};
    const int iResult = ::ppoll(&pfd, 1, &tsTimeout, nullptr);
    if (iResult < 0)
        return errno;
    // A closed descriptor does not make ppoll fail; it is reported only in revents.
    if (pfd.revents & POLLNVAL)
        return EBADF;
    // An error or a hang-up makes the socket ready the way select() reports
    // it: readable and writable, so the next transfer reports the cause.
    const bool bFault = (pfd.revents & (POLLERR | POLLHUP)) != 0;
    if ((uWanted & ReadyRead) && ((pfd.revents & POLLIN) || bFault))
        uReady |= ReadyRead;
    if ((uWanted & ReadyWrite) && ((pfd.revents & POLLOUT) || bFault))
        uReady |= ReadyWrite;
    if ((uWanted & ReadyException) && (pfd.revents & POLLPRI))
        uReady |= ReadyException;
    return 0;
}

// Reading SO_ERROR also clears it, so a second call does not report the same error again.
int PendingSocketError(SocketHandle hSocket, int &iSocketError)
{
    socklen_t uLen = sizeof(iSocketError);
    iSocketError = 0;
    return Result(::getsockopt(hSocket, SOL_SOCKET, SO_ERROR, &iSocketError, &uLen));
}

int ReceiveSocket(SocketHandle hSocket, void *vpBuffer, size_t sizeBuffer, int iFlags, int64_t &iCount)
{
    return Transfer([&] { return ::recv(hSocket, vpBuffer, sizeBuffer, iFlags); }, iCount);
}

int SendSocket(SocketHandle hSocket, const void *vpBuffer, size_t sizeBuffer, int iFlags, int64_t &iCount)
{
    // With MSG_NOSIGNAL, sending to a closed connection returns EPIPE instead of raising SIGPIPE,
    // which by default ends the process.
    return Transfer([&] { return ::send(hSocket, vpBuffer, sizeBuffer, iFlags | MSG_NOSIGNAL); }, iCount);
}

int ReceiveSocketFrom(SocketHandle hSocket, void *vpBuffer, size_t sizeBuffer, int iFlags,
                      sockaddr *spFrom, int *ipFromLen, int64_t &iCount)
{
    // A negative length counts as 0, as the conversion to the unsigned socklen_t would make it
    // huge.
    socklen_t uLen = ipFromLen != nullptr && *ipFromLen > 0 ? socklen_t(*ipFromLen) : 0;
    socklen_t *upLen = ipFromLen != nullptr ? &uLen : nullptr;
    const int iErr =
        Transfer([&] { return ::recvfrom(hSocket, vpBuffer, sizeBuffer, iFlags, spFrom, upLen); }, iCount);
    // Updated only on success. The kernel reports the full address length, which can exceed the
    // given one when the address was cut.
    if (iErr == 0 && ipFromLen != nullptr)
        *ipFromLen = int(uLen);
    return iErr;
}

int SendSocketTo(SocketHandle hSocket, const void *vpBuffer, size_t sizeBuffer, int iFlags,
                 const sockaddr *spTo, int iToLen, int64_t &iCount)
{
    return Transfer(
        [&] { return ::sendto(hSocket, vpBuffer, sizeBuffer, iFlags | MSG_NOSIGNAL, spTo, socklen_t(iToLen)); },
        iCount);
}

int SetSocketOption(SocketHandle hSocket, int iLevel, int iName, const void *vpValue, int iLength)
{
    if (iLength < 0)
        return EINVAL;
    return Result(::setsockopt(hSocket, iLevel, iName, vpValue, socklen_t(iLength)));
}

int DuplicateSocket(SocketHandle hSocket, SocketHandle &hDuplicate)
{
    // The duplicate refers to the same open socket, so a change to blocking mode through one
    // handle affects both.
    hDuplicate = ::fcntl(hSocket, F_DUPFD_CLOEXEC, 0);
    return hDuplicate < 0 ? (hDuplicate = InvalidSocket, errno) : 0;
}

// The peer's address family selects the option, so the socket must be connected; otherwise
// getpeername fails with ENOTCONN.
int SetTrafficClass(SocketHandle hSocket, int iDscp)
{
    sockaddr_storage Peer{};
    socklen_t uLen = sizeof(Peer);
    if (::getpeername(hSocket, reinterpret_cast<sockaddr *>(&Peer), &uLen) < 0)
        return errno;
    // The DSCP fills the upper six bits of the traffic class byte: 46 becomes 184.
    const int iClass = iDscp << 2;
    if (Peer.ss_family == AF_INET)
        return Result(::setsockopt(hSocket, IPPROTO_IP, IP_TOS, &iClass, sizeof(iClass)));
    if (Peer.ss_family == AF_INET6)
        return Result(::setsockopt(hSocket, IPPROTO_IPV6, IPV6_TCLASS, &iClass, sizeof(iClass)));
    return EAFNOSUPPORT;
}

}  // namespace platform
