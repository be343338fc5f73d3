// Discovery and renaming against the stand-in adapter, its discovery answered
// by a datagram responder on the adapter's loopback address and TCP port.
#include "ondrel/clNetEngine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FakeAdapter.h"
#include "NetEngineTestSupport.h"

namespace netengine_disco_test
{

using fakeadapter::FakeAdapter;
using fakeadapter::Reply;
using fakeadapter::Script;
using netenginetest::Answer;
using netenginetest::ClosedPort;
using netenginetest::LogCapture;
using netenginetest::OwnedSettings;
using netenginetest::Responder;
using netenginetest::Settings;

namespace
{

// Passed as a C string, so the terminator is dropped when it becomes a std::string; the comparison
// with the received datagram has to append one zero byte explicitly.
constexpr const char *kRequest = "<?xml version=\"1.0\" encoding=\"utf-8\"?><ondrelwire><discover "
                                 "version=\"4.22.2\">ondrel</discover></ondrelwire>";

// A back-end whose discovery goes to loopback instead of the groups.
struct Engine : OwnedSettings, netenginetest::TestEngine
{
    // OwnedSettings comes first in the base list, so upOwnSettings is filled before TestEngine
    // receives the raw pointer, and it is released after TestEngine is destroyed. Swapping the
    // bases would pass on a pointer that is not yet constructed.
    explicit Engine(const std::vector<std::pair<const char *, const char *>> &Extra)
        : OwnedSettings{Settings(Extra)}, TestEngine(upOwnSettings.get())
    {
        uReplyWaitMs = 200;
    }
    using clNetEngine::bIPv6;
    using clNetEngine::mapAdapters;
    using clNetEngine::ParseDisco;
    using clNetEngine::spAddress;
    using clNetEngine::uReplyLoopMs;
    using clAudioEngine::mapDevices;
    using clAudioEngine::vecDevices;
};

// Plain copies let a whole list be compared with one ==, which checks order, length and duplicates
// together.
std::vector<std::string> Texts(const std::vector<clString> &v)
{
    std::vector<std::string> Out;
    for (const clString &s : v)
        Out.emplace_back(s.c_str());
    return Out;
}

// strReply is the complete "getdevices" answer, so a caller can script a refusal as easily as a
// device list.
Script Devices(const std::string &strReply)
{
    Script Plan;
    Plan.mapReplies["getdevices"] = strReply;
    Plan.mapReplies["setname"] = Reply("setname", "result=\"1\"");
    return Plan;
}

// The foreign element sits between the two devices: a reader that takes any child would list three
// entries, and one that stops at the first foreign child would list one. The &amp; must come back
// as a plain ampersand in the description.
const std::string kTwoDevices = Reply("getdevices", "result=\"1\"",
                                      "<device id=\"d1\" description=\"Left &amp; right\"/><other id=\"x\" "
                                      "description=\"skip\"/><device id=\"d2\" description=\"Second\"/>");

}  // namespace

// The datagram goes out whole with its zero byte; the adapter that answers is
// reached at its reply's address and port, asked for the devices of the
// direction and listed; over either family. Any direction but 1 is output.
TEST(clNetEngineDisco, FindsQueriesAndListsAnAdapter)
{
    // The value 7 stands for any direction other than 1 and must ask for "output" like 0 does.
    const struct
    {
        const char *cpHost;
        const char *cpIPv6;
        int32_t iDirection;
        const char *cpDirection;
    } Cases[] = {{"127.0.0.1", "0", 0, "output"}, {"127.0.0.1", "0", 1, "input"}, {"::1", "1", 7, "output"}};
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.cpHost + std::string(" ") + c.cpDirection);
        // The adapter is created first because the responder needs its port. TCP and UDP have
        // separate port spaces, so both can hold the same number on the same address.
        FakeAdapter Fake(c.cpHost, Devices(kTwoDevices));
        Responder Udp(c.cpHost, Fake.Port(), {Answer("result=\"OK\" name=\"ad\" version=\"2.1\"")});
        ASSERT_TRUE(Udp.Bound());
        const std::string strPort = std::to_string(Fake.Port());
        Engine e({{"port", strPort.c_str()}, {"ipv6", c.cpIPv6}});
        LogCapture Log;
        // The settings dialog's entry point forwards to discovery.
        if (c.iDirection == 1)
            e.DeviceLookup(1);
        else
            EXPECT_EQ(e.Disco(c.iDirection), 1);
        const std::vector<std::string> Got = Udp.Datagrams();
        ASSERT_FALSE(Got.empty());
        // Comparing std::string objects includes the length, so a missing zero byte or a second
        // one fails as well.
        EXPECT_EQ(Got[0], std::string(kRequest) + std::string(1, '\0'));
        ASSERT_EQ(Fake.Connections().size(), 1u);
        const auto Conn = Fake.Connections()[0];
        EXPECT_TRUE(Conn.bDigestOk);
        ASSERT_EQ(Conn.Lines.size(), 1u);
        // The whole line is compared, so the order of the attributes counts: direction stands
        // before type.
        EXPECT_EQ(Conn.Lines[0], std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><ondrelwire><operation "
                                             "direction=\"") +
                                     c.cpDirection + "\" type=\"getdevices\"/></ondrelwire>");
        // Entries are the adapter's name, a slash and the device id, in the order of the reply; id
        // "x" must be absent.
        EXPECT_EQ(Texts(e.vecDevices), (std::vector<std::string>{"ad/d1", "ad/d2"}));
        // The size is asserted before the lookups because operator[] would insert a missing key
        // and hide the loss.
        ASSERT_EQ(e.mapDevices.size(), 2u);
        EXPECT_STREQ(e.mapDevices["ad/d1"].c_str(), "ad: Left & right");
        EXPECT_STREQ(e.mapDevices["ad/d2"].c_str(), "ad: Second");
        // Without this check a missing "ad" would be inserted by operator[] as an empty pointer
        // and then dereferenced.
        ASSERT_EQ(e.mapAdapters.count("ad"), 1u);
        EXPECT_STREQ(e.spAddress->AsStringPort().c_str(), e.mapAdapters["ad"]->AsStringPort().c_str());
        EXPECT_NE(std::string(e.spAddress->AsStringPort().c_str()).find(strPort), std::string::npos);
        EXPECT_TRUE(Log.Has(" network endpoint: Second (d2)")) << Log.All();
        EXPECT_TRUE(Log.Has(std::string("& discovered ondrel: name='ad' version='2.1'  @") +
                            e.spAddress->AsStringPort().c_str()))
            << Log.All();
    }
}

