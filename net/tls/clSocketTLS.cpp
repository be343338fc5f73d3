/*
 * Runs a TLS client session over the plain socket of the base class. Received ciphertext is fed to
 * Botan's client, which calls back into this object, on the same thread, to send records, hand
 * over plaintext and report alerts. Recv publishes its destination in the pending members so that
 * plaintext lands there directly, and the surplus waits in Spill. Alerts are recorded by the
 * callback and acted on later by HandleAlert. The socket must be connected before StartSession,
 * and Recv and Send throw until a session exists.
 */
#include "net/tls/clSocketTLS.h"

#include "platform/DebugOutput.h"

#include <botan/ocsp.h>
#include <botan/tls_session_manager.h>
#include <botan/x509path.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sys/socket.h>

namespace
{

constexpr size_t kReseedInterval = 1024;
constexpr unsigned int kRenegotiateTimeoutMs = 1000;
constexpr size_t kHandshakeChunk = 4096;
constexpr uint64_t kMaxRecordBuffer = 0x7FFFFFC0;

// The session cache every TLS client of the process shares, and the
// generator it encrypts its sessions with. Botan locks both internally.
Botan::TLS::Session_Manager &SessionCache()
{
    // The cache keeps a reference to this generator, so it is declared first: built before the
    // cache and destroyed after it.
    static Botan::AutoSeeded_RNG SessionRng(kReseedInterval);
    // Holds at most 1000 sessions, each for up to two hours.
    static Botan::TLS::Session_Manager_In_Memory Cache(SessionRng, 1000, std::chrono::seconds(7200));
    return Cache;
}

}  // namespace

clSocketTLS::clSocketTLS() :
    Rng(kReseedInterval)
{
}

clSocketTLS::~clSocketTLS() = default;

// Leaves the socket itself open, because StartSession calls this on a live connection. Clearing
// the alert and the pending error keeps an old session's failure from surfacing in the next one.
void clSocketTLS::ResetSession()
{
    RecordBuf.Free();
    Spill.clear();
    sizeSpillPos = 0;
    spClient.reset();
    LastAlert = Botan::TLS::Alert();
    iSendFlags = 0;
    PendingError = nullptr;
}

bool clSocketTLS::IsOpen() const
{
    return spClient != nullptr && clSocket::IsOpen();
}

void clSocketTLS::StartSession(const clString &strHostName, uint16_t usPort, unsigned int uTimeoutMs)
{
    ResetSession();
    strHost = strHostName.c_str();
    RecordBuf.SetSize(kRecordBufferSize);
    // Clearing a vector keeps its capacity, so a later session on this object reuses the
    // allocation.
    if (Spill.capacity() < kSpillCapacity)
        Spill.reserve(kSpillCapacity);
    const Botan::TLS::Server_Information Info(strHost, "", usPort);
    // The constructor already sends the client hello through tls_emit_data, so the connection must
    // be up and iSendFlags reset by now.
    spClient = std::make_shared<Botan::TLS::Client>(*this, SessionCache(), Credentials, Policy, Rng, Info,
                                                    Botan::TLS::Protocol_Version::TLS_V12,
                                                    std::vector<std::string>());
    SetNagle(false);
    Negotiate(uTimeoutMs);
}

// Feeds the client until the handshake is complete; used for the first handshake and for the
// renegotiation in Recv. The timeout applies to each wait, not to the whole: with 1000 ms, three
// waits may take almost three seconds.
void clSocketTLS::Negotiate(unsigned int uTimeoutMs)
{
    try
    {
        if (spClient->is_active())
            return;
        uint8_t ucBuffer[kHandshakeChunk];
        size_t sizeWanted = kHandshakeChunk;
        for (;;)
        {
            // The base class's wait and receive are called by name, since the handshake needs raw
            // bytes from the network; this class's own versions deal in plaintext.
            if (!clSocket::WaitRead(uTimeoutMs))
                throw clXSocketTLS("clSocketTLS::Negotiate(): timeout");
            const int64_t iCount = clSocket::Recv(ucBuffer, sizeWanted, 0);
            if (iCount <= 0)
                throw clXSocketTLS("clSocketTLS::Negotiate(): failed");
            const size_t sizeNeeded = spClient->received_data(ucBuffer, size_t(iCount));
            if (spClient->is_active())
                return;
            // A fatal alert from the server ends the handshake for good.
            if (spClient->is_closed())
                throw clXSocketTLS("clSocketTLS::Negotiate(): failed");
            // Botan returns how many bytes the unfinished record still lacks. If 37 are missing,
            // the next receive asks for 37; for 0, or for 4096 and more, it asks for a full chunk.
            sizeWanted = sizeNeeded >= 1 && sizeNeeded < kHandshakeChunk ? sizeNeeded : kHandshakeChunk;
        }
    }
    catch (const std::exception &e)
    {
        clRethrow<clXSocketTLS>("clSocketTLS::Negotiate(): ", e);
    }
}

