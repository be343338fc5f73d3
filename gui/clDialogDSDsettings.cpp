/*
 * Loads the settings for 1-bit sources from the "engine" element into the form and writes them
 * back on OK. The opener sets XEConfig and then calls realize(), which fills the lists, selects
 * the stored values and connects accepted(); both methods reach "engine" through XEConfig.
 * Exceptions from reading or writing the element are logged and go no further.
 */
#include "gui/clDialogDSDsettings.h"

#include <exception>
#include <string>

#include "core/clException.h"
#include "engine/EngineNames.h"
#include "gui/DialogControls.h"
#include "gui/LoggedSlot.h"
#include "system/clLogFile.h"
#include "system/clXmlElement.h"

clDialogDSDsettings::clDialogDSDsettings(QWidget *pParent) : QDialog(pParent) {}

void clDialogDSDsettings::realize()
{
    setupUi(this);
    addNames(comboBoxPCMConv, PdmConversionNames, 8);
    addNames(comboBoxNoiseFilter, PdmFilterNames, 0);
    addNames(comboBoxIntegrator, SdmIntegratorNames, 0);
    addNames(comboBoxSDMConv, SdmConversionNames, 0);

    constexpr const char *cpWhere = "clDialogDSDsettings::realize(): ";
    try
    {
        if (XEConfig == nullptr)
            throw clException("XEConfig == NULL");
        const clXmlElement &Engine = XEConfig->GetElement("engine");
        const clString *pConv = nullptr;
        const clString *pFilter = nullptr;
        const clString *pGain = nullptr;
        // The three conversion values count only together, as the engine
        // reads them.
        if (Engine.GetAttribute(&pConv, "pdm_conv") && Engine.GetAttribute(&pFilter, "pdm_filt") &&
            Engine.GetAttribute(&pGain, "dsd_6db"))
        {
            // All three are converted before a control changes, so a value that fails to convert
            // leaves the three controls at their defaults rather than half set.
            const int32_t iConv = pConv->ToInt();
            const int32_t iFilter = pFilter->ToInt();
            const int32_t iGain = pGain->ToInt();
            selectListed(comboBoxPCMConv, iConv);
            selectListed(comboBoxNoiseFilter, iFilter);
            checkBoxGain->setChecked(iGain != 0);
        }
        // From here each attribute counts alone; one that is absent leaves its control at the
        // default.
        const clString *pValue = nullptr;
        if (Engine.GetAttribute(&pValue, "direct_sdm"))
            checkBoxDirect->setCheckState(switchState(*pValue));
        if (Engine.GetAttribute(&pValue, "sdm_integrator"))
            selectListed(comboBoxIntegrator, *pValue);
        if (Engine.GetAttribute(&pValue, "sdm_conversion"))
            selectListed(comboBoxSDMConv, *pValue);
    }
    catch (const std::exception &X)
    {
        logFailure('!', cpWhere, X.what());
    }
    catch (...)
    {
        logFailure('!', cpWhere, "unknown exception");
    }

    connect(buttonBox, &QDialogButtonBox::accepted, this, &clDialogDSDsettings::accepted);
}

void clDialogDSDsettings::accepted()
{
    constexpr const char *cpWhere = "clDialogDSDsettings::accepted(): ";
    try
    {
        if (XEConfig == nullptr)
            throw clException("XEConfig == NULL");
        // There is no Clear() here: "engine" also holds data of other dialogs, such as the
        // "matrix_profile" children, which must survive.
        clXmlElement &Engine = XEConfig->AddElement("engine");
        setFromCurrent(Engine, "pdm_conv", comboBoxPCMConv);
        setFromCurrent(Engine, "pdm_filt", comboBoxNoiseFilter);
        Engine.SetAttribute("direct_sdm", onOff(checkBoxDirect));
        // Written along with "pdm_conv" and "pdm_filt" even when off, because realize() ignores
        // those two if this one is missing.
        Engine.SetAttribute("dsd_6db", onOff(checkBoxGain));
        setFromCurrent(Engine, "sdm_integrator", comboBoxIntegrator);
        setFromCurrent(Engine, "sdm_conversion", comboBoxSDMConv);
    }
    catch (const std::exception &X)
    {
        logFailure('!', cpWhere, X.what());
    }
    catch (...)
    {
        logFailure('!', cpWhere, "unknown exception");
    }
}
