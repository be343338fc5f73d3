// Shared by the matrix plug-in tests: log capture and measured responses.
#pragma once

#include <cmath>
#include <complex>
#include <mutex>
#include <string>
#include <vector>

#include "engine/matrix/clMatrixPlugin.h"
#include "system/clLogFile.h"

// Collects the log's lines, level character then text, while it lives.
class MatrixLog
{
public:
    MatrixLog()
    {
        clLogFile::pHookFunc = [](void *pContext, char cLevel, const char *cpText, const char *) {
            auto *pSelf = static_cast<MatrixLog *>(pContext);
            std::lock_guard<std::mutex> Guard(pSelf->Mtx);
            pSelf->vecLines.push_back(std::string(1, cLevel) + cpText);
        };
        Log.pHookContext = this;
    }
    ~MatrixLog()
    {
        clLogFile::pHookFunc = nullptr;
        Log.pHookContext = nullptr;
    }
    MatrixLog(const MatrixLog &) = delete;
    MatrixLog &operator=(const MatrixLog &) = delete;
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> Guard(Mtx);
        return vecLines;
    }

private:
    std::mutex Mtx;
    std::vector<std::string> vecLines;
};

// The plug-in's impulse response of uLength samples, in one Process call.
inline std::vector<double> ImpulseResponse(clMatrixPlugin &Plugin, uint32_t uLength)
{
    std::vector<double> vecH(uLength, 0.0);
    vecH[0] = 1.0;
    Plugin.Process(vecH.data(), uLength);
    return vecH;
}

// The response at dHz, the impulse response's transform evaluated in long
// double.
inline std::complex<long double> ResponseAt(const std::vector<double> &vecH, double dHz, double dRate)
{
    const long double ldW = 2.0L * 3.14159265358979323846264338327950288L * dHz / dRate;
    std::complex<long double> H = 0.0L;
    for (size_t n = 0; n < vecH.size(); n++)
        H += static_cast<long double>(vecH[n]) * std::polar(1.0L, -ldW * static_cast<long double>(n));
    return H;
}

inline double GainDb(const std::vector<double> &vecH, double dHz, double dRate)
{
    return static_cast<double>(20.0L * std::log10(std::abs(ResponseAt(vecH, dHz, dRate))));
}
