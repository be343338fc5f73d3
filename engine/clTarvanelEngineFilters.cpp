// The filter, dither and modulator identifiers the next chain is built from,
// and the switches of a running chain: adaptive volume, the 20 kHz filter
// and convolution.
#include <string>

#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/clFilter.h"
#include "engine/EngineInfo.h"
#include "engine/clTarvanelDeltaSigma.h"
#include "engine/clTarvanelEngine.h"
#include "system/clXmlElement.h"

namespace
{
// The ids of a 1x/Nx pair, the 1x one in force, and the log line.
void StorePair(int32_t &i1x, int32_t &iNx, int32_t &iInForce, int32_t iNew1x, int32_t iNewNx, const char *cpLog)
{
    i1x = iNew1x;
    iNx = iNewNx;
    // The 1x id goes into force at once; the Nx id is just stored.
    iInForce = iNew1x;
    Info(cpLog + std::to_string(iNew1x) + " / " + std::to_string(iNewNx));
}

// One id for both sources and in force, and the log line.
void StoreOne(int32_t &i1x, int32_t &iNx, int32_t &iInForce, int32_t iNew, const char *cpLog)
{
    i1x = iNx = iInForce = iNew;
    Info(cpLog + std::to_string(iNew));
}

// Runs fBody; what it throws is logged '#' behind cpPrefix.
template <class Body>
void Logged(const char *cpPrefix, Body &&fBody)
{
    // The caller gets no sign of a failure except the log line. Steps of fBody behind the throwing
    // one are skipped, and whatever it changed before stays changed.
    try
    {
        fBody();
    }
    catch (const std::exception &X)
    {
        Log.Add('#', (std::string(cpPrefix) + X.what()).c_str());
    }
    catch (...)
    {
        Log.Add('#', (std::string(cpPrefix) + "unknown exception").c_str());
    }
}
}  // namespace

// Stores ids and rebuilds nothing: InitFilter reads iPcmFilter when it next runs. The id is not
// checked here; InitFilter treats one outside its table as no filter.
void clTarvanelEngine::SetFilter(PcmFilterId iFilter1x, PcmFilterId iFilterNx)
{
    StoppedOnly<clException>("clTarvanelEngine::SetFilter(): ", [&] {
        StorePair(iPcmFilter1x, iPcmFilterNx, iPcmFilter, iFilter1x, iFilterNx, "Set filter: ");
    });
}

void clTarvanelEngine::SetFilter(PcmFilterId iFilter)
{
    StoppedOnly<clException>("clTarvanelEngine::SetFilter(): ",
                             [&] { StoreOne(iPcmFilter1x, iPcmFilterNx, iPcmFilter, iFilter, "Set filter: "); });
}

// The SDM ids have fields of their own, so the PCM choice is left as it was.
void clTarvanelEngine::SetOversampling(SdmFilterId iFilter1x, SdmFilterId iFilterNx)
{
    StoppedOnly<clException>("clTarvanelEngine::SetOversampling(): ", [&] {
        StorePair(iSdmFilter1x, iSdmFilterNx, iSdmFilter, iFilter1x, iFilterNx, "Set oversampling: ");
    });
}

// Works in any state.
void clTarvanelEngine::SetOversampling(SdmFilterId iFilter)
{
    StoreOne(iSdmFilter1x, iSdmFilterNx, iSdmFilter, iFilter, "Set oversampling: ");
}

void clTarvanelEngine::SetDither(int32_t iDitherId)
{
    StoppedOnly<clException>("clTarvanelEngine::SetDither(): ", [&] {
        iDither = iDitherId;
        Info("Set dither: " + std::to_string(iDitherId));
    });
}

void clTarvanelEngine::SetModulator(int32_t iModulatorId)
{
    StoppedOnly<clException>("clTarvanelEngine::SetModulator(): ", [&] {
        iModulator = iModulatorId;
        Info("Set modulator: " + std::to_string(iModulatorId));
    });
}

void clTarvanelEngine::SetConvolution(int32_t iEngine)
{
    // Checked before anything is stored, so an unknown value leaves the current method in place.
    if (iEngine != 0 && iEngine != 1)
        throw clXTarvanelEngine("clTarvanelEngine::SetConvolution(): unknown convolution value");
    iConvolutionType = iEngine == 0 ? OverlapSave : OverlapAdd;
    Info(iEngine == 0 ? "Set convolution: overlap-save" : "Set convolution: overlap-add");
}