// A close notify closes the socket once all buffered plaintext has been read, a fatal alert
// throws, and other alerts are logged.
void clSocketTLS::HandleAlert()
{
    if (!LastAlert.is_valid())
        return;
    if (LastAlert.type() == Botan::TLS::Alert::CLOSE_NOTIFY)
    {
        // Closing drops the read-ahead: the bytes that came before the
        // alert are read first.
        if (sizeRecvCount == 0 && sizeSpillPos == Spill.size())
            clSocket::Close();
        return;
    }
    if (LastAlert.is_fatal())
        throw clXSocketTLS("clSocketTLS::HandleAlert(): " + LastAlert.type_string(), int(LastAlert.type()), nullptr);
    const std::string strLine = "clSocketTLS::HandleAlert(): " + LastAlert.type_string() + " (" +
                                std::to_string(int(LastAlert.type())) + ")";
    platform::DebugOutput(strLine.c_str());
}

int64_t clSocketTLS::Read(void *vpBuffer, uint64_t sizeBuffer, bool bBypass)
{
    return Recv(vpBuffer, sizeBuffer, bBypass ? kBypassFlag : 0);
}

int64_t clSocketTLS::Write(const void *vpBuffer, uint64_t sizeBuffer)
{
    return Send(vpBuffer, sizeBuffer, 0);
}

uint64_t clSocketTLS::TakeReceived(uint8_t *&ucpBuffer, uint64_t &sizeRemaining)
{
    const uint64_t sizeTaken = TakeReadAhead(ucpBuffer, sizeRemaining);
    ucpBuffer += sizeTaken;
    sizeRemaining -= sizeTaken;
    return sizeTaken;
}

// Reads ciphertext into RecordBuf, which grows to the wanted size up to kMaxRecordBuffer. False
// tells Recv to stop and return what it has. If 10 bytes were delivered before the connection
// reset, this call returns those 10 and the next Recv throws the reset; a timeout at that point is
// dropped, as the wait can simply be repeated.
bool clSocketTLS::ReceiveRecords(uint64_t sizeWanted, int iFlags, int64_t &iCount)
{
    if (uint64_t(RecordBuf.GetSize()) < sizeWanted)
        RecordBuf.SetSize(int64_t(std::min(sizeWanted, kMaxRecordBuffer)));
    const uint64_t sizeRead = std::min(sizeWanted, uint64_t(RecordBuf.GetSize()));
    try
    {
        iCount = clSocket::Recv(RecordBuf.GetPtr(), sizeRead, iFlags);
    }
    catch (const clXSocketTimeout &)
    {
        // The record stays unfinished inside the client for the next call.
        if (sizePendingDelivered == 0)
            throw;
        return false;
    }
    catch (const clXSocket &)
    {
        if (sizePendingDelivered == 0)
            throw;
        // The bytes of this call are the caller's; the error comes next.
        PendingError = std::current_exception();
        return false;
    }
    return iCount > 0;
}

