#include "net/tls/clClientCredentials.h"

#include "tests/net/tls/TlsTestSupport.h"

#include <botan/certstor_system.h>
#include <botan/pkix_types.h>
#include <botan/data_src.h>
#include <botan/pkcs8.h>

#include <fstream>
#include <gtest/gtest.h>

namespace
{

const char *const kDebianBundle = "/etc/ssl/certs/ca-certificates.crt";

// The system store is Debian's CA bundle: every certificate in it is found,
// and the store is read once for the whole process.
TEST(ClientCredentials, SystemStoreHoldsTheDebianBundleOnce)
{
    clClientCredentials::SetTrustStore(nullptr);
    const auto spStore = clClientCredentials::GetTrustStore();
    EXPECT_EQ(clClientCredentials::GetTrustStore(), spStore);
    std::ifstream Bundle(kDebianBundle);
    ASSERT_TRUE(Bundle.good()) << kDebianBundle;
    Botan::DataSource_Stream Source(Bundle);
    size_t sizeCerts = 0;
    while (!Source.end_of_data())
    {
        try
        {
            const Botan::X509_Certificate Cert(Source);
            ++sizeCerts;
            EXPECT_NE(spStore->find_cert(Cert.subject_dn(), Cert.subject_key_id()), nullptr)
                << Cert.subject_dn().to_string();
        }
        catch (const Botan::Decoding_Error &)
        {
            break;  // the bundle's end
        }
    }
    EXPECT_GT(sizeCerts, 50u);
}

// Trust anchors for every type but "tls-server"; never a certificate or key
// of the client's own.
TEST(ClientCredentials, AnchorsByTypeAndNoClientCertificate)
{
    TrustTestRoot Trust;
    clClientCredentials Credentials;
    const auto spExpected = clClientCredentials::GetTrustStore();
    for (const char *cpType : {"tls-client", "", "anything"})
    {
        const auto Stores = Credentials.trusted_certificate_authorities(cpType, "localhost");
        ASSERT_EQ(Stores.size(), 1u) << cpType;
        EXPECT_EQ(Stores[0], spExpected.get());
    }
    EXPECT_TRUE(Credentials.trusted_certificate_authorities("tls-server", "").empty());
    EXPECT_TRUE(Credentials.cert_chain({"ECDSA", "RSA"}, "tls-client", "localhost").empty());
    const Botan::X509_Certificate Root(TestPKI::Get().Path("root.pem"));
    EXPECT_EQ(Credentials.private_key_for(Root, "tls-client", "localhost"), nullptr);
}

}  // namespace
