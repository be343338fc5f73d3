// Runs a test body in a forked child inside a network namespace of its own
// (in a user namespace of its own too when not root): the loopback up with
// multicast and the IPv4 groups routed on it, and on request a dummy link
// with multicast on, an IPv6 address without duplicate detection and an IPv4
// address (documentation range). Only
// there does discovery reach the real groups: the child refuses to run the
// body when the namespace holds any other link.
#pragma once

#include <functional>
#include <string>

namespace netenginetest
{

// The dummy link and its address.
inline constexpr const char *kDummyLink = "tvdummy0";
inline constexpr const char *kDummyAddress = "fd00:7476::1";

struct NamespaceOutcome
{
    enum class Kind
    {
        Passed,
        Failed,   // the body failed; its failures were printed by the child
        Skipped,  // the namespace or the link could not be made: strMessage says why
    } eKind = Kind::Failed;
    std::string strMessage;
};

// Forks, builds the namespace in the child, runs Body there and reports the
// outcome. bDummy: the dummy link as well. bNoIPv6: IPv6 disabled by sysctl.
NamespaceOutcome RunInNamespace(const std::function<void()> &Body, bool bDummy, bool bNoIPv6 = false);

}  // namespace netenginetest

// Runs the body in the namespace: a failure fails the test, a namespace that
// cannot be made skips it with the reason.
#define NETENGINE_IN_NAMESPACE(bDummy, bNoIPv6, Body)                                                          \
    do                                                                                                         \
    {                                                                                                          \
        const netenginetest::NamespaceOutcome Outcome_ = netenginetest::RunInNamespace(Body, bDummy, bNoIPv6); \
        if (Outcome_.eKind == netenginetest::NamespaceOutcome::Kind::Skipped)                                  \
            GTEST_SKIP() << Outcome_.strMessage;                                                               \
        EXPECT_EQ(Outcome_.eKind, netenginetest::NamespaceOutcome::Kind::Passed) << Outcome_.strMessage;       \
    } while (false)
