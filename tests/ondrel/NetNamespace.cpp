#include "NetNamespace.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <set>
#include <thread>
#include <vector>

#include "NetEngineTestSupport.h"

namespace netenginetest
{

namespace
{

// Exit codes of the child beyond 0 (passed) and 1 (the body failed).
constexpr int kExitSkip = 2;
constexpr int kExitRefused = 3;

constexpr auto kChildTimeout = std::chrono::seconds(120);

std::string ErrnoText(const char *cpWhat)
{
    return std::string(cpWhat) + ": " + std::strerror(errno);
}

bool WriteFile(const char *cpPath, const std::string &strText)
{
    const int iFd = open(cpPath, O_WRONLY);
    if (iFd < 0)
        return false;
    const bool bOk = write(iFd, strText.data(), strText.size()) == ssize_t(strText.size());
    close(iFd);
    return bOk;
}

// Runs the command without a shell, its output dropped; true when it exits 0.
bool Command(std::vector<const char *> Argv)
{
    Argv.push_back(nullptr);
    const pid_t Pid = fork();
    if (Pid == 0)
    {
        const int iNull = open("/dev/null", O_WRONLY);
        dup2(iNull, 1);
        dup2(iNull, 2);
        execvp(Argv[0], const_cast<char *const *>(Argv.data()));
        _exit(127);
    }
    int iStatus = 0;
    return Pid > 0 && waitpid(Pid, &iStatus, 0) == Pid && WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0;
}

std::string Joined(const std::vector<const char *> &Argv)
{
    std::string s;
    for (const char *cp : Argv)
        s += (s.empty() ? "" : " ") + std::string(cp);
    return s;
}

// Builds the namespace; empty on success, else why not (strRefusal: the
// namespace is unfit to send in).
std::string Build(bool bDummy, bool bNoIPv6, std::string &strRefusal)
{
    const uid_t Uid = geteuid();
    const gid_t Gid = getegid();
    if (Uid != 0)
    {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            return ErrnoText("unshare(CLONE_NEWUSER | CLONE_NEWNET)");
        if (!WriteFile("/proc/self/setgroups", "deny") ||
            !WriteFile("/proc/self/uid_map", "0 " + std::to_string(Uid) + " 1") ||
            !WriteFile("/proc/self/gid_map", "0 " + std::to_string(Gid) + " 1"))
            return ErrnoText("user namespace mapping");
    }
    else if (unshare(CLONE_NEWNET) != 0)
        return ErrnoText("unshare(CLONE_NEWNET)");

    std::vector<std::vector<const char *>> Steps = {
        {"ip", "link", "set", "lo", "up", "multicast", "on"},
        {"ip", "route", "add", "224.0.0.0/4", "dev", "lo", "src", "127.0.0.1"},
    };
    if (bDummy)
    {
        Steps.push_back({"ip", "link", "add", kDummyLink, "type", "dummy"});
        Steps.push_back({"ip", "link", "set", kDummyLink, "addrgenmode", "none"});
        Steps.push_back({"ip", "link", "set", kDummyLink, "multicast", "on", "up"});
        Steps.push_back({"ip", "-6", "addr", "add", "fd00:7476::1/64", "dev", kDummyLink, "nodad"});
        // Interfaces count for discovery only with both families.
        Steps.push_back({"ip", "addr", "add", "192.0.2.1/24", "dev", kDummyLink});
    }
    for (const auto &Step : Steps)
        if (!Command(Step))
            return "'" + Joined(Step) + "' failed";
    if (bNoIPv6)
        for (const char *cpPath : {"/proc/sys/net/ipv6/conf/all/disable_ipv6",
                                   "/proc/sys/net/ipv6/conf/default/disable_ipv6",
                                   "/proc/sys/net/ipv6/conf/lo/disable_ipv6"})
            if (!WriteFile(cpPath, "1"))
                return ErrnoText(cpPath);

    std::set<std::string> Allowed = {"lo"};
    if (bDummy)
        Allowed.insert(kDummyLink);
    if (struct if_nameindex *pNames = if_nameindex())
    {
        for (struct if_nameindex *p = pNames; p->if_index != 0; p++)
            if (Allowed.count(p->if_name) == 0)
                strRefusal = std::string("the namespace holds the link ") + p->if_name;
        if_freenameindex(pNames);
    }
    else
        strRefusal = ErrnoText("if_nameindex()");
    return "";
}

void Child(const std::function<void()> &Body, bool bDummy, bool bNoIPv6, int iReport)
{
    std::string strRefusal;
    const std::string strSkip = Build(bDummy, bNoIPv6, strRefusal);
    if (!strSkip.empty() || !strRefusal.empty())
    {
        const std::string &strText = strSkip.empty() ? strRefusal : strSkip;
        (void)!write(iReport, strText.data(), strText.size());
        _exit(strSkip.empty() ? kExitRefused : kExitSkip);
    }
    bInTestNamespace = true;
    try
    {
        Body();
    }
    catch (const std::exception &e)
    {
        ADD_FAILURE() << "exception in the namespace: " << e.what();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace

NamespaceOutcome RunInNamespace(const std::function<void()> &Body, bool bDummy, bool bNoIPv6)
{
    NamespaceOutcome Outcome;
    int iaPipe[2];
    if (pipe2(iaPipe, O_CLOEXEC) != 0)
    {
        Outcome.strMessage = ErrnoText("pipe()");
        return Outcome;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t Pid = fork();
    if (Pid == 0)
    {
        close(iaPipe[0]);
        Child(Body, bDummy, bNoIPv6, iaPipe[1]);
    }
    close(iaPipe[1]);
    if (Pid < 0)
    {
        close(iaPipe[0]);
        Outcome.strMessage = ErrnoText("fork()");
        return Outcome;
    }
    int iStatus = 0;
    const auto End = std::chrono::steady_clock::now() + kChildTimeout;
    pid_t Done = 0;
    while ((Done = waitpid(Pid, &iStatus, WNOHANG)) == 0 && std::chrono::steady_clock::now() < End)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (Done == 0)
    {
        kill(Pid, SIGKILL);
        waitpid(Pid, &iStatus, 0);
        close(iaPipe[0]);
        Outcome.strMessage = "the namespace child timed out";
        return Outcome;
    }
    std::string strReport;
    char caBuffer[512];
    for (ssize_t i; (i = read(iaPipe[0], caBuffer, sizeof(caBuffer))) != 0;)
    {
        if (i < 0 && errno == EINTR)
            continue;
        if (i < 0)
            break;
        strReport.append(caBuffer, size_t(i));
    }
    close(iaPipe[0]);
    if (!WIFEXITED(iStatus))
    {
        Outcome.strMessage = "the namespace child ended by signal " + std::to_string(WTERMSIG(iStatus));
        return Outcome;
    }
    switch (WEXITSTATUS(iStatus))
    {
    case 0:
        Outcome.eKind = NamespaceOutcome::Kind::Passed;
        break;
    case kExitSkip:
        Outcome.eKind = NamespaceOutcome::Kind::Skipped;
        Outcome.strMessage = "no network namespace for the multicast test: " + strReport;
        break;
    case kExitRefused:
        Outcome.strMessage = "refused to send in the namespace: " + strReport;
        break;
    default:
        Outcome.strMessage = "failed in the namespace (its failures are printed above)";
    }
    return Outcome;
}

}  // namespace netenginetest
