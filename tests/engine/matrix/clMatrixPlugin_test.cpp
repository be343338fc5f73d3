/*
 * Tests what the plug-in base class does by itself: splitting a spec into parameters, telling
 * absent from empty ones, logging, and release through a list. The base is abstract, so a minimal
 * subclass stands in, and its Process doubles the samples to make a call visible. It never
 * configures itself, so IsInitialized stays false even at a valid rate.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/engine/matrix/MatrixTestSupport.h"

namespace
{
// The base alone, configured or not as the test says.
class SpecPlugin : public clMatrixPlugin
{
public:
    SpecPlugin(uint32_t uRate, const char *cpSpec) : clMatrixPlugin(uRate, clString(cpSpec)) {}
    void Process(double *dpBuffer, uint32_t uCount) override
    {
        for (uint32_t i = 0; i < uCount; i++)
            dpBuffer[i] *= 2.0;
    }
    void Reset() override {}
    using clMatrixPlugin::FindParameter;
};

// Copies the parameters into standard strings, which gtest can compare and print.
std::map<std::string, std::string> Parameters(const char *cpSpec)
{
    SpecPlugin Plugin(48000, cpSpec);
    std::map<std::string, std::string> mapOut;
    for (const auto &[Key, Value] : Plugin.GetParameters())
        mapOut[Key.c_str()] = Value.c_str();
    return mapOut;
}
}

TEST(clMatrixPlugin, ParsesSpecs)
{
    using Map = std::map<std::string, std::string>;
    // The results fit a split at "=" that drops empty pieces. So "=q" leaves the one piece q, a
    // name with an empty value, "d==4" still gives d and 4, while "a=b=c" with three pieces and
    // "=" with none are dropped. A repeated name keeps its last value, blanks are kept, case
    // matters, and a colon inside a value is no separator.
    const struct
    {
        const char *cpSpec;
        Map mapExpected;
    } Cases[] = {
        {"riaa", {}},
        {"riaa:subsonic=1", {{"subsonic", "1"}}},
        {"iir:type=peak;f=1000;q=2;g=-3", {{"type", "peak"}, {"f", "1000"}, {"q", "2"}, {"g", "-3"}}},
        {"iir:f=100;;f=200;", {{"f", "200"}}},
        {"iir:q=", {{"q", ""}}},
        {"iir:=q", {{"q", ""}}},
        {"iir:type = peak", {{"type ", " peak"}}},
        {"x:", {}},
        {":a=1", {}},
        {"iir:b0=1;b1", {{"b0", "1"}, {"b1", ""}}},
        {"iir:a=b=c;=;==;d==4;;;e=5", {{"d", "4"}, {"e", "5"}}},
        {"iir:F=1;f=2", {{"F", "1"}, {"f", "2"}}},
        {"name:key=a:b", {{"key", "a:b"}}},
        {"", {}},
    };
    for (const auto &Case : Cases)
        EXPECT_EQ(Parameters(Case.cpSpec), Case.mapExpected) << Case.cpSpec;
}

TEST(clMatrixPlugin, AbsentAndEmptyParametersDiffer)
{
    SpecPlugin Plugin(44100, "iir:q=;g=3");
    // A name without a value is found and empty; a name that is not in the spec gives a null
    // pointer.
    ASSERT_NE(Plugin.FindParameter("q"), nullptr);
    EXPECT_TRUE(Plugin.FindParameter("q")->IsEmpty());
    EXPECT_STREQ(Plugin.FindParameter("g")->c_str(), "3");
    EXPECT_EQ(Plugin.FindParameter("f"), nullptr);
    EXPECT_FALSE(Plugin.IsInitialized());
    EXPECT_EQ(Plugin.GetOffloadCount(), 0);
}

// An empty spec is logged under the name "convolution".
TEST(clMatrixPlugin, LogsTheSpecAndRate)
{
    MatrixLog Log;
    SpecPlugin First(44100, "riaa:subsonic=1");
    SpecPlugin Second(0, "");
    EXPECT_EQ(Log.Lines(), (std::vector<std::string>{" \tInitializing plugin \"riaa:subsonic=1\" for sampling rate 44100",
                                                     " \tInitializing plugin \"convolution\" for sampling rate 0"}));
}

TEST(clMatrixPlugin, ListsReleaseThroughTheBase)
{
    clMatrixPluginList List;
    List.push_back(std::make_shared<SpecPlugin>(48000, "a:b=1"));
    // The weak pointer does not keep the plug-in alive, so it expires only if the list held the
    // last reference and clearing it destroyed the object.
    std::weak_ptr<clMatrixPlugin> Watch = List[0];
    std::vector<double> vecBlock{1.0, -2.0};
    for (const auto &spPlugin : List)
        spPlugin->Process(vecBlock.data(), 2);
    EXPECT_EQ(vecBlock, (std::vector<double>{2.0, -4.0}));
    List.clear();
    EXPECT_TRUE(Watch.expired());
}
