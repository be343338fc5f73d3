#include "gui/EditDialogs.h"

#include "gui/ShellValues.h"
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

EditDialogMakers pluggedMakers()
{
    EditDialogMakers Makers;
    Makers.fnMatrix = makeMatrixDialog;
    return Makers;
}

}  // namespace

EditDialogMakers EditDialogs = pluggedMakers();