// Replies that cannot be used are logged and skipped, later ones still read;
// an empty datagram is silent and a name-less adapter is "default".
TEST(clNetEngineDisco, UnusableRepliesAreSkipped)
{
    FakeAdapter Fake("127.0.0.1", Devices(Reply("getdevices", "result=\"1\"")));
    // Of the four unusable replies, the one with the lower-case "ok" gets the NOK line. The other
    // three, which are no XML, no discover element and no result attribute, give the parse lines
    // counted below.
    Responder Udp("127.0.0.1", Fake.Port(),
                  {"", "not xml", Answer("result=\"ok\" name=\"low\""), "<a><b/></a>", Answer("name=\"nores\""),
                   Answer("result=\"OK\"")});
    const std::string strPort = std::to_string(Fake.Port());
    Engine e({{"port", strPort.c_str()}, {"ipv6", "0"}});
    LogCapture Log;
    // The return value counts adapters whose device query succeeded, not devices: here it is 1
    // although the device list stays empty.
    EXPECT_EQ(e.Disco(0), 1);
    const std::string strAll = Log.All();
    size_t sizeParseLines = 0;
    // Restarting one character past the last hit counts each occurrence once and ends when find
    // returns npos.
    for (size_t i = strAll.find("# clNetEngine::ParseDisco(): "); i != std::string::npos;
         i = strAll.find("# clNetEngine::ParseDisco(): ", i + 1))
        sizeParseLines++;
    EXPECT_EQ(sizeParseLines, 3u) << strAll;
    EXPECT_NE(strAll.find("# NOK from 127.0.0.1"), std::string::npos) << strAll;
    // "low" and "nores" carry names but were not accepted, so neither may leave an entry.
    ASSERT_EQ(e.mapAdapters.size(), 1u);
    EXPECT_EQ(e.mapAdapters.count("default"), 1u);
    EXPECT_TRUE(e.vecDevices.empty());
    EXPECT_TRUE(Log.Has(" ondrel IPv6 support disabled")) << strAll;
    EXPECT_TRUE(Log.Has("  discovery from 0.0.0.0")) << strAll;
}

