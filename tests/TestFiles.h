// Whole files read in one call. The test code builds unoptimised, where
// reading through std::istreambuf_iterator costs several calls a byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The file's bytes as text; empty when it cannot be read.
inline std::string ReadFileText(const std::string &strPath)
{
    std::ifstream In(strPath, std::ios::binary);
    std::ostringstream Out;
    Out << In.rdbuf();
    return Out.str();
}

// The file's bytes; none when it cannot be read.
inline std::vector<uint8_t> ReadFileBytes(const std::string &strPath)
{
    const std::string strText = ReadFileText(strPath);
    std::vector<uint8_t> vecBytes(strText.size());
    if (!strText.empty())
        std::memcpy(vecBytes.data(), strText.data(), strText.size());
    return vecBytes;
}
