/*
 * Gives Botan the certificate authorities a TLS client trusts. One process-wide state behind a
 * mutex holds the system store, loaded on first need, and an optional override that wins over it.
 * A credentials object takes its store on construction and shares its ownership, so replacing the
 * override later neither changes nor frees what a running session uses.
 */
#include "net/tls/clClientCredentials.h"

#include <botan/certstor_system.h>

#include <mutex>

namespace
{

struct TrustStores
{
    std::mutex Lock;
    std::shared_ptr<Botan::Certificate_Store> spSystem;
    std::shared_ptr<Botan::Certificate_Store> spOverride;
};

TrustStores &Trust()
{
    static TrustStores Stores;
    return Stores;
}

}  // namespace

clClientCredentials::clClientCredentials()
{
    Stores.push_back(GetTrustStore());
}

clClientCredentials::~clClientCredentials() = default;

std::vector<Botan::Certificate_Store *> clClientCredentials::trusted_certificate_authorities(
    const std::string &strType, const std::string &)
{
    std::vector<Botan::Certificate_Store *> List;
    // Botan passes "tls-server" when a server checks client certificates, which a client has no
    // roots for.
    if (strType == "tls-server")
        return List;
    for (const auto &spStore : Stores)
        List.push_back(spStore.get());
    return List;
}

std::vector<Botan::X509_Certificate> clClientCredentials::cert_chain(const std::vector<std::string> &,
                                                                     const std::string &, const std::string &)
{
    return {};
}

Botan::Private_Key *clClientCredentials::private_key_for(const Botan::X509_Certificate &, const std::string &,
                                                         const std::string &)
{
    return nullptr;
}

std::shared_ptr<Botan::Certificate_Store> clClientCredentials::GetTrustStore()
{
    TrustStores &State = Trust();
    std::lock_guard<std::mutex> Guard(State.Lock);
    if (State.spOverride)
        return State.spOverride;
    if (!State.spSystem)
        State.spSystem = std::make_shared<Botan::System_Certificate_Store>();
    return State.spSystem;
}

void clClientCredentials::SetTrustStore(std::shared_ptr<Botan::Certificate_Store> spStore)
{
    TrustStores &State = Trust();
    std::lock_guard<std::mutex> Guard(State.Lock);
    State.spOverride = std::move(spStore);
}
