/*
 * Runs the parser of processor lists over a table of texts, covering empty input, ranges, blanks,
 * duplicates, unsorted entries and malformed lists.
 */
#include "platform/ProcessorTopology.h"

#include <gtest/gtest.h>

TEST(ProcessorTopology, ParseCpuList)
{
    struct Case
    {
        const char *cpText;
        bool bValid;
        std::vector<uint32_t> vecCpus;
    } Cases[] = {
        {"", true, {}},
        {"\n", true, {}},
        {"0", true, {0}},
        {"0-3\n", true, {0, 1, 2, 3}},
        {"0-1,8,10-11", true, {0, 1, 8, 10, 11}},
        {"10-11, 0 ,3-3", true, {0, 3, 10, 11}},
        {"2,2,1-2", true, {1, 2}},
        {"3-1", false, {}},
        {"1-", false, {}},
        {"-1", false, {}},
        {"1,,2", false, {}},
        {"x", false, {}},
        {"1-2-3", false, {}},
        {"99999999", false, {}},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpText);
        // The leftover 77 shows that a valid parse replaces the old content, even with an empty
        // list. After a refusal the vector is not examined.
        std::vector<uint32_t> vecCpus = {77};
        EXPECT_EQ(platform::ParseCpuList(c.cpText, vecCpus), c.bValid);
        if (c.bValid)
        {
            EXPECT_EQ(vecCpus, c.vecCpus);
        }
    }
}