void clTarvanelEngine::SetAdaptiveVolume(bool bOn)
{
    OptionSetter("clTarvanelEngine::SetAdaptiveVolume(): ", [&] {
        // A value set before the engine is initialised does not last: InitializeFrom overwrites
        // the flag with the setting, or with false when there is none.
        bAdaptiveVolume = bOn;
        // Before the initialisation there are no converters to glide.
        if (bInitialized)
            ApplyVolume(dVolume, bInvertPhase, false);
        Info(bOn ? "Adaptive volume enabled" : "Adaptive volume disabled");
    });
}

void clTarvanelEngine::Set20kFilter(bool bOn)
{
    Logged("clTarvanelEngine::Set20kFilter(): ", [&] {
        {
            // The inner block ends the lock before the log line and SettingsChanged, so neither
            // runs with EngineMutex held by this call.
            clSafeMutex Guard(&EngineMutex);
            Guard.Lock();
            // Leaves the whole lambda: setting the present value again resets no filter, logs
            // nothing and sends no notice.
            if (bOn == bFilter20k)
                return;
            // The histories are reset just on switching on, and before the flag is raised, so that
            // the filters do not start from samples of their last use.
            if (bOn)
                for (clDSPOp *pOp : Filter20kOp)
                    if (pOp != nullptr)
                        pOp->FIRReset();
            bFilter20k = bOn;
        }
        Info(bOn ? "20 kHz filter enabled" : "20 kHz filter disabled");
        SettingsChanged();
    });
}

// Each test guards the next one, so pConvolution and pEnabled are used only after they were found.
// No settings, no "convolution" element, no "enabled" attribute or a value that converts to 0 all
// give false.
bool clTarvanelEngine::IsConvolutionConfigured()
{
    clXmlElement *pConvolution = nullptr;
    const clString *pEnabled = nullptr;
    return XmlEngine != nullptr && XmlEngine->GetElement(&pConvolution, "convolution") &&
           pConvolution->GetAttribute(&pEnabled, "enabled") && pEnabled->ToInt() != 0;
}

// The block loops filter under BlockMutex, so the filters are attached,
// detached and reset under it too.
bool clTarvanelEngine::Conv(bool bOn)
{
    Translate<std::exception>("clTarvanelEngine::Conv(): ", "clTarvanelEngine::Conv(): ", [&] {
        // Asking for convolution without an enabled configuration is treated as switching it off,
        // so the detach branch below runs.
        const bool bEnable = bOn && IsConvolutionConfigured();
        Log.Add('&', bEnable ? "Convolution enabled" : "Convolution disabled");
        // EngineMutex is taken before BlockMutex. Code that holds both must keep this order, or
        // two threads can wait on each other for good. Both are released when the lambda ends,
        // before NotifySettings.
        clSafeMutex Engine(&EngineMutex);
        Engine.Lock();
        clSafeMutex Block(&BlockMutex);
        Block.Lock();
        if (bEnable)
        {
            bConvolution = true;
            // bConvolution is set even when bConvolutionEnabled is false; in that case no filter
            // is attached.
            if (bConvolutionEnabled)
                for (int32_t i = 0; i < ENGINE_CHANNELS; i++)
                    if (DeltaSigma[i] != nullptr)
                        DeltaSigma[i]->SetConvolutionFilter(ConvolutionFilter[i]);
            // Leaves just the lambda, so the notice below is still sent.
            return;
        }
        for (int32_t i = 0; i < ENGINE_CHANNELS; i++)
        {
            // Detached first, then reset, so no converter still refers to a filter while its
            // history is cleared. The filters are kept, which lets a later Conv(true) attach them
            // again.
            if (DeltaSigma[i] != nullptr)
                DeltaSigma[i]->SetConvolutionFilter(nullptr);
            if (ConvolutionFilter[i] != nullptr)
                ConvolutionFilter[i]->Reset();
        }
        bConvolution = false;
    });
    NotifySettings("clTarvanelEngine::Conv(): ");
    // Reports the resulting state, not the request: Conv(true) returns false when convolution is
    // not configured.
    return bConvolution;
}
