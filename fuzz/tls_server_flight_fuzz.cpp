// Feeds arbitrary bytes to a TLS client socket as everything the server
// sends: a loopback TCP connection whose far end writes the input and shuts
// its side, so the handshake reads it all and then meets the end. Nothing
// is trusted, so no input can finish a handshake.
#include <arpa/inet.h>
#include <botan/certstor.h>
#include <botan/exceptn.h>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/clSocketAddr.h"
#include "net/tls/clClientCredentials.h"
#include "net/tls/clSocketTLS.h"

namespace
{

int Listener(uint16_t &usPort)
{
    const int iFD = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t uLen = sizeof(Addr);
    if (iFD < 0 || ::bind(iFD, reinterpret_cast<sockaddr *>(&Addr), uLen) != 0 || ::listen(iFD, 4) != 0 ||
        ::getsockname(iFD, reinterpret_cast<sockaddr *>(&Addr), &uLen) != 0)
        __builtin_trap();
    usPort = ntohs(Addr.sin_port);
    return iFD;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData > (1u << 16))
        return 0;
    static uint16_t usPort = 0;
    static const int iListener = Listener(usPort);
    static const bool bTrust = [] {
        clClientCredentials::SetTrustStore(std::make_shared<Botan::Certificate_Store_In_Memory>());
        return true;
    }();
    (void)bTrust;

    clSocketTLS Socket;
    Socket.Create(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (!Socket.Connect(clSocketAddrIPv4("127.0.0.1", usPort), 5000))
        __builtin_trap();
    const int iPeer = ::accept4(iListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (iPeer < 0)
        __builtin_trap();
    for (size_t sizeDone = 0; sizeDone < sizeData;)
    {
        const ssize_t iSent = ::send(iPeer, pData + sizeDone, sizeData - sizeDone, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (iSent <= 0)
            break;
        sizeDone += size_t(iSent);
    }
    ::shutdown(iPeer, SHUT_WR);
    try
    {
        Socket.StartSession("localhost", usPort, 1000);
        __builtin_trap();  // no server chain can be trusted
    }
    catch (const clXSocket &)
    {
    }
    ::close(iPeer);
    return 0;
}
