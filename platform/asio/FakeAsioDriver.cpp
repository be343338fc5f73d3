#include "platform/asio/FakeAsioDriver.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{

void CopyText(char *cpDst, size_t sizeDst, const std::string &strText)
{
    const size_t sizeCopy = std::min(strText.size(), sizeDst - 1);
    std::memcpy(cpDst, strText.data(), sizeCopy);
    cpDst[sizeCopy] = '\0';
}

}  // namespace

FakeAsioDriver::FakeAsioDriver(std::shared_ptr<FakeAsioState> spNewState) : spState(std::move(spNewState))
{
    spState->iLoaded++;
}

FakeAsioDriver::~FakeAsioDriver()
{
    spState->iLoaded--;
}

void FakeAsioDriver::Install(const std::string &strName, const std::shared_ptr<FakeAsioState> &spState)
{
    AsioDrivers::Install(strName, [spState]() { return std::make_unique<FakeAsioDriver>(spState); });
}

ASIOError FakeAsioDriver::Init(ASIODriverInfo &Info)
{
    spState->iInits++;
    spState->vpSysRef = Info.vpSysRef;
    spState->iAsioVersion = Info.iAsioVersion;
    Info.iDriverVersion = 1;
    CopyText(Info.cName, sizeof(Info.cName), "Fake ASIO");
    if (!spState->strInitError.empty())
    {
        CopyText(Info.cErrorMessage, sizeof(Info.cErrorMessage), spState->strInitError);
        return AsioNotPresent;
    }
    return AsioOk;
}

ASIOError FakeAsioDriver::GetChannels(int32_t &iInputs, int32_t &iOutputs)
{
    if (spState->bFailGetChannels)
        return AsioNotPresent;
    iInputs = spState->iInputs;
    iOutputs = spState->iOutputs;
    return AsioOk;
}

ASIOError FakeAsioDriver::GetChannelInfo(ASIOChannelInfo &Info)
{
    const bool bInput = Info.bIsInput != 0;
    const int32_t iCount = bInput ? spState->iInputs : spState->iOutputs;
    if (spState->bFailChannelInfo || Info.iChannel < 0 || Info.iChannel >= iCount)
        return AsioNotPresent;
    const auto uIndex = size_t(Info.iChannel);
    const std::vector<std::string> &vecNames = bInput ? spState->vecInputNames : spState->vecOutputNames;
    const std::string strName = uIndex < vecNames.size()
                                    ? vecNames[uIndex]
                                    : std::string(bInput ? "In " : "Out ") + std::to_string(uIndex + 1);
    CopyText(Info.cName, sizeof(Info.cName), strName);
    Info.bIsActive = 0;
    Info.iChannelGroup = 0;
    if (spState->iFormat == AsioFormatDSD)
        Info.iType = spState->iDSDType;
    else
        Info.iType = uIndex < spState->vecPCMTypes.size() ? spState->vecPCMTypes[uIndex] : spState->iPCMType;
    return AsioOk;
}

const std::set<double> &FakeAsioDriver::Rates() const
{
    return spState->iFormat == AsioFormatDSD ? spState->setDSDRates : spState->setPCMRates;
}

ASIOError FakeAsioDriver::CanSampleRate(ASIOSampleRate dRate)
{
    spState->iRateQueries++;
    return Rates().count(dRate) != 0 ? AsioOk : AsioNoClock;
}

ASIOError FakeAsioDriver::GetSampleRate(ASIOSampleRate &dRate)
{
    if (spState->bFailGetRate)
        return AsioNotPresent;
    dRate = spState->dRate;
    return AsioOk;
}

ASIOError FakeAsioDriver::SetSampleRate(ASIOSampleRate dRate)
{
    spState->vecSetRates.push_back(dRate);
    if (spState->bFailSetRate || Rates().count(dRate) == 0)
        return AsioNoClock;
    spState->dRate = dRate;
    return AsioOk;
}

ASIOError FakeAsioDriver::Future(int32_t iSelector, void *vpParam)
{
    spState->iFutureCalls++;
    if (!spState->bIoFormatSelector || vpParam == nullptr)
        return AsioNotPresent;
    auto *pFormat = static_cast<ASIOIoFormat *>(vpParam);
    const int32_t iType = pFormat->iFormatType;
    const bool bCan = (iType == AsioFormatPCM && spState->bCanPCM) || (iType == AsioFormatDSD && spState->bCanDSD);
    switch (iSelector)
    {
    case AsioCanDoIoFormat:
        return bCan ? AsioFutureSuccess : AsioNotPresent;
    case AsioGetIoFormat:
        pFormat->iFormatType = spState->iFormat;
        return AsioFutureSuccess;
    case AsioSetIoFormat:
        if (!bCan)
            return AsioNotPresent;
        spState->iFormat = iType;
        return AsioFutureSuccess;
    default:
        return AsioNotPresent;
    }
}