// ParseDisco on its own: the root or its first "discover" child, the last
// reply of a name winning, refusals and malformed text dropped.
TEST(clNetEngineDisco, ParseDiscoRecordsByName)
{
    Engine e({});
    LogCapture Log;
    // The addresses serve as values to compare and nothing has to listen on them, since this test
    // calls ParseDisco directly and not Disco.
    auto spFirst = std::make_shared<clSocketAddrIPv4>("127.0.0.1", 1000);
    auto spSecond = std::make_shared<clSocketAddrIPv4>("127.0.0.2", 2000);
    // No name, so this is recorded as "default" with spFirst; the next call has no name either and
    // replaces it with spSecond.
    e.ParseDisco("<discover result=\"OK\"/>", spFirst);
    e.ParseDisco(Answer("result=\"OK\"").c_str(), spSecond);
    // The first discover child is taken although x precedes it, which records "b"; the second one,
    // "c", is ignored.
    e.ParseDisco("<r><x/><discover result=\"OK\" name=\"b\"/><discover result=\"OK\" name=\"c\"/></r>", spFirst);
    // The trailing space makes this a refusal: the result must match "OK" exactly.
    e.ParseDisco("<discover result=\"OK \" name=\"z\"/>", spFirst);
    e.ParseDisco("<discover", spFirst);
    ASSERT_EQ(e.mapAdapters.size(), 2u);
    // This compares shared pointers, so the map has to hold the very object passed in, not an
    // equal copy.
    EXPECT_EQ(e.mapAdapters["default"], spSecond);
    EXPECT_EQ(e.mapAdapters["b"], spFirst);
    EXPECT_TRUE(Log.Has("& discovered ondrel: name='default' version='NA'  @127.0.0.2:2000")) << Log.All();
    EXPECT_TRUE(Log.Has("# NOK from 127.0.0.1:1000")) << Log.All();
}

// The device reply: duplicate ids give two entries and one name (the later),
// no device still counts, a refusal logs its reason and does not count.
TEST(clNetEngineDisco, DeviceReplies)
{
    // A result of 1 or 2 is accepted, 0 and -1 are refused. A refusal logs the error text if there
    // is one, otherwise the result value, as in "# getdevices: -1". A null cpName means that
    // mapDevices must stay empty.
    const struct
    {
        std::string strReply;
        int32_t iCount;
        std::vector<std::string> Endpoints;
        const char *cpName;
        const char *cpLog;
    } Cases[] = {
        {Reply("getdevices", "result=\"1\"", "<device id=\"x\" description=\"A\"/><device id=\"x\" description=\"B\"/>"),
         1, {"ad/x", "ad/x"}, "ad: B", " network endpoint: B (x)"},
        {Reply("getdevices", "result=\"2\""), 1, {}, nullptr, "& discovered ondrel"},
        {Reply("getdevices", "result=\"0\" error=\"busy\""), 0, {}, nullptr, "# getdevices: busy"},
        {Reply("getdevices", "result=\"-1\""), 0, {}, nullptr, "# getdevices: -1"},
    };
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.strReply);
        FakeAdapter Fake("127.0.0.1", Devices(c.strReply));
        Responder Udp("127.0.0.1", Fake.Port(), {Answer("result=\"OK\" name=\"ad\"")});
        const std::string strPort = std::to_string(Fake.Port());
        Engine e({{"port", strPort.c_str()}, {"ipv6", "0"}});
        LogCapture Log;
        EXPECT_EQ(e.Disco(0), c.iCount);
        // The list keeps both "ad/x" entries while the map, keyed by that text, keeps one, whose
        // description went from A to B.
        EXPECT_EQ(Texts(e.vecDevices), c.Endpoints);
        if (c.cpName != nullptr)
        {
            ASSERT_EQ(e.mapDevices.size(), 1u);
            EXPECT_STREQ(e.mapDevices.begin()->second.c_str(), c.cpName);
        }
        else
            EXPECT_TRUE(e.mapDevices.empty());
        EXPECT_NE(Log.All().find(c.cpLog), std::string::npos) << Log.All();
    }
}

