// clSocketTLS: a TCP client socket whose byte stream runs through a TLS 1.2
// channel (Botan 2, the BSI TR-02102-2 policy, server name indication, the
// server's chain checked against the trust store of clClientCredentials).
// It keeps clSocket's interface: Recv and Read deliver decrypted bytes,
// Send and Write encrypt, and RecvLine, SendLine and WaitRead work as on a
// plain socket; PeekRecvLine does not (no peeking on TLS). Sessions are
// cached process-wide (1000 sessions, 7200 s), so a second connection to
// the same host and port resumes the first. Failures throw clXSocketTLS.
//
// No lock: one thread at a time per object. Every operation runs on the
// caller's thread.
#pragma once

#include "core/clAlloc.h"
#include "core/clException.h"
#include "core/clString.h"
#include "net/clSocket.h"
#include "net/tls/clClientCredentials.h"

#include <botan/auto_rng.h>
#include <botan/tls_alert.h>
#include <botan/tls_callbacks.h>
#include <botan/tls_client.h>
#include <botan/tls_policy.h>

#include <climits>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

class clSocketTLS : public clSocket, public Botan::TLS::Callbacks
{
public:
    // Recv flag: skip the read-ahead that RecvLine keeps (Read's bypass).
    static constexpr int kBypassFlag = INT_MIN;
    // The record buffer's size and the spill buffer's capacity per session.
    static constexpr int32_t kRecordBufferSize = 0x3FFFC0;
    static constexpr size_t kSpillCapacity = 4194304;

    // Unopened, no session. Reads the process's trust store on first use
    // and seeds its generator; Botan's errors propagate.
    clSocketTLS();
    // Drops the session without a close notify; an owned socket is closed.
    ~clSocketTLS() override;
    clSocketTLS(const clSocketTLS &) = delete;
    clSocketTLS &operator=(const clSocketTLS &) = delete;

    // Starts a TLS 1.2 session on the connected socket for strHost (server
    // name, session-cache key and the name the certificate must hold) and
    // runs the handshake, each wait for the server bounded by uTimeoutMs.
    // Discards an earlier session first. Throws "clSocketTLS::Negotiate(): "
    // and the cause (a time-out, a closed connection, a rejected chain, an
    // error of the library).
    void StartSession(const clString &strHost, uint16_t usPort, unsigned int uTimeoutMs);
    // Drives the handshake until the channel is active. Throws
    // "clSocketTLS::Negotiate(): clSocketTLS::Negotiate(): timeout" when no
    // handshake data arrives within uTimeoutMs, "...: failed" when the
    // connection or the channel closes, and the library's errors prefixed.
    virtual void Negotiate(unsigned int uTimeoutMs);
    // Acts on the last alert: a close notify closes the network socket once
    // the bytes that arrived before it have been read, a fatal alert throws
    // "clSocketTLS::HandleAlert(): <alert name>" with the alert's type as
    // the code, a warning writes one debug line.
    virtual void HandleAlert();

    // True when a session exists and the socket is open.
    bool IsOpen() const override;
    // As Recv, with kBypassFlag when bBypass is set.
    int64_t Read(void *vpBuffer, uint64_t sizeBuffer, bool bBypass = false) override;
    // As Send with flags 0.
    int64_t Write(const void *vpBuffer, uint64_t sizeBuffer) override;
    // Up to sizeBuffer decrypted bytes: the read-ahead (unless kBypassFlag),
    // then bytes decrypted earlier, then records from the network until at
    // least one byte arrived. 0: the channel or the connection closed (after
    // every byte that came before the server's close notify). A socket error
    // returns the bytes delivered so far and is thrown by the next call, or
    // at once when nothing was delivered. Every socket read keeps the
    // socket's receive time-out (SetRecvTimeout): when it passes, the call
    // returns the bytes so far or throws clXSocketTimeout without any, and a
    // record begun stays for the next call. Throws
    // "clSocketTLS::Recv(): socket is not open", "...: MSG_PEEK flag is not
    // supported on TLS", the fatal alert (see HandleAlert) and the library's
    // errors.
    int64_t Recv(void *vpBuffer, uint64_t sizeBuffer, int iFlags) override;
    // Encrypts and sends all bytes; returns sizeBuffer. Throws
    // "clSocketTLS::Send(): socket is not open", "...: session closed", the
    // fatal alert, "clSocketTLS::tls_emit_data(): " and the socket's error.
    int64_t Send(const void *vpBuffer, uint64_t sizeBuffer, int iFlags) override;
    // Drops the session (no close notify) and closes the socket.
    void Close() override;
    // Drops the session and adopts hNewSocket, which has no session until
    // StartSession.
    clSocket &Attach(SOCKET hNewSocket) override;
    // Ready at once when decrypted bytes, read-ahead or an alert wait to be
    // read; else as the plain socket.
    bool WaitRead(unsigned int uTimeoutMs) override;

    // Moves read-ahead left by RecvLine into the buffer, advancing
    // ucpBuffer and lowering sizeRemaining; the count moved.
    uint64_t TakeReceived(uint8_t *&ucpBuffer, uint64_t &sizeRemaining);

    // Botan's callbacks.
    void tls_emit_data(const uint8_t ucpData[], size_t sizeData) override;
    void tls_record_received(uint64_t uSeqNo, const uint8_t ucpData[], size_t sizeData) override;
    void tls_alert(Botan::TLS::Alert Alert) override;
    bool tls_session_established(const Botan::TLS::Session &Session) override;
    // Path validation against trusted_roots for strHostname at the current
    // time, revocation data not required. A stapled OCSP answer that is
    // signed correctly and reports the certificate revoked also rejects.
    // Throws "clSocketTLS::tls_verify_cert_chain(): empty certificate chain",
    // "...: server certificate validation failed" or "...: server
    // certificate revoked".
    void tls_verify_cert_chain(const std::vector<Botan::X509_Certificate> &Chain,
                               const std::vector<std::shared_ptr<const Botan::OCSP::Response>> &OCSPResponses,
                               const std::vector<Botan::Certificate_Store *> &TrustedRoots, Botan::Usage_Type Usage,
                               const std::string &strHostname, const Botan::TLS::Policy &Policy) override;

private:
    // Drops the client, the buffered bytes, the last alert, the send flags
    // and a pending socket error.
    void ResetSession();
    // One socket read into the record buffer with the base's Recv; false
    // when the call must end (the connection closed, a time-out after bytes
    // were delivered, or a socket error after bytes were delivered, kept for
    // the next call).
    bool ReceiveRecords(uint64_t sizeWanted, int iFlags, int64_t &iCount);

    int iSendFlags = 0;
    uint8_t *ucpPending = nullptr;
    uint64_t sizePendingWanted = 0;
    uint64_t sizePendingDelivered = 0;
    // Decrypted bytes beyond a request; the unread ones start at sizeSpillPos.
    std::vector<uint8_t> Spill;
    size_t sizeSpillPos = 0;
    clAlloc RecordBuf;
    std::exception_ptr PendingError;
    std::string strHost;
    clClientCredentials Credentials;
    Botan::AutoSeeded_RNG Rng;
    Botan::TLS::Alert LastAlert;
    Botan::TLS::BSI_TR_02102_2 Policy;
    // Last, so it is destroyed before what it refers to.
    std::shared_ptr<Botan::TLS::Client> spClient;
};
