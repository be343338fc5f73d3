// BSD socket handles: creation, readiness waits, transfers and options.
// Every function returns 0 on success or the errno value of the failed call.
#pragma once

#include <cstddef>
#include <cstdint>

struct sockaddr;

namespace platform
{

using SocketHandle = int;
constexpr SocketHandle InvalidSocket = -1;

// Creates a close-on-exec socket into hSocket (InvalidSocket on failure).
int CreateSocket(int iFamily, int iType, int iProtocol, SocketHandle &hSocket);

// Closes hSocket. The descriptor is released even when the call reports an
// error, so it must not be closed again.
int CloseSocket(SocketHandle hSocket);

int SetSocketBlocking(SocketHandle hSocket, bool bBlocking);

int BindSocket(SocketHandle hSocket, const sockaddr *spAddr, int iAddrLen);

// Starts or makes a connection. A non-blocking socket whose attempt goes on
// in the background fails with ConnectPending.
int ConnectSocket(SocketHandle hSocket, const sockaddr *spAddr, int iAddrLen);
extern const int ConnectPending;

// Readiness asked of and reported by WaitSocket.
enum SocketReady : unsigned
{
    ReadyRead = 1,       // data, the end of the stream or a pending error
    ReadyWrite = 2,      // room to send, or a finished or failed connect
    ReadyException = 4   // urgent (out-of-band) data
};

// Waits up to uTimeoutMs milliseconds (0: polls once) for one of the states
// in uWanted; uReady receives those that hold, 0 after the time-out. An
// interrupted wait fails with EINTR.
int WaitSocket(SocketHandle hSocket, unsigned uWanted, unsigned uTimeoutMs, unsigned &uReady);

// The error of the last connect attempt (SO_ERROR), 0 when it succeeded.
int PendingSocketError(SocketHandle hSocket, int &iSocketError);

// One receive or send; iCount receives the byte count (0 from a receive: the
// peer closed). Sends never raise SIGPIPE, and a signal never ends a transfer
// with EINTR.
extern const int PeekFlag;
int ReceiveSocket(SocketHandle hSocket, void *vpBuffer, size_t sizeBuffer, int iFlags, int64_t &iCount);
int SendSocket(SocketHandle hSocket, const void *vpBuffer, size_t sizeBuffer, int iFlags, int64_t &iCount);
// Datagram forms; ipFromLen is the capacity of spFrom in, its used length out.
int ReceiveSocketFrom(SocketHandle hSocket, void *vpBuffer, size_t sizeBuffer, int iFlags,
                      sockaddr *spFrom, int *ipFromLen, int64_t &iCount);
int SendSocketTo(SocketHandle hSocket, const void *vpBuffer, size_t sizeBuffer, int iFlags,
                 const sockaddr *spTo, int iToLen, int64_t &iCount);

int SetSocketOption(SocketHandle hSocket, int iLevel, int iName, const void *vpValue, int iLength);

// A second descriptor of the same socket (close-on-exec).
int DuplicateSocket(SocketHandle hSocket, SocketHandle &hDuplicate);

// Marks what a connected IPv4 or IPv6 socket sends with the DSCP value
// (IP_TOS or IPV6_TCLASS). ENOTCONN for a socket without a peer,
// EAFNOSUPPORT for other families.
int SetTrafficClass(SocketHandle hSocket, int iDscp);

}  // namespace platform