// A setting that is not a number throws before anything is sent; a reply
// naming a port that refuses makes the call throw.
TEST(clNetEngineDisco, Failures)
{
    {
        // "4x" starts with a digit, so a lenient conversion would read 4; the whole text has to be
        // a number.
        Engine e({{"port", "4x"}, {"ipv6", "0"}});
        EXPECT_THROW(
            {
                try
                {
                    e.Disco(0);
                }
                catch (const clXNetEngine &x)
                {
                    // The message is checked here and the exception rethrown, so that EXPECT_THROW
                    // still sees its type.
                    EXPECT_STREQ(x.what(), "clNetEngine::Disco(): clString::ToUInt(): not an integer");
                    throw;
                }
            },
            clXNetEngine);
    }
    const uint16_t usPort = ClosedPort();
    ASSERT_NE(usPort, 0);
    // Discovery itself succeeds, because UDP answers on this number; the TCP connection for the
    // device query is what gets refused.
    Responder Udp("127.0.0.1", usPort, {Answer("result=\"OK\" name=\"gone\"")});
    ASSERT_TRUE(Udp.Bound());
    const std::string strPort = std::to_string(usPort);
    Engine e({{"port", strPort.c_str()}, {"ipv6", "0"}});
    try
    {
        e.Disco(0);
        ADD_FAILURE() << "no exception";
    }
    catch (const clXNetEngine &x)
    {
        // rfind with position 0 tests for a prefix; the rest of the socket's text is left open.
        EXPECT_EQ(std::string(x.what()).rfind("clNetEngine::Disco(): clSocket::", 0), 0u) << x.what();
    }
    // The adapter is recorded before it is queried, so its entry survives the exception.
    EXPECT_EQ(e.mapAdapters.size(), 1u);
}

// A flood of replies ends the reply loop at its bound.
TEST(clNetEngineDisco, FloodEndsAtTheBound)
{
    FakeAdapter Fake("127.0.0.1", Devices(Reply("getdevices", "result=\"1\"")));
    Responder Udp("127.0.0.1", Fake.Port(), {Answer("result=\"OK\" name=\"f\"")}, Responder::Mode::Flood);
    const std::string strPort = std::to_string(Fake.Port());
    Engine e({{"port", strPort.c_str()}, {"ipv6", "0"}});
    // Must be set before Disco runs. While replies keep arriving, a wait for the next one does not
    // run out, so this total decides when reading ends.
    e.uReplyLoopMs = 300;
    LogCapture Log;
    const auto Begin = std::chrono::steady_clock::now();
    // All the replies carry the name "f", so they collapse into one adapter, which is queried and
    // counted once.
    EXPECT_EQ(e.Disco(0), 1);
    // A deliberately loose limit: it shows that the loop ended, not that it kept to 300 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - Begin, std::chrono::minutes(1));
}

// An interface setting that names no usable interface sends without the
// interface option, from the any-address.
TEST(clNetEngineDisco, UnlistedInterfaceSendsFromAny)
{
    // The first name does not exist, the second is a loopback; both must lead to the any-address.
    for (const char *cpInterface : {"no-such-if", "lo"})
    {
        Engine e({{"port", "9"}, {"ipv6", "1"}, {"mcast_interface", cpInterface}});
        LogCapture Log;
        // Nothing answers here, and that gives 0 without an exception.
        EXPECT_EQ(e.Disco(0), 0);
        EXPECT_TRUE(Log.Has("  network interfaces:")) << Log.All();
        EXPECT_TRUE(Log.Has("  discovery from ::")) << Log.All();
        EXPECT_TRUE(Log.Has("  ondrel IPv6 support enabled")) << Log.All();
        EXPECT_TRUE(e.bIPv6);
    }
}

