// clClientCredentials: what a TLS client socket tells Botan about trust. The
// server's chain is checked against the trust store (the system's CA bundle,
// read once per process and shared); the client never presents a
// certificate of its own.
#pragma once

#include <botan/certstor.h>
#include <botan/credentials_manager.h>

#include <memory>
#include <string>
#include <vector>

class clClientCredentials : public Botan::Credentials_Manager
{
public:
    // Holds the process's trust store. Throws Botan's errors when the
    // system store cannot be read.
    clClientCredentials();
    ~clClientCredentials() override;

    // No stores for "tls-server"; the held stores for every other type. The
    // pointers stay owned by this object.
    std::vector<Botan::Certificate_Store *> trusted_certificate_authorities(const std::string &strType,
                                                                            const std::string &strContext) override;
    // No client certificate and no key.
    std::vector<Botan::X509_Certificate> cert_chain(const std::vector<std::string> &KeyTypes,
                                                    const std::string &strType,
                                                    const std::string &strContext) override;
    Botan::Private_Key *private_key_for(const Botan::X509_Certificate &Cert, const std::string &strType,
                                        const std::string &strContext) override;

    // The store that credentials built from now on trust. The first call of
    // GetTrustStore without one set reads the system store and keeps it for
    // the process. SetTrustStore(nullptr) returns to the system store; tests
    // set a store of their own CA.
    static std::shared_ptr<Botan::Certificate_Store> GetTrustStore();
    static void SetTrustStore(std::shared_ptr<Botan::Certificate_Store> spStore);

private:
    std::vector<std::shared_ptr<Botan::Certificate_Store>> Stores;
};