// Delivers in stream order: read-ahead, then spill, then newly decrypted records, returning after
// the first round that has brought bytes rather than filling the buffer. With 30 bytes spilled and
// 100 asked, the 30 are copied and one more round is tried for the other 70; should it time out,
// 30 are returned. A result of 0 for a nonzero request means the end of the stream.
int64_t clSocketTLS::Recv(void *vpBuffer, uint64_t sizeBuffer, int iFlags)
{
    if (!IsOpen())
        throw clXSocketTLS("clSocketTLS::Recv(): socket is not open");
    if (iFlags & MSG_PEEK)
        throw clXSocketTLS("clSocketTLS::Recv(): MSG_PEEK flag is not supported on TLS");
    if (PendingError)
    {
        const std::exception_ptr Error = PendingError;
        // Cleared before the throw, so that the error is reported once.
        PendingError = nullptr;
        std::rethrow_exception(Error);
    }
    if (LastAlert.is_valid())
        HandleAlert();

    uint8_t *ucpBuffer = static_cast<uint8_t *>(vpBuffer);
    uint64_t sizeWanted = sizeBuffer;
    uint64_t sizeDelivered = 0;
    if (!(iFlags & kBypassFlag))
    {
        sizeDelivered = TakeReceived(ucpBuffer, sizeWanted);
        if (sizeWanted == 0)
            return int64_t(sizeDelivered);
    }
    // The bypass flag belongs to this class and must not reach the system's receive call.
    iFlags &= ~kBypassFlag;
    ucpPending = ucpBuffer;
    sizePendingWanted = sizeWanted;
    sizePendingDelivered = sizeDelivered;

    if (sizeSpillPos < Spill.size())
    {
        const size_t sizeCopy = size_t(std::min<uint64_t>(sizePendingWanted, Spill.size() - sizeSpillPos));
        std::memcpy(ucpPending, Spill.data() + sizeSpillPos, sizeCopy);
        sizeSpillPos += sizeCopy;
        if (sizeSpillPos == Spill.size())
        {
            Spill.clear();
            sizeSpillPos = 0;
        }
        ucpPending += sizeCopy;
        sizePendingWanted -= sizeCopy;
        sizePendingDelivered += sizeCopy;
    }

    // Decrypted bytes that arrive while no Recv runs go to the spill buffer.
    struct PendingReset
    {
        clSocketTLS &Socket;
        // Runs on every way out, exceptions included. Without it, a record decrypted outside Recv
        // would be written through a pointer to a buffer the caller may have released.
        ~PendingReset()
        {
            Socket.ucpPending = nullptr;
            Socket.sizePendingWanted = 0;
            Socket.sizePendingDelivered = 0;
        }
    } Reset{*this};

    while (sizePendingWanted > 0)
    {
        if (spClient->is_closed())
        {
            // A fatal alert never reads as the stream's clean end.
            if (sizePendingDelivered == 0 && LastAlert.is_valid() && LastAlert.is_fatal())
                HandleAlert();
            break;
        }
        if (!spClient->is_active())
        {
            // The false argument permits resuming the session instead of forcing a full handshake.
            spClient->renegotiate(false);
            Negotiate(kRenegotiateTimeoutMs);
        }
        int64_t iCount = 0;
        if (!ReceiveRecords(sizePendingWanted, iFlags, iCount))
            break;
        size_t sizeNeeded = spClient->received_data(static_cast<const uint8_t *>(RecordBuf.GetPtr()), size_t(iCount));
        // The first receive asks for as many bytes as plaintext is wanted, but a record is longer
        // than its plaintext. For 100 bytes under AES-GCM the record takes 129 (5 header, 8 nonce,
        // 16 tag), so after 100 Botan reports 29 missing and the second receive waits for exactly
        // those.
        if (sizeNeeded > 0 && sizePendingWanted > 0)
        {
            if (spClient->is_closed())
                break;
            if (!ReceiveRecords(sizeNeeded, iFlags | MSG_WAITALL, iCount))
                break;
            sizeNeeded = spClient->received_data(static_cast<const uint8_t *>(RecordBuf.GetPtr()), size_t(iCount));
        }
        if (sizePendingDelivered > 0)
            break;
    }
    // The count is read before Reset's destructor sets it to zero.
    return int64_t(sizePendingDelivered);
}

int64_t clSocketTLS::Send(const void *vpBuffer, uint64_t sizeBuffer, int iFlags)
{
    if (!IsOpen())
        throw clXSocketTLS("clSocketTLS::Send(): socket is not open");
    if (LastAlert.is_valid())
        HandleAlert();
    if (spClient->is_closed())
        throw clXSocketTLS("clSocketTLS::Send(): session closed");
    // Botan calls tls_emit_data from within send and cannot pass flags on, so they travel in this
    // member.
    iSendFlags = iFlags;
    spClient->send(static_cast<const uint8_t *>(vpBuffer), size_t(sizeBuffer));
    return int64_t(sizeBuffer);
}

void clSocketTLS::tls_emit_data(const uint8_t ucpData[], size_t sizeData)
{
    try
    {
        // Botan gets no count back from this callback and could not send the rest later, so a
        // partly sent record has to be an error.
        if (clSocket::Send(ucpData, sizeData, iSendFlags) < int64_t(sizeData))
            throw clXSocketTLS("clSocketTLS::tls_emit_data(): short send");
    }
    catch (const std::exception &e)
    {
        // The answer to the server's close notify may meet a socket the
        // server has already shut; the stream ends all the same.
        if (LastAlert.is_valid() && LastAlert.type() == Botan::TLS::Alert::CLOSE_NOTIFY)
            return;
        clRethrow<clXSocketTLS>("clSocketTLS::tls_emit_data(): ", e);
    }
}

