#include "gui/EditDialogs.h"

#include "gui/ShellValues.h"
#include "gui/clDialogChannelBalance.h"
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

std::unique_ptr<QDialog> makeChannelBalance(QWidget *pParent, clXmlElement &Speakers)
{
    auto pDialog = std::make_unique<clDialogChannelBalance>(pParent, &Speakers);
    pDialog->realize();
    return pDialog;
}

}  // namespace

EditDialogMakers EditDialogs = {{}, {}, makeMatrixDialog, makeChannelBalance};