// Renaming: accepted, refused with and without a reason, and the name sent
// with its escapes.
TEST(clNetEngineSetName, Replies)
{
    const struct
    {
        std::string strReply;
        int32_t iResult;
        const char *cpLog;
    } Cases[] = {
        {Reply("setname", "result=\"1\""), 1, "- network name set "},
        {Reply("setname", "result=\"0\" error=\"taken\""), 0, "! clNetEngine::SetName(): setname: taken"},
        {Reply("setname", "result=\"0\""), 0, "! clNetEngine::SetName(): setname: 0"},
    };
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.strReply);
        Script Plan;
        Plan.mapReplies["setname"] = c.strReply;
        FakeAdapter Fake("127.0.0.1", Plan);
        Engine e({});
        LogCapture Log;
        auto spAdapter = std::make_shared<clSocketAddrIPv4>("127.0.0.1", Fake.Port());
        // The quote and the ampersand both need escaping inside an XML attribute. The log line
        // shows the name as given, the wire line shows it escaped.
        EXPECT_EQ(e.SetName(spAdapter, "a\"b&c"), c.iResult);
        // SetName must have dropped its copies of the pointer by the time it returns.
        EXPECT_EQ(spAdapter.use_count(), 1);
        const std::string strWhere = "127.0.0.1:" + std::to_string(Fake.Port()) + "/a\"b&c";
        EXPECT_TRUE(Log.Has("+ network set name " + strWhere)) << Log.All();
        EXPECT_NE(Log.All().find(c.cpLog), std::string::npos) << Log.All();
        // Waits until the adapter has recorded the line, since indexing Lines earlier could run
        // past its end.
        ASSERT_TRUE(Fake.WaitFor([](const auto &v) { return !v.empty() && !v[0].Lines.empty(); }));
        EXPECT_EQ(Fake.Connections()[0].Lines[0],
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?><ondrelwire><operation name=\"a&quot;b&amp;c\" "
                  "type=\"setname\"/></ondrelwire>");
    }
}

// A closed port is refused with the socket's text.
TEST(clNetEngineSetName, RefusedConnection)
{
    const uint16_t usPort = ClosedPort();
    ASSERT_NE(usPort, 0);
    Engine e({});
    LogCapture Log;
    // Unlike Disco, which throws on a refused connection, SetName logs the error and returns 0.
    EXPECT_EQ(e.SetName(std::make_shared<clSocketAddrIPv4>("127.0.0.1", usPort), "n"), 0);
    EXPECT_NE(Log.All().find("! clNetEngine::SetName(): clSocket::"), std::string::npos) << Log.All();
}

// A listener whose backlog is full never answers: the connection attempt
// gives up after its wait.
TEST(clNetEngineSetName, SilentListener)
{
    const int iListen = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind lets the kernel choose one; getsockname below writes the
    // chosen port back into Addr.
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t uLength = sizeof(Addr);
    ASSERT_EQ(bind(iListen, reinterpret_cast<sockaddr *>(&Addr), sizeof(Addr)), 0);
    ASSERT_EQ(listen(iListen, 0), 0);
    ASSERT_EQ(getsockname(iListen, reinterpret_cast<sockaddr *>(&Addr), &uLength), 0);
    // Connections nobody accepts, until one is left waiting.
    std::vector<int> vecFillers;
    bool bFull = false;
    for (int i = 0; i < 16 && !bFull; i++)
    {
        // Non-blocking, so connect returns at once and its result can be ignored; the poll below
        // tells whether the handshake finished.
        const int iFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        vecFillers.push_back(iFd);
        connect(iFd, reinterpret_cast<sockaddr *>(&Addr), sizeof(Addr));
        pollfd Poll{iFd, POLLOUT, 0};
        // A finished connection becomes writable and poll returns 1. A return of 0 after 200 ms
        // means that the handshake is stuck because the queue is full.
        bFull = poll(&Poll, 1, 200) == 0;
    }
    // With room left in the queue, SetName's connection would succeed and the timing below would
    // test nothing.
    ASSERT_TRUE(bFull) << "the backlog never filled";
    Engine e({});
    LogCapture Log;
    const auto Begin = std::chrono::steady_clock::now();
    // The port is in network byte order in Addr, while the address class takes it in host order.
    EXPECT_EQ(e.SetName(std::make_shared<clSocketAddrIPv4>("127.0.0.1", ntohs(Addr.sin_port)), "n"), 0);
    // The lower bound tells a real wait from an immediate refusal.
    EXPECT_GE(std::chrono::steady_clock::now() - Begin, std::chrono::milliseconds(900));
    // The text has no "clSocket::" part, which sets a timeout apart from a refused connection.
    EXPECT_TRUE(Log.Has("! clNetEngine::SetName(): failed to connect")) << Log.All();
    for (const int iFd : vecFillers)
        close(iFd);
    close(iListen);
}

}  // namespace netengine_disco_test