// Called by Botan for decrypted data. If Recv still wants 100 bytes and the record holds 250, 100
// go to the caller and 150 to the spill; with no Recv waiting, all of it is spilled.
void clSocketTLS::tls_record_received(uint64_t, const uint8_t ucpData[], size_t sizeData)
{
    const size_t sizeDirect = size_t(std::min<uint64_t>(sizePendingWanted, sizeData));
    if (sizeDirect > 0)
    {
        std::memcpy(ucpPending, ucpData, sizeDirect);
        ucpPending += sizeDirect;
        sizePendingWanted -= sizeDirect;
        sizePendingDelivered += sizeDirect;
    }
    if (sizeDirect < sizeData)
    {
        if (sizeSpillPos > 0)
        {
            // Bytes already delivered are removed before appending, so that the spill does not
            // keep growing at its front.
            Spill.erase(Spill.begin(), Spill.begin() + std::ptrdiff_t(sizeSpillPos));
            sizeSpillPos = 0;
        }
        Spill.insert(Spill.end(), ucpData + sizeDirect, ucpData + sizeData);
    }
}

void clSocketTLS::tls_alert(Botan::TLS::Alert Alert)
{
    LastAlert = Alert;
}

bool clSocketTLS::tls_session_established(const Botan::TLS::Session &)
{
    // True lets Botan store the session in the shared cache for later resumption.
    return true;
}

// Called during the handshake; an exception from here makes it fail. The chain must lead to a
// trusted root, match the host name and be valid now. Revocation information is not required, and
// the zero timeout keeps Botan from making OCSP requests of its own.
void clSocketTLS::tls_verify_cert_chain(
    const std::vector<Botan::X509_Certificate> &Chain,
    const std::vector<std::shared_ptr<const Botan::OCSP::Response>> &OCSPResponses,
    const std::vector<Botan::Certificate_Store *> &TrustedRoots, Botan::Usage_Type Usage,
    const std::string &strHostname, const Botan::TLS::Policy &TLSPolicy)
{
    if (Chain.empty())
        throw clXSocketTLS("clSocketTLS::tls_verify_cert_chain(): empty certificate chain");
    const Botan::Path_Validation_Restrictions Restrictions(false, TLSPolicy.minimum_signature_strength(), false,
                                                           std::chrono::seconds(0));
    const auto Now = std::chrono::system_clock::now();
    const Botan::Path_Validation_Result Result = Botan::x509_path_validate(
        Chain, Restrictions, TrustedRoots, strHostname, Usage, Now, std::chrono::milliseconds(0), {});
    if (!Result.successful_validation())
        throw clXSocketTLS("clSocketTLS::tls_verify_cert_chain(): server certificate validation failed");
    if (OCSPResponses.empty())
        return;
    const Botan::CertificatePathStatusCodes Status =
        Botan::PKIX::check_ocsp(Result.cert_path(), OCSPResponses, TrustedRoots, Now);
    for (const auto &Codes : Status)
    {
        // The responses are those the server sent along; a revoked status for any certificate of
        // the path rejects the connection.
        if (Codes.count(Botan::Certificate_Status_Code::CERT_IS_REVOKED))
            throw clXSocketTLS("clSocketTLS::tls_verify_cert_chain(): server certificate revoked");
    }
}

void clSocketTLS::Close()
{
    ResetSession();
    clSocket::Close();
}

// The new socket starts without a session, so IsOpen stays false until StartSession has run.
clSocket &clSocketTLS::Attach(SOCKET hNewSocket)
{
    ResetSession();
    clSocket::Attach(hNewSocket);
    spClient.reset();
    return *this;
}

bool clSocketTLS::WaitRead(unsigned int uTimeoutMs)
{
    // Bytes already decrypted no longer show on the socket, so waiting there could time out
    // although the next Recv has data or an error to deliver at once.
    if (sizeSpillPos < Spill.size() || sizeRecvCount > 0 || LastAlert.is_valid() || PendingError)
        return true;
    return clSocket::WaitRead(uTimeoutMs);
}
