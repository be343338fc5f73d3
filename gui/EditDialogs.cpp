/*
 * Supplies the window with one maker per settings dialog. Each maker constructs its dialog over
 * the element, calls realize and hands ownership to the caller through the returned pointer.
 */
#include "gui/EditDialogs.h"

#include "gui/ShellValues.h"
#include "gui/clDialogChannelBalance.h"
#include "gui/clDialogConvolution.h"
#include "gui/clDialogDSDsettings.h"
#include "gui/clDialogMatrix.h"
#include "system/clXmlElement.h"

namespace
{

std::unique_ptr<QDialog> makeMatrixDialog(QWidget *pParent, clXmlElement &Engine)
{
    auto upDialog = std::make_unique<clDialogMatrix>(pParent, Engine, Engine.GetElement("matrix"), pTarvanelEngine);
    upDialog->realize();
    return upDialog;
}

std::unique_ptr<QDialog> makeDSDsettings(QWidget *pParent, clXmlElement &Root)
{
    auto pDialog = std::make_unique<clDialogDSDsettings>(pParent);
    // The constructor takes no element, so this must be set before realize fills the controls from
    // it.
    pDialog->XEConfig = &Root;
    pDialog->realize();
    return pDialog;
}

std::unique_ptr<QDialog> makeConvolution(QWidget *pParent, clXmlElement &Convolution)
{
    auto pDialog = std::make_unique<clDialogConvolution>(pParent, &Convolution);
    pDialog->realize();
    return pDialog;
}

std::unique_ptr<QDialog> makeChannelBalance(QWidget *pParent, clXmlElement &Speakers)
{
    auto pDialog = std::make_unique<clDialogChannelBalance>(pParent, &Speakers);
    pDialog->realize();
    return pDialog;
}

}  // namespace

// Matched to the members by position: as the signatures are alike, a swapped pair would still
// compile.
EditDialogMakers EditDialogs = {makeDSDsettings, makeConvolution, makeMatrixDialog, makeChannelBalance};
